// HubMonitor.exe: joins the hub under a name and prints every message it
// receives. Used by people and scripts to see what the suite's modules send.
//
//   HubMonitor.exe <client name> [--count N] [--seconds S] [--out FILE]
//                  [--answer N] [--stop-on ID] [--full] [--service]
//
//   --count N     end after N messages
//   --seconds S   end after S seconds
//   --out FILE    append the lines to FILE instead of the console
//   --answer N    the answer a sender of a synchronous send gets (default 1)
//   --stop-on ID  end when message ID arrives (after printing it)
//   --full        show all data bytes (otherwise the first 264)
//   --service     run under the service control manager (a stand-in service)
//
// Exit code: 0 ended as asked (count, stop message, service stop or no
// limit), 3 the time limit ended it first, 1 the hub could not be joined,
// 2 bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kov/critical_section.h"
#include "kov/hub_client.h"
#include "kov/win_handles.h"
#include "message_format.h"
#include "kov/program_folder.h"

namespace {

struct Options {
  std::string name;
  long count = 0;  // 0: no limit
  long seconds = 0;
  std::string out;
  int answer = 1;
  long stop_on = -1;
  bool full = false;
  bool service = false;
};

bool ParseNumber(const char* text, long* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || number < 0) return false;
  *value = number;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    long number = 0;
    if (arg == "--count" && has_value && ParseNumber(argv[i + 1], &number)) {
      options->count = number;
      ++i;
    } else if (arg == "--seconds" && has_value && ParseNumber(argv[i + 1], &number)) {
      options->seconds = number;
      ++i;
    } else if (arg == "--answer" && has_value) {
      options->answer = std::atoi(argv[++i]);
    } else if (arg == "--stop-on" && has_value && ParseNumber(argv[i + 1], &number)) {
      options->stop_on = number;
      ++i;
    } else if (arg == "--out" && has_value) {
      options->out = argv[++i];
    } else if (arg == "--full") {
      options->full = true;
    } else if (arg == "--service") {
      options->service = true;
    } else if (!arg.empty() && arg[0] != '-' && options->name.empty()) {
      options->name = arg;
    } else {
      return false;
    }
  }
  return !options->name.empty();
}

// Writes whole lines to the console or appends them to a file that others
// may read while the monitor runs.
class LineWriter {
 public:
  explicit LineWriter(const std::string& file) {
    if (!file.empty()) {
      file_.Reset(CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
  }
  bool Ok(const std::string& file) const { return file.empty() || file_.IsValid(); }

  void Write(const std::string& line) {
    kov::CriticalSectionLock hold(&lock_);
    if (file_) {
      std::string text = line + "\r\n";
      DWORD written = 0;
      WriteFile(file_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }

 private:
  kov::CriticalSection lock_;
  kov::ScopedFile file_;
};

// The monitor's sink: prints each message and signals `done` when the
// monitor should end.
class MonitorSink : public kov::IHubSink {
 public:
  MonitorSink(const Options& options, LineWriter& writer, HANDLE done)
      : options_(options), writer_(writer), done_(done) {}

  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    writer_.Write(kov::hubtools::DescribeMessage(message, data, length, options_.full));
    LONG received = InterlockedIncrement(&received_);
    if ((options_.count > 0 && received >= options_.count) ||
        (options_.stop_on >= 0 && message == static_cast<unsigned long>(options_.stop_on))) {
      SetEvent(done_);
    }
    return options_.answer;
  }
  long Received() const { return received_; }

 private:
  const Options& options_;
  LineWriter& writer_;
  HANDLE done_;
  volatile LONG received_ = 0;
};

Options g_options;
kov::ScopedHandle g_done;  // set by the sink, the time limit or a service stop
SERVICE_STATUS_HANDLE g_status_handle = nullptr;

// Joins, prints until the monitor should end, leaves. Returns the exit code.
int RunMonitor() {
  LineWriter writer(g_options.out);
  if (!writer.Ok(g_options.out)) {
    std::fprintf(stderr, "HubMonitor: cannot open %s\n", g_options.out.c_str());
    return 2;
  }
  MonitorSink sink(g_options, writer, g_done.Get());
  kov::HubClient hub;
  std::string folder = kov::ProgramFolder();
  int joined = hub.Open(folder.c_str(), g_options.name.c_str(), &sink);
  if (!hub.IsOpen()) {
    writer.Write("HubMonitor: cannot join the hub as \"" + g_options.name + "\" (result " +
                 std::to_string(joined) + ")");
    return 1;
  }
  writer.Write("HubMonitor: joined the hub as \"" + g_options.name + "\"");
  DWORD limit = g_options.seconds > 0 ? static_cast<DWORD>(g_options.seconds) * 1000 : INFINITE;
  bool timed_out = WaitForSingleObject(g_done.Get(), limit) == WAIT_TIMEOUT;
  hub.Close();
  writer.Write("HubMonitor: received " + std::to_string(sink.Received()) + " messages" +
               (timed_out ? ", time limit reached" : ""));
  return timed_out ? 3 : 0;
}

void ReportServiceState(DWORD state, DWORD exit_code) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = exit_code == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exit_code;
  SetServiceStatus(g_status_handle, &status);
}

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    ReportServiceState(SERVICE_STOP_PENDING, 0);
    SetEvent(g_done.Get());
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char** argv) {
  g_status_handle = RegisterServiceCtrlHandlerExA(argv && argv[0] ? argv[0] : "", ServiceControl, nullptr);
  if (!g_status_handle) return;
  ReportServiceState(SERVICE_RUNNING, 0);
  int code = RunMonitor();
  ReportServiceState(SERVICE_STOPPED, code == 3 ? 0 : static_cast<DWORD>(code));
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv, &g_options)) {
    std::fprintf(stderr,
                 "usage: HubMonitor.exe <client name> [--count N] [--seconds S] [--out FILE] [--answer N]\n"
                 "                      [--stop-on ID] [--full] [--service]\n");
    return 2;
  }
  g_done.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!g_options.service) return RunMonitor();
  char no_name[] = "";
  SERVICE_TABLE_ENTRYA services[] = {{no_name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(services) ? 0 : 1;
}
