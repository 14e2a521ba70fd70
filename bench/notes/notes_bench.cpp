// notes_bench.exe <clamd port> <folder>: what NoteSift.dll's ScanNote costs on
// top of the engine, for a mail with 20 attachments of 100 KB.
//
// Writes two sets of 20 files into <folder>: "clean" (random bytes) and
// "cleanable" (the cleanable test family, padded). For each set, in each of
// five rounds, it times on a fresh mail of the Notes library stand-in:
//   ScanNote      the whole call (items 10 = 1 clean, 11 = 3, 109 = 3);
//   ScanTargets   the scan middle layer over a copy of the same files, viruses
//                 cleaned as ScanNote has them cleaned (backup included);
//   start         ScanStart and ScanFinish of the middle layer around it;
//   session       opening and closing the scan middle layer from the install
//                 folder, as ScanNote does on every call;
//   extract       the stand-in writing the 20 attachments out;
//   re-attach     the stand-in detaching and attaching the 20 files, and saving;
// and prints the medians, one line per set, after the cost of ScanNote on a mail
// without attachments (what every mail costs) and of the parts of it that
// every call repeats: joining and leaving the hub from the install folder (no
// monitor service listens here), loading the common library with its
// virus-information set-up and freeing it, and the configuration reader that
// reads item 33:
//   empty ScanNote <s> s result <n> hub <s> s common <s> s reader <s> s
//   <set> <files> files <bytes> bytes ScanNote <s> s result <n> ScanTargets <s> s
//     scanned <n> cleaned <n> start <s> s session <s> s extract <s> s reattach <s> s
// bench/notes/run.sh runs it beside clamdscan --stream over the same files.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/hub_client.h"
#include "kov/notes_api.h"
#include "kov/notesift_api.h"
#include "kov/plugin_factory.h"
#include "kov/program_folder.h"
#include "kov/scan_session.h"
#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

using namespace kov::notes;
using namespace kov::notesift;

// The configuration reader logs as the scanner does.
const kov::LogProfile kov::kLogProfile = kov::kNoteSiftLogProfile;

namespace {

constexpr int kFiles = 20;
constexpr size_t kFileSize = 100 * 1024;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Answers every virus with "clean", as ScanNote does with item 10 = 1, and
// counts what the engine did.
class CleaningCallback : public kov::IVNScanCallback {
 public:
  int files = 0, cleaned = 0;
  int __stdcall OnScanFile(kov::VNScanEvent*) override { return ++files, 0; }
  int __stdcall OnVirusFound(kov::VNScanEvent*) override { return kov::kReactClean; }
  int __stdcall OnScanResult(kov::VNScanEvent* event) override {
    if (event && event->result && event->result->result_kind == kov::kScanEventCleaned) ++cleaned;
    return 0;
  }
  int __stdcall OnReserved4(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(kov::VNScanEvent*) override { return kov::kReactIgnore; }
  int __stdcall OnReserved6(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(kov::VNScanEvent*) override { return 1; }
  void __stdcall Destroy() override {}
};

// The 20 files of a set: names and paths.
struct FileSet {
  std::string name;
  std::string folder;
  std::vector<std::string> files;
};

FileSet WriteSet(const std::string& root, const std::string& name, bool cleanable, std::mt19937* random) {
  FileSet set{name, root + "\\" + name, {}};
  CreateDirectoryA(set.folder.c_str(), nullptr);
  for (int i = 0; i < kFiles; ++i) {
    std::string bytes(kFileSize, '\0');
    for (char& c : bytes) c = static_cast<char>((*random)() & 0xFF);
    if (cleanable) {
      std::string shell = kov_test::CleanableBytes("", "");
      bytes = kov_test::CleanableBytes(bytes.substr(0, kFileSize / 2),
                                       bytes.substr(0, kFileSize / 2 - shell.size()));
    }
    std::string path = set.folder + "\\file" + std::to_string(i) + (cleanable ? ".exe" : ".dat");
    kov_test::WriteFileText(path, bytes);
    set.files.push_back(path);
  }
  return set;
}

// A saved mail of the mailbox carrying every file of `set`.
NoteHandle NewMail(MailboxHandle mailbox, const FileSet& set) {
  NoteHandle note = 0;
  if (MailboxNewNote(mailbox, &note) != kStatusOk) return 0;
  NotesWriteItemText(note, "Subject", ("Twenty files: " + set.name).c_str(), kWholeText);
  NotesWriteItemText(note, "From", "CN=Alice Sender/O=Example", kWholeText);
  NotesWriteItemText(note, "SendTo", "CN=Bob Receiver/O=Example", kWholeText);
  for (const std::string& path : set.files) {
    std::string name = path.substr(path.find_last_of('\\') + 1);
    NSFNoteAttachFile(note, kFileItem, kAttachItemType, path.c_str(), name.c_str(), kAttachFlags);
  }
  NotesSaveNote(note, kUpdateFlags);
  return note;
}

std::vector<BlockId> Attachments(NoteHandle note) {
  std::vector<BlockId> blocks;
  BlockId block;
  char name[kFileNameSize];
  for (uint16_t i = 0;
       NotesNextAttachment(note, i, &block, name, nullptr, nullptr, nullptr, nullptr, nullptr); ++i)
    blocks.push_back(block);
  return blocks;
}

bool WriteConfig(const kov_test::ProductFolders& product) {
  auto number = [](int value) {
    kov::ConfigItem item;
    item.type = kov::ItemType::kInt;
    item.number = value;
    return item;
  };
  auto text = [](const std::string& value) {
    kov::ConfigItem item;
    item.type = kov::ItemType::kText;
    item.bytes = value;
    return item;
  };
  kov::ConfigTree tree;
  tree.nodes[{1, 3}][3] = text("Ostrel VnConfig 1");
  const int settings[][2] = {{9, 1}, {10, 1}, {11, 3}, {109, 3}, {19, 1}, {20, 1}};
  for (const auto& setting : settings) tree.nodes[{0x400D}][setting[0]] = number(setting[1]);
  tree.nodes[{0x4001, 2}][33] = number(0);
  tree.nodes[{0xFFFFFFFF, 2, 3}][97] = number(0);
  tree.nodes[{0xFFFFFFFF, 2, 2}][2] = text("");
  tree.nodes[{0xFFFFFFFF, 2, 4}][2] = text("");
  return kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree) == kov::kCfgOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: notes_bench.exe <clamd port> <folder>\n");
    return 2;
  }
  const std::string root = argv[2];
  kov_test::ProductFolders product;
  for (const char* dll : {"VNAPPMGR.DLL", "VnCommon.dll", "VnLog.dll", "CommHub.dll"}) {
    if (!CopyFileA((kov::ProgramFolder() + "\\" + dll).c_str(), product.InstallFile(dll).c_str(), FALSE)) {
      fprintf(stderr, "notes_bench: %s is missing beside the program\n", dll);
      return 2;
    }
  }
  kov_test::WriteFileText(product.InstallFile("VLTag.ini"), "[product]\r\nviruslibtag=kov\r\n");
  kov_test::WriteEngineSettings(product.DataDir(), atoi(argv[1]), product.DataFile("Quarantine"),
                                product.DataFile("debug.log"));
  if (!WriteConfig(product)) return 2;

