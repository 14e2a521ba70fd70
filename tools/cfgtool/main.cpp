// VnCfgTool: imports and exports "VnConfig.cfg" in its text form, and reads
// or writes single items.
//
//   VnCfgTool import <text file> <cfg file>
//   VnCfgTool export <cfg file> [<text file>]
//   VnCfgTool get <cfg file | product> <node path> <item> [int|text|wtext]
//   VnCfgTool set <cfg file> <node path> <item> int|text <value>
//                 [--stop-before-replace | --repeat <n> [--same-write-time]]
//   VnCfgTool levels <cfg file | product>
//
// A node path is written as ids separated by commas: 0x4002,2,1,0x1001.
// "get" and "levels" read through the item reader and VNAPPMGR.DLL beside the
// tool, as the modules do; the others work on the file directly.
// --stop-before-replace ends the process (exit code 3) after the new file is
// written and before it replaces the old one, as a crash there would.
// --repeat <n> writes the integer n times in one process, counting up from
// <value> (the last write stores <value> + n - 1), as a long-lived writer does;
// --same-write-time gives every new file one fixed write time, as a volume
// with a coarse clock (FAT keeps 2 s) makes quick writes look alike.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "config_tree.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/program_folder.h"

const kov::LogProfile kov::kLogProfile = {60000, kov::LogProfile::kNullTextAsEmpty, true};

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 3;

int Usage() {
  fprintf(stderr,
          "usage: VnCfgTool import <text file> <cfg file>\n"
          "       VnCfgTool export <cfg file> [<text file>]\n"
          "       VnCfgTool get <cfg file | product> <node path> <item> [int|text|wtext]\n"
          "       VnCfgTool set <cfg file> <node path> <item> int|text <value>\n"
          "                     [--stop-before-replace | --repeat <n> [--same-write-time]]\n"
          "       VnCfgTool levels <cfg file | product>\n"
          "node path: ids separated by commas, e.g. 0x4002,2\n");
  return kExitUsage;
}

// Accepts decimal with an optional sign, or hexadecimal after "0x", and keeps the low 32 bits:
// "-1" gives 0xFFFFFFFF and "0x10" gives 16. A leading zero does not mean octal, so "010" is 10.
// On failure *value is left unchanged.
bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long long number = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')
                                  ? strtoull(text.c_str() + 2, &end, 16)
                                  : static_cast<unsigned long long>(strtoll(text.c_str(), &end, 10));
  // Anything left after the digits refuses the whole text, such as "12a". A bare "0x" is too short
  // for the hexadecimal branch and fails here at the "x".
  if (*end) return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

// "0x4002,2" -> {0x4002, 2, 0}.
bool ParsePathArgument(const std::string& text, std::vector<uint32_t>* words) {
  words->clear();
  size_t start = 0;
  // "<=" lets a trailing comma produce one more, empty part, which ParseNumber refuses. For
  // "0x4002,2" (8 characters) the parts start at 0 and 7, then start becomes 9 and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    uint32_t id = 0;
    // Id 0 is refused because 0 marks the end of the list.
    if (!ParseNumber(text.substr(start, comma - start), &id) || id == 0) return false;
    words->push_back(id);
    start = comma + 1;
  }
  // Checked before the terminator is added, so the limit counts ids alone.
  if (words->size() > kov::kMaxNodeDepth) return false;
  words->push_back(0);
  return true;
}

// Reads in binary mode, so line ends arrive unchanged. On a read error `out` may hold part of the
// file.
bool ReadWholeFile(const char* path, std::string* out) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char buffer[4096];
  size_t got;
  out->clear();
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) out->append(buffer, got);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

const char* ResultText(int result) {
  switch (result) {
    case kov::kCfgErrNoFile:
      return "the configuration file is missing or cannot be read";
    case kov::kCfgErrBadFile:
      return "the configuration file is damaged or not a configuration file";
    case kov::kCfgErrWrite:
      return "the configuration file could not be written";
    case kov::kCfgErrBusy:
      return "another program kept the configuration file locked";
    default:
      return "failed";
  }
}

int Import(const char* text_file, const char* cfg_file) {
  std::string text, error;
  kov::ConfigTree tree;
  if (!ReadWholeFile(text_file, &text)) {
    fprintf(stderr, "cannot read %s\n", text_file);
    return kExitFailed;
  }
  // The text is parsed completely before the configuration file is touched, so a faulty text
  // leaves the old file as it was.
  if (!kov::ParseConfigText(text, &tree, &error)) {
    fprintf(stderr, "%s: %s\n", text_file, error.c_str());
    return kExitFailed;
  }
  int result = kov::ConfigStore::Replace(cfg_file, tree);
  if (result != kov::kCfgOk) {
    fprintf(stderr, "%s: %s\n", cfg_file, ResultText(result));
    return kExitFailed;
  }
  size_t items = 0;
  for (const auto& node : tree.nodes) items += node.second.size();
  printf("imported %u nodes with %u items into %s\n", static_cast<unsigned>(tree.nodes.size()),
         static_cast<unsigned>(items), cfg_file);
  return kExitOk;
}

