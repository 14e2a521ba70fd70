// Switches of the monitor service stand-in, read from its command line (the
// service's registered command line, after the program path). They exist for
// the tests of the setup module:
//   --no-mutex            run without creating the running mutexes
//   --stop-pending-ms=N   after a stop request stay stop-pending for N ms
//   --start-pending-ms=N  stay start-pending for N ms before running
#pragma once

namespace kov {

struct ServiceOptions {
  bool create_mutexes = true;
  unsigned stop_pending_ms = 0;
  unsigned start_pending_ms = 0;
};

// Reads the switches from a command line (as GetCommandLineA gives it).
// Unknown words are ignored.
ServiceOptions ParseServiceOptions(const char* command_line);

}  // namespace kov