  HMODULE library = LoadLibraryA("NoteSift.dll");
  auto init = reinterpret_cast<NoteSiftInitFn>(reinterpret_cast<void*>(GetProcAddress(library, "Init")));
  auto scan =
      reinterpret_cast<NoteSiftScanNoteFn>(reinterpret_cast<void*>(GetProcAddress(library, "ScanNote")));
  if (!init || !scan || init() != 1) {
    fprintf(stderr, "notes_bench: NoteSift.dll did not start\n");
    return 2;
  }
  kov_test::TempDir temp;
  MailboxHandle mailbox = 0;
  if (MailboxCreate(temp.File("bench.kmb").c_str(), &mailbox) != kStatusOk) {
    fprintf(stderr, "notes_bench: %s\n", MailboxLastError());
    return 2;
  }
  kov::ScanSession session;
  std::string why;
  kov::IVNScanMiddle* middle = session.Open(nullptr, product.DataFile("VnConfig.cfg"), 0x400D, &why);
  if (!middle) {
    fprintf(stderr, "notes_bench: no scan engine (%s)\n", why.c_str());
    return 2;
  }
  CleaningCallback callback;

  const FileSet none{"empty", root, {}};
  std::vector<double> empty, hub, common, reader;
  int empty_result = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto loaded = std::chrono::steady_clock::now();
    {
      kov::ScopedLibrary vncommon(LoadLibraryA(product.InstallFile("VNCOMMON.DLL").c_str()));
      auto get_object = reinterpret_cast<kov::GetDLLObjectFn>(
          reinterpret_cast<void*>(GetProcAddress(vncommon.Get(), "GetDLLObject")));
      auto* info =
          get_object
              ? static_cast<kov::IVirusInfo*>(kov::StepBackObject(get_object(kov::kVnCommonVirusInfo, 0)))
              : nullptr;
      if (!info || info->InitEnv(nullptr) != 1) {
        fprintf(stderr, "notes_bench: the common library gave no virus names\n");
        return 2;
      }
    }
    common.push_back(Seconds(loaded));
    auto opened = std::chrono::steady_clock::now();
    {
      kov::CVnCfgManager settings;
      const uint32_t log_path[] = {0x4001, 2, 0};
      if (!settings.Initialize("Kov", 0, product.InstallDir().c_str()) ||
          settings.GetItemInt(log_path, 33, -1) != 0) {
        fprintf(stderr, "notes_bench: item 33 unreadable\n");
        return 2;
      }
      settings.Uninitialize();
    }
    reader.push_back(Seconds(opened));
    auto joined = std::chrono::steady_clock::now();
    {
      kov::HubClient client;
      client.Open(product.InstallDir().c_str(), "VnNotes", nullptr);
    }
    hub.push_back(Seconds(joined));
    NoteHandle note = NewMail(mailbox, none);
    ST_ScanNotesParam param = {note, 0, 0, 0, 1};
    auto start = std::chrono::steady_clock::now();
    empty_result = scan(&param);
    empty.push_back(Seconds(start));
    MailboxCloseNote(note);
  }
  printf("empty ScanNote %.3f s result %d hub %.3f s common %.3f s reader %.3f s\n", Median(empty),
         empty_result, Median(hub), Median(common), Median(reader));

