// NoteSift.dll as the Notes monitor calls it: Init and Cleanup (cdecl). Init
// reads whether Notes is left out of monitoring from the configuration; with
// no configuration at all it still prepares its folder and succeeds. ScanNote
// (cdecl) then gets a real note of a mailbox of the Notes library stand-in,
// whose functions NoteSift.dll calls stdcall, as the Notes library has them:
// a mismatch unbalances the stack of this 32-bit process. The lane has no
// engine, so the mail is read but not scanned, and stays as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config_store.h"
#include "kov/notes_api.h"
#include "kov/notesift_api.h"
#include "kov/cfg_manager.h"
#include "kov/library_export.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

// Builds an integer item; `type` and the member that holds the value have to agree, here kInt with
// `number`.
kov::ConfigItem Number(int value) {
  kov::ConfigItem item;
  item.type = kov::ItemType::kInt;
  item.number = value;
  return item;
}

// Builds a text item, whose value goes in `bytes` rather than `number`.
kov::ConfigItem Text(const std::string& text) {
  kov::ConfigItem item;
  item.type = kov::ItemType::kText;
  item.bytes = text;
  return item;
}

// A configuration whose list of programs not monitored is `not_monitored`.
kov::ConfigTree NotesConfig(const std::string& not_monitored) {
  // A node is addressed by its path of numbers, and the second index picks a value inside it. Only
  // the list at {0xFFFFFFFF, 2, 2} varies between callers; the other two values are the same in
  // every tree built here.
  kov::ConfigTree tree;
  tree.nodes[{1, 3}][3] = Text("Ostrel VnConfig 1");
  tree.nodes[{0xFFFFFFFF, 2, 2}][2] = Text(not_monitored);
  tree.nodes[{0xFFFFFFFF, 2, 4}][2] = Text("");
  return tree;
}

// Each case gives the configuration and the answer expected from Init. The list is split by '|':
// "Office" alone leaves Notes monitored and Init returns 1, while "Office|Notes" names Notes and
// Init returns 0.
TEST(LaneNotes, InitFollowsTheMonitoringListAndCleanupSucceeds) {
  const struct {
    const char* name;
    bool configured;
    const char* not_monitored;
    int init;
  } cases[] = {
      {"no configuration", false, "", 1},
      {"Notes monitored", true, "Office", 1},
      {"Notes left out", true, "Office|Notes", 0},
  };
  for (const auto& c : cases) {
    // New folders for each case keep one case's configuration from reaching the next. They are
    // declared before the library, so the library is unloaded before the folders object is
    // destroyed.
    kov_test::ProductFolders product;
    ASSERT_TRUE(::CopyFileA((kov::ProgramFolder() + "\\VNAPPMGR.DLL").c_str(),
                            product.InstallFile("VNAPPMGR.DLL").c_str(), FALSE));
    // Skipping this step is what makes the first case: no VnConfig.cfg is written for it at all,
    // which differs from a configuration with an empty list.
    if (c.configured) {
      ASSERT_EQ(kov::kCfgOk,
                kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), NotesConfig(c.not_monitored)))
          << c.name;
    }
    kov::ScopedLibrary library(::LoadLibraryA("NoteSift.dll"));
    auto init = kov::GetExport<kov::notesift::NoteSiftInitFn>(library.Get(), "Init");
    auto cleanup = kov::GetExport<kov::notesift::NoteSiftCleanupFn>(library.Get(), "Cleanup");
    ASSERT_TRUE(init && cleanup) << c.name;
    EXPECT_EQ(c.init, init()) << c.name;
    // Cleanup has to return 1 in every case, also after an Init that returned 0.
    EXPECT_EQ(1, cleanup()) << c.name;
  }
}

// The stand-in's functions this section calls itself: the mailbox ones by
// name (cdecl), the Notes ones by ordinal (stdcall).
using MailboxCreateFn = kov::notes::NotesStatus (*)(const char*, kov::notes::MailboxHandle*);
using MailboxNewNoteFn = kov::notes::NotesStatus (*)(kov::notes::MailboxHandle, kov::notes::NoteHandle*);
using MailboxCloseFn = void (*)(kov::notes::MailboxHandle);
using MailboxCloseNoteFn = void (*)(kov::notes::NoteHandle);
using WriteItemTextFn = kov::notes::NotesStatus(KOV_NOTES_CALL*)(kov::notes::NoteHandle, const char*,
                                                                 const char*, uint16_t);
using ReadItemTextFn = uint16_t(KOV_NOTES_CALL*)(kov::notes::NoteHandle, const char*, char*, uint16_t);
using AttachFileFn = kov::notes::NotesStatus(KOV_NOTES_CALL*)(kov::notes::NoteHandle, const char*, uint16_t,
                                                              const char*, const char*, uint16_t);
using NextAttachmentFn = kov::notes::NotesBool(KOV_NOTES_CALL*)(kov::notes::NoteHandle, uint16_t,
                                                                kov::notes::BlockId*, char*, uint32_t*,
                                                                uint16_t*, uint16_t*, uint32_t*, uint32_t*);
using SaveNoteFn = kov::notes::NotesStatus(KOV_NOTES_CALL*)(kov::notes::NoteHandle, uint16_t);

