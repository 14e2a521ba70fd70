// Switches of the monitor service stand-in, read from its command line (the
// service's registered command line, after the program path). They exist for
// the tests of the setup module; the pending states are held on named events
// that the test sets, never on a timer:
//   --no-mutex                 run without creating the running mutexes
//   --no-hub                   run without joining the communication hub
//   --start-pending-event=NAME stay start-pending until event NAME is set
//   --stop-pending-event=NAME  after a stop request stay stop-pending until
//                              event NAME is set
#pragma once

#include <string>

namespace kov {

struct ServiceOptions {
  bool create_mutexes = true;
  bool join_hub = true;
  std::string start_pending_event;
  std::string stop_pending_event;
};

// Reads the switches from a command line (as GetCommandLineA gives it).
// Unknown words are ignored.
ServiceOptions ParseServiceOptions(const char* command_line);

}  // namespace kov
