// HubSend.exe: sends one message through the hub, lists the joined clients,
// or waits until a client has joined. For people and scripts.
//
//   HubSend.exe [--from NAME] [--send | --post] <target> <message id> [data]
//   HubSend.exe --list
//   HubSend.exe --wait-for <client name> <seconds>
//
//   target      a client name, "*" for every client (--post: names joined by ";")
//   --send      wait for the target's answer (otherwise the message is
//               sent to the program's clients without waiting for them)
//   --post      post to the listed clients without waiting
//   data        --text TEXT     a text, sent with its terminating 0
//               --words W...    32-bit words (e.g. --words 0x20 0x20)
//               --hex HEX       bytes written as hex digits ("0a0b0c")
//               --scan-notice P the 264-byte scan notice: 1, then path P
//               --bytes N       N bytes counting 0, 1, 2 ... (wrapping)
//               (none)          no data
//
// Exit code: a send of the program kind gives the hub's result (0 sent,
// 1 nobody of that name, 2 not sent); --send gives 0 when the target answered;
// --post 0 when at least one client took it; --wait-for 0 when the client
// joined in time; 9 bad command line; 10 the hub could not be loaded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kov/hub_client.h"
#include "kov/program_folder.h"
#include "kov/tick_count.h"

namespace {

enum class Mode { kProgram, kSend, kPost };

void Usage() {
  std::fprintf(
      stderr,
      "usage: HubSend.exe [--from NAME] [--send | --post] <target> <message id>\n"
      "                   [--text TEXT | --words W... | --hex HEX | --scan-notice PATH | --bytes N]\n"
      "       HubSend.exe --list\n"
      "       HubSend.exe --wait-for <client name> <seconds>\n");
}

bool ParseUnsigned(const char* text, unsigned long* value) {
  char* end = nullptr;
  unsigned long number = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || text[0] == '-') return false;
  *value = number;
  return true;
}

bool ParseHex(const std::string& hex, std::vector<char>* data) {
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char pair[3] = {hex[i], hex[i + 1], 0};
    char* end = nullptr;
    unsigned long byte = std::strtoul(pair, &end, 16);
    if (*end != '\0') return false;
    data->push_back(static_cast<char>(byte));
  }
  return true;
}

// Parses the data switches from argv[i]; fills `data` and `length`
// (kHubTextLength for a text).
bool ParseData(int argc, char** argv, int i, std::vector<char>* data, int* length) {
  if (i >= argc) {
    *length = 0;
    return true;
  }
  std::string kind = argv[i];
  if (kind == "--text" && i + 2 == argc) {
    data->assign(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]) + 1);
    *length = kov::kHubTextLength;
    return true;
  }
  if (kind == "--words" && i + 1 < argc) {
    for (int w = i + 1; w < argc; ++w) {
      unsigned long word = 0;
      if (!ParseUnsigned(argv[w], &word) || word > 0xFFFFFFFFul) return false;
      uint32_t value = static_cast<uint32_t>(word);
      data->insert(data->end(), reinterpret_cast<char*>(&value), reinterpret_cast<char*>(&value) + 4);
    }
  } else if (kind == "--hex" && i + 2 == argc) {
    if (!ParseHex(argv[i + 1], data)) return false;
  } else if (kind == "--scan-notice" && i + 2 == argc) {
    kov::ScanNotice notice{};
    notice.one = 1;
    lstrcpynA(notice.host_path, argv[i + 1], sizeof(notice.host_path));
    data->assign(reinterpret_cast<char*>(&notice), reinterpret_cast<char*>(&notice) + sizeof(notice));
  } else if (kind == "--bytes" && i + 2 == argc) {
    unsigned long count = 0;
    if (!ParseUnsigned(argv[i + 1], &count) || count > 65535) return false;
    for (unsigned long b = 0; b < count; ++b) data->push_back(static_cast<char>(b & 0xFF));
  } else {
    return false;
  }
  *length = static_cast<int>(data->size());
  return true;
}