// Looks a function up by number instead of name: MAKEINTRESOURCEA packs the ordinal into the
// pointer argument, which GetProcAddress recognises by its zero high part. A missing ordinal gives
// null. Nothing checks `Function` against the real export, so its parameters and calling
// convention must be right, or the call corrupts the stack.
template <typename Function>
Function Ordinal(HMODULE library, int ordinal) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(library, MAKEINTRESOURCEA(ordinal))));
}

TEST(LaneNotes, ScanNoteReadsARealNoteThroughTheNotesConvention) {
  using namespace kov::notes;
  kov_test::ProductFolders product;
  for (const char* dll : {"VNAPPMGR.DLL", "VnCommon.dll"})
    ASSERT_TRUE(
        ::CopyFileA((kov::ProgramFolder() + "\\" + dll).c_str(), product.InstallFile(dll).c_str(), FALSE))
        << dll;
  kov_test::WriteFileText(product.InstallFile("VLTag.ini"), "[product]\r\nviruslibtag=kov\r\n");
  // "Office" is the only program left out, so Init below is expected to return 1 and the scan can
  // go ahead.
  kov::ConfigTree tree = NotesConfig("Office");
  const int settings[][2] = {{9, 1}, {10, 1}, {11, 3}, {109, 3}, {19, 1}, {20, 1}};
  // Each pair is a value's index under node 0x400D and the number stored there, so {11, 3} stores
  // 3 at index 11.
  for (const auto& setting : settings) tree.nodes[{0x400D}][setting[0]] = Number(setting[1]);
  // The configuration must be in place before Init is called, since Init reads it.
  ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree));

  // The note handle made through this library is later passed to ScanNote. The library is declared
  // before NoteSift.dll's and so is unloaded after it.
  kov::ScopedLibrary notes(::LoadLibraryA("nnotes.dll"));
  auto create = kov::GetExport<MailboxCreateFn>(notes.Get(), "MailboxCreate");
  auto new_note = kov::GetExport<MailboxNewNoteFn>(notes.Get(), "MailboxNewNote");
  auto close = kov::GetExport<MailboxCloseFn>(notes.Get(), "MailboxClose");
  auto close_note = kov::GetExport<MailboxCloseNoteFn>(notes.Get(), "MailboxCloseNote");
  auto write_item = Ordinal<WriteItemTextFn>(notes.Get(), kOrdinalWriteItemText);
  auto read_item = Ordinal<ReadItemTextFn>(notes.Get(), kOrdinalReadItemText);
  auto attach = Ordinal<AttachFileFn>(notes.Get(), kOrdinalAttachFile);
  auto next = Ordinal<NextAttachmentFn>(notes.Get(), kOrdinalNextAttachment);
  auto save = Ordinal<SaveNoteFn>(notes.Get(), kOrdinalSaveNote);
  // One check covers every lookup, by name and by ordinal, before the first call through any of
  // these pointers.
  ASSERT_TRUE(create && new_note && close && close_note && write_item && read_item && attach && next && save);

  kov_test::TempDir temp;
  MailboxHandle mailbox = 0;
  ASSERT_EQ(kStatusOk, create(temp.File("lane.kmb").c_str(), &mailbox));
  NoteHandle note = 0;
  ASSERT_EQ(kStatusOk, new_note(mailbox, &note));
  EXPECT_EQ(kStatusOk, write_item(note, "Subject", "Lane mail", kWholeText));
  kov_test::WriteFileText(temp.File("hello.txt"), "nothing here");
  EXPECT_EQ(kStatusOk, attach(note, kFileItem, kAttachItemType, temp.File("hello.txt").c_str(), "hello.txt",
                              kAttachFlags));
  // The subject and the attachment are saved before ScanNote gets the note.
  EXPECT_EQ(kStatusOk, save(note, kUpdateFlags));

  kov::ScopedLibrary library(::LoadLibraryA("NoteSift.dll"));
  auto init = kov::GetExport<kov::notesift::NoteSiftInitFn>(library.Get(), "Init");
  auto scan = kov::GetExport<kov::notesift::NoteSiftScanNoteFn>(library.Get(), "ScanNote");
  ASSERT_TRUE(init && scan);
  ASSERT_EQ(1, init());
  kov::notesift::ST_ScanNotesParam param = {note, -1, -1, 0, 1};
  EXPECT_EQ(0, scan(&param)) << "read, not scanned: the lane has no engine";
  EXPECT_EQ(0, param.bAskVirus);
  EXPECT_EQ(0, param.bAskBackupFail);

  char subject[64] = "";
  // The result is the text's length without its terminator: "Lane mail" has 9 characters. Together
  // with the next check it shows that the scan left the subject alone.
  EXPECT_EQ(9, read_item(note, "Subject", subject, sizeof(subject)));
  EXPECT_STREQ("Lane mail", subject);
  BlockId block = {};
  char name[kFileNameSize] = "";
  uint32_t size = 0;
  // Attachments are asked for by index from 0, and a nonzero result means one was found. The size
  // must be that of the text written to hello.txt: "nothing here" is 12 bytes.
  EXPECT_NE(0, next(note, 0, &block, name, &size, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("hello.txt", name);
  EXPECT_EQ(12u, size);
  // Index 1 finds nothing, so the note still has exactly the one attachment it was given.
  EXPECT_EQ(0, next(note, 1, &block, name, &size, nullptr, nullptr, nullptr, nullptr));
  // The note belongs to the mailbox, so it is closed first; both are closed while their library is
  // still loaded.
  close_note(note);
  close(mailbox);
}

}  // namespace
}  // namespace lane