  std::mt19937 random(7);
  const FileSet sets[] = {WriteSet(root, "clean", false, &random),
                          WriteSet(root, "cleanable", true, &random)};
  int status = 0;
  for (const FileSet& set : sets) {
    std::vector<double> scan_note, scan_targets, start_finish, session_open, extract, reattach;
    int result = 0;
    for (int round = 0; round < kRounds; ++round) {
      NoteHandle note = NewMail(mailbox, set);
      ST_ScanNotesParam param = {note, 0, 0, 0, 1};
      auto start = std::chrono::steady_clock::now();
      result = scan(&param);
      scan_note.push_back(Seconds(start));
      MailboxCloseNote(note);

      start = std::chrono::steady_clock::now();
      {
        kov::ScanSession fresh;
        if (!fresh.Open(product.InstallDir().c_str(), product.DataFile("VnConfig.cfg"), 0x400D, &why)) {
          fprintf(stderr, "notes_bench: no scan engine from the install folder (%s)\n", why.c_str());
          return 2;
        }
      }
      session_open.push_back(Seconds(start));

      // The stand-in's own part, on a mail like the one scanned.
      note = NewMail(mailbox, set);
      std::vector<BlockId> blocks = Attachments(note);
      start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < blocks.size(); ++i)
        MailExtractMessageAttachment(note, blocks[i], temp.File("out" + std::to_string(i)).c_str());
      extract.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      for (const BlockId& block : blocks) NotesDetachAttachment(note, block);
      for (size_t i = 0; i < blocks.size(); ++i) {
        std::string path = temp.File("out" + std::to_string(i));
        NSFNoteAttachFile(note, kFileItem, kAttachItemType, path.c_str(),
                          ("file" + std::to_string(i)).c_str(), kAttachFlags);
      }
      NotesSaveNote(note, kUpdateFlags);
      reattach.push_back(Seconds(start));
      MailboxCloseNote(note);
      for (size_t i = 0; i < blocks.size(); ++i) DeleteFileA(temp.File("out" + std::to_string(i)).c_str());

      // The engine alone over a copy of the same files (the copy is not timed).
      std::string work = temp.File("work");
      CreateDirectoryA(work.c_str(), nullptr);
      for (const std::string& path : set.files)
        CopyFileA(path.c_str(), (work + path.substr(path.find_last_of('\\'))).c_str(), FALSE);
      std::wstring wide = kov::ToWide(work);
      kov::VNScanTarget target = {1, 1, static_cast<uint32_t>((wide.size() + 1) * sizeof(wchar_t)),
                                  wide.c_str()};
      callback = CleaningCallback();
      start = std::chrono::steady_clock::now();
      if (!middle->ScanStart(0, kov::kVirusLibraryTag, 0)) {
        fprintf(stderr, "notes_bench: the engine did not start\n");
        return 2;
      }
      middle->SetScanCallback(&callback);  // ScanFinish lets go of it
      double started = Seconds(start);
      start = std::chrono::steady_clock::now();
      middle->ScanTargets(&target, 1);
      scan_targets.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      middle->ScanFinish();
      start_finish.push_back(started + Seconds(start));
      for (const std::string& path : set.files)
        DeleteFileA((work + path.substr(path.find_last_of('\\'))).c_str());
      RemoveDirectoryA(work.c_str());
    }
    if (result < 0) status = 1;
    printf(
        "%s %d files %llu bytes ScanNote %.3f s result %d ScanTargets %.3f s scanned %d cleaned %d start "
        "%.3f s "
        "session %.3f s extract %.3f s reattach %.3f s\n",
        set.name.c_str(), kFiles, static_cast<unsigned long long>(kFiles * kFileSize), Median(scan_note),
        result, Median(scan_targets), callback.files, callback.cleaned, Median(start_finish),
        Median(session_open), Median(extract), Median(reattach));
  }
  MailboxClose(mailbox);
  return status;
}