int Export(const char* cfg_file, const char* text_file) {
  std::shared_ptr<kov::ConfigStore> store;
  int result = kov::ConfigStore::Open(cfg_file, &store);
  std::string text;
  if (result == kov::kCfgOk) {
    // The text is built inside the callback, while the store lends out its tree, and written after
    // Read has returned.
    result = store->Read([&](const kov::ConfigTree& tree) {
      text = "# " + std::string(cfg_file) + "\n" + kov::FormatConfigText(tree);
      return kov::kCfgOk;
    });
  }
  if (result != kov::kCfgOk) {
    fprintf(stderr, "%s: %s\n", cfg_file, ResultText(result));
    return kExitFailed;
  }
  // Opened only after a successful read, because "wb" empties an existing file at once.
  FILE* out = text_file ? fopen(text_file, "wb") : stdout;
  if (!out) {
    fprintf(stderr, "cannot write %s\n", text_file);
    return kExitFailed;
  }
  bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose writes out what is still buffered, so its result counts as well. It stands first in the
  // expression so that the file is closed even after a short write. stdout is left open.
  if (text_file) ok = fclose(out) == 0 && ok;
  return ok ? kExitOk : kExitFailed;
}

// TerminateProcess runs no destructors or exit handlers and flushes no buffers, which is what
// makes this resemble a crash.
void StopBeforeReplace() { TerminateProcess(GetCurrentProcess(), kExitStopped); }