int __stdcall PrintName(const char* name, void*) {
  std::printf("%s\n", name);
  return 1;
}

struct Search {
  const char* name;
  bool found;
};
int __stdcall FindName(const char* name, void* context) {
  auto* search = static_cast<Search*>(context);
  if (lstrcmpiA(name, search->name) == 0) search->found = true;
  return search->found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string from = "HubSend.exe";
  Mode mode = Mode::kProgram;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--from" && i + 1 < argc) {
      from = argv[++i];
    } else if (arg == "--send") {
      mode = Mode::kSend;
    } else if (arg == "--post") {
      mode = Mode::kPost;
    } else {
      break;
    }
  }
  if (i >= argc) {
    Usage();
    return 9;
  }

  kov::HubClient hub;
  std::string folder = kov::ProgramFolder();
  auto open = [&]() {
    // A sender only: it joins without a sink and is not listed.
    if (hub.Open(folder.c_str(), from.c_str(), nullptr) != 0 && hub.IsOpen()) return true;
    std::fprintf(stderr, "HubSend: cannot open the hub (%s)\n",
                 kov::HubClient::LibraryPath(folder.c_str()).c_str());
    return false;
  };

  std::string command = argv[i];
  if (command == "--list" && i + 1 == argc) {
    if (!open()) return 10;
    int count = hub.EnumClients(PrintName, nullptr);
    std::printf("%d clients joined\n", count);
    return 0;
  }
  if (command == "--wait-for" && i + 3 == argc) {
    unsigned long seconds = 0;
    if (!ParseUnsigned(argv[i + 2], &seconds)) {
      Usage();
      return 9;
    }
    if (!open()) return 10;
    ULONGLONG deadline = kov::TickCount64() + seconds * 1000ull;
    for (;;) {
      Search search{argv[i + 1], false};
      hub.EnumClients(FindName, &search);
      if (search.found) {
        std::printf("\"%s\" has joined the hub\n", argv[i + 1]);
        return 0;
      }
      if (kov::TickCount64() >= deadline) break;
      Sleep(50);
    }
    std::printf("\"%s\" did not join the hub within %lu s\n", argv[i + 1], seconds);
    return 1;
  }

  unsigned long message = 0;
  std::vector<char> data;
  int length = 0;
  if (i + 1 >= argc || !ParseUnsigned(argv[i + 1], &message) ||
      !ParseData(argc, argv, i + 2, &data, &length)) {
    Usage();
    return 9;
  }
  if (!open()) return 10;
  const char* target = argv[i];
  const void* bytes = data.empty() ? nullptr : data.data();
  int shown_length = length == kov::kHubTextLength ? static_cast<int>(data.size()) : length;
  switch (mode) {
    case Mode::kSend: {
      int answer = hub.SendToConnection(static_cast<unsigned>(message), bytes, length, target);
      std::printf("sent message %lu (%d bytes) to \"%s\" and waited: answer %d\n", message, shown_length,
                  target, answer);
      return answer == -1 ? 1 : 0;
    }
    case Mode::kPost: {
      int taken = hub.PostToConnection(target, static_cast<unsigned>(message), bytes, length);
      std::printf("posted message %lu (%d bytes) to \"%s\": %d clients took it\n", message, shown_length,
                  target, taken);
      return taken > 0 ? 0 : 1;
    }
    case Mode::kProgram:
      break;
  }
  int result = hub.SendToProgram(target, static_cast<unsigned>(message), bytes, length);
  const char* meaning = result == kov::kHubSent           ? "sent"
                        : result == kov::kHubNoSuchClient ? "no client of that name"
                                                          : "not sent";
  std::printf("sent message %lu (%d bytes) to \"%s\": result %d (%s)\n", message, shown_length, target,
              result, meaning);
  return result;
}