// The hook takes no arguments, so Set leaves the path here before it installs SameWriteTime.
std::string g_new_file;  // "<cfg file>.new" for SameWriteTime
void SameWriteTime() {
  HANDLE file = CreateFileA(g_new_file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The failure is not reported; the new file then simply keeps its real write time.
  if (file == INVALID_HANDLE_VALUE) return;
  // The low half comes first. The value itself does not matter as long as it is the same for each
  // write; creation and access times are left alone.
  const FILETIME fixed = {0x12345600u, 0x01D5C000u};
  SetFileTime(file, nullptr, nullptr, &fixed);
  CloseHandle(file);
}

// Checks all arguments before the store is opened, so a usage error changes nothing. argv[2] to
// argv[6] are file, path, item, type and value; options start at argv[7].
int Set(int argc, char** argv) {
  std::vector<uint32_t> words;
  uint32_t item = 0;
  if (argc < 7 || !ParsePathArgument(argv[3], &words) || !ParseNumber(argv[4], &item)) return Usage();
  std::string type = argv[5];
  kov::ConfigItem value;
  if (type == "int") {
    uint32_t number = 0;
    if (!ParseNumber(argv[6], &number)) return Usage();
    value.type = kov::ItemType::kInt;
    // Undoes the unsigned step of ParseNumber: "-5" arrives as 0xFFFFFFFB and is stored as -5.
    value.number = static_cast<int32_t>(number);
  } else if (type == "text") {
    value.type = kov::ItemType::kText;
    value.bytes = argv[6];
    // ">=" keeps one byte of the maximum free, which is why the message names the maximum less
    // one.
    if (value.bytes.size() >= kov::kCfgMaxValueSize) {
      fprintf(stderr, "text too long (at most %u bytes)\n", kov::kCfgMaxValueSize - 1);
      return kExitFailed;
    }
  } else {
    return Usage();
  }
  uint32_t repeat = 1;
  if (argc == 8 && strcmp(argv[7], "--stop-before-replace") == 0) {
    // The hook has to be set before the first Modify below.
    kov::ConfigStore::SetBeforeReplaceHook(StopBeforeReplace);
  } else if (argc >= 9 && argc <= 10 && strcmp(argv[7], "--repeat") == 0 &&
             value.type == kov::ItemType::kInt) {
    if (!ParseNumber(argv[8], &repeat) || repeat == 0) return Usage();
    if (argc == 10) {
      if (strcmp(argv[9], "--same-write-time") != 0) return Usage();
      g_new_file = std::string(argv[2]) + ".new";
      kov::ConfigStore::SetBeforeReplaceHook(SameWriteTime);
    }
  } else if (argc != 7) {
    return Usage();
  }
  std::shared_ptr<kov::ConfigStore> store;
  int result = kov::ConfigStore::Open(argv[2], &store);
  // Drops the closing 0 that ParsePathArgument added: the store's path holds ids alone, while the
  // item reader used by Get takes the list with its terminator.
  kov::NodePath path(words.begin(), words.end() - 1);
  // A failed Open leaves result set, so the loop body never runs and the error is printed below.
  // With value 5 and --repeat 3 the rounds store 5, 6 and 7, each through its own Modify; the
  // first failure stops them.
  for (uint32_t round = 0; round < repeat && result == kov::kCfgOk; ++round) {
    result = store->Modify([&](kov::ConfigTree* tree) {
      // operator[] creates the node and the item when they do not exist yet. Type, number and
      // bytes are all assigned, so nothing of an earlier value of another type remains.
      kov::ConfigItem& stored = tree->nodes[path][item];
      stored.type = value.type;
      stored.number = value.number + static_cast<int32_t>(round);
      stored.bytes = value.bytes;
      return kov::kCfgOk;
    });
  }
  if (result != kov::kCfgOk) {
    fprintf(stderr, "%s: %s\n", argv[2], ResultText(result));
    return kExitFailed;
  }
  printf("node [%s] item %u set\n", kov::NodePathText(path).c_str(), item);
  return kExitOk;
}

// After a true result the caller must call Uninitialize before it returns, as Get and Levels do.
bool InitializeReader(const char* name) {
  if (kov::g_CfgMamanger.Initialize(name, 0, kov::ProgramFolder().c_str())) return true;
  fprintf(stderr, "%s: the item reader cannot use this configuration\n", name);
  return false;
}

int Get(int argc, char** argv) {
  std::vector<uint32_t> words;
  uint32_t item = 0;
  if (argc < 5 || !ParsePathArgument(argv[3], &words) || !ParseNumber(argv[4], &item)) return Usage();
  std::string type = argc > 5 ? argv[5] : "int";
  if (!InitializeReader(argv[2])) return kExitFailed;
  int exit_code = kExitOk;
  if (type == "int") {
    // Two different defaults tell a stored value from a missing one.
    int value = kov::g_CfgMamanger.GetItemInt(words.data(), item, 0x7FFFFFFF);
    // A missing item returns 0x7FFFFFFF and then 0x7FFFFFFE, so it is reported. A stored
    // 0x7FFFFFFF comes back unchanged both times and is printed.
    if (value == 0x7FFFFFFF && kov::g_CfgMamanger.GetItemInt(words.data(), item, 0x7FFFFFFE) == 0x7FFFFFFE) {
      fprintf(stderr, "no integer item %u in that node\n", item);
      exit_code = kExitFailed;
    } else {
      printf("%d\n", value);
    }
  } else if (type == "text") {
    char text[1024] = "";
    if (kov::g_CfgMamanger.GetItemString(words.data(), item, "", text, sizeof(text)) == 0) {
      fprintf(stderr, "no text item %u in that node\n", item);
      exit_code = kExitFailed;
    } else {
      printf("%s\n", text);
    }
  } else if (type == "wtext") {
    wchar_t text[1024] = L"";
    kov::g_CfgMamanger.GetItemWString(words.data(), item, L"", text, sizeof(text));
    // 1024 UTF-16 units need at most 3 bytes each in UTF-8, 3072 in all, so the buffer is large
    // enough.
    char utf8[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    printf("%s\n", utf8);
  } else {
    // An unknown type is noticed after the reader was initialized, so the code is kept and control
    // falls through to Uninitialize.
    exit_code = Usage();
  }
  kov::g_CfgMamanger.Uninitialize();
  return exit_code;
}

const char* LevelMeaning(int level) {
  switch (level) {
    case 0:
      return "custom";
    case 1:
      return "high";
    case 2:
      return "medium";
    case 3:
      return "low";
    default:
      return "unknown";
  }
}

int Levels(int argc, char** argv) {
  if (argc < 3) return Usage();
  if (!InitializeReader(argv[2])) return kExitFailed;
  // The reader takes a path as ids closed by 0; this is the node "0x4002".
  const uint32_t levels_node[] = {0x4002, 0};
  int file_level = kov::g_CfgMamanger.GetItemInt(levels_node, 10, -1);
  int mail_level = kov::g_CfgMamanger.GetItemInt(levels_node, 11, -1);
  printf("file monitor defence level: %d (%s)\n", file_level, LevelMeaning(file_level));
  printf("mail monitor defence level: %d (%s)\n", mail_level, LevelMeaning(mail_level));
  kov::g_CfgMamanger.Uninitialize();
  // -1 is the default passed above, so a missing level is printed as "unknown" and makes the
  // command fail. A stored level such as 7 is also "unknown" but still counts as success.
  return file_level < 0 || mail_level < 0 ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Guarantees argv[2] for all commands. The exact counts for import and export are checked here,
  // while the other three check the rest themselves.
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "import" && argc == 4) return Import(argv[2], argv[3]);
  if (command == "export" && (argc == 3 || argc == 4)) return Export(argv[2], argc == 4 ? argv[3] : nullptr);
  if (command == "get") return Get(argc, argv);
  if (command == "set") return Set(argc, argv);
  if (command == "levels") return Levels(argc, argv);
  return Usage();
}
