// Several processes on one configuration file: VnCfgTool.exe (beside the test
// program) writes and reads while this process reads and writes through the
// item reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/program_folder.h"
#include "kov/cfg_manager.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// Paths given to the item reader are arrays closed by a 0, so this one names the single-id node
// 0x4002.
constexpr uint32_t kLevels[] = {0x4002, 0};

std::string ToolPath() { return kov::ProgramFolder() + "\\VnCfgTool.exe"; }

// Starts the tool with `arguments`; its output goes to `output_file`.
ScopedHandle StartTool(const std::string& arguments, const std::string& output_file) {
  // The TRUE makes the output handle inheritable. Together with the inherit argument of
  // CreateProcessA it lets the child write to the file; without either one the child's output
  // would be lost.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // CREATE_ALWAYS empties an existing file, so output from an earlier run is not mistaken for the
  // new one. This process's handle closes on return, while the child keeps its inherited one.
  ScopedFile output(CreateFileA(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) return ScopedHandle();
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.Get();
  startup.hStdError = output.Get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  // The tool path is quoted because the program folder may contain spaces. CreateProcessA takes
  // the command line through a non-const pointer, hence the std::string and &command[0].
  std::string command = "\"" + ToolPath() + "\" " + arguments;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return ScopedHandle();
  }
  // Closing a handle does not stop the process. The process handle goes to the caller, who waits
  // on it and reads the exit code; an empty handle means the start failed.
  CloseHandle(process.hThread);
  return ScopedHandle(process.hProcess);
}

// Runs the tool to its end: its exit code and output.
DWORD RunTool(const kov_test::TempDir& dir, const std::string& arguments, std::string* output) {
  // Each run with the same folder reuses this one file, so RunTool suits tools run one after
  // another. Tests with several tools at once call StartTool with a separate file for each.
  std::string output_file = dir.File("tool-output.txt");
  ScopedHandle process = StartTool(arguments, output_file);
  if (!process) return 0xFFFFFFFF;
  // This value stays if the tool has not ended within 60 seconds, and it is also the answer for a
  // failed start, so both cases miss the exit codes the tests expect.
  DWORD exit_code = 0xFFFFFFFF;
  if (WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.Get(), &exit_code);
  if (output) *output = kov_test::ReadFileText(output_file);
  return exit_code;
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = product_.DataFile("VnConfig.cfg");
    ConfigTree tree;
    std::string error;
    // Item 3 of node {1, 3} is the check text: without fallback, Initialize refuses a file where
    // it is empty. The file therefore has to be complete before the reader is initialised below.
    ASSERT_TRUE(ParseConfigText("[1 3]\n3 = text \"check\"\n[0x4002]\n10 = int 2\n11 = int 2\n[0x4015 2]\n",
                                &tree, &error));
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(file_, tree));
    ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  }
  // Runs before the fixture's members are destroyed, so the reader lets go of the file while its
  // folder still exists.
  void TearDown() override { g_CfgMamanger.Uninitialize(); }

  kov_test::ProductFolders product_{"Kov"};
  kov_test::TempDir scratch_;
  std::string file_;
};

TEST_F(CrossProcessTest, ItemsWrittenByOneProcessAreReadByTheOther) {
  ASSERT_EQ(1, g_CfgMamanger.SetItemInt(kLevels, 10, 3));
  std::string output;
  EXPECT_EQ(0u, RunTool(scratch_, "get \"" + file_ + "\" 0x4002 10", &output));
  // Position 0 means that the output starts with the value; a 3 further on, in a message for
  // example, would not pass.
  EXPECT_EQ(0u, output.find("3")) << output;

  EXPECT_EQ(0u, RunTool(scratch_, "set \"" + file_ + "\" 0x4002 11 int 1", &output)) << output;
  // The reader was initialised before the tool wrote, so it has to notice the changed file instead
  // of answering 2 from what it loaded earlier.
  EXPECT_EQ(1, g_CfgMamanger.GetItemInt(kLevels, 11, -1)) << "this process sees the other's write";
  EXPECT_EQ(3, g_CfgMamanger.GetItemInt(kLevels, 10, -1));

  EXPECT_EQ(0u, RunTool(scratch_, "levels Kov", &output));
  // Item 10 was set to 3 here and item 11 to 1 by the tool, so the two lines also show which item
  // belongs to which monitor.
  EXPECT_NE(std::string::npos, output.find("file monitor defence level: 3 (low)")) << output;
  EXPECT_NE(std::string::npos, output.find("mail monitor defence level: 1 (high)")) << output;
}

TEST_F(CrossProcessTest, WriterStoppedBeforeTheReplaceLeavesThePreviousFile) {
  std::string before = kov_test::ReadFileText(file_);
  std::string output;
  // The tool ends with code 3 after writing its new file but before putting it in place of the old
  // one, which imitates a writer that dies halfway.
  EXPECT_EQ(3u, RunTool(scratch_, "set \"" + file_ + "\" 0x4002 10 int 1 --stop-before-replace", &output))
      << output;
  EXPECT_EQ(before, kov_test::ReadFileText(file_));
  EXPECT_TRUE(kov_test::FileExists(file_ + ".new")) << "the stopped writer's new file stays behind";
  EXPECT_EQ(2, g_CfgMamanger.GetItemInt(kLevels, 10, -1)) << "the previous value is readable";
  ASSERT_EQ(1, g_CfgMamanger.SetItemInt(kLevels, 11, 3)) << "the next writer is not blocked";
  EXPECT_EQ(3, g_CfgMamanger.GetItemInt(kLevels, 11, -1));
  EXPECT_EQ(2, g_CfgMamanger.GetItemInt(kLevels, 10, -1));
}

TEST_F(CrossProcessTest, ProcessesWritingAtOnceLoseNoItem) {
  constexpr int kWriters = 6;
  std::vector<ScopedHandle> writers;
  for (int i = 0; i < kWriters; ++i) {
    // On the command line the ids of a path are joined by commas. Writer i stores i in item 100 +
    // i, so a writer that saved a stale copy of the tree would show up later as a missing item,
    // read as -1.
    writers.push_back(
        StartTool("set \"" + file_ + "\" 0x4015,2 " + std::to_string(100 + i) + " int " + std::to_string(i),
                  scratch_.File("writer" + std::to_string(i) + ".txt")));
    ASSERT_TRUE(writers.back()) << "writer " << i;
  }
  // Meanwhile this process reads and writes too.
  for (int round = 0; round < 5; ++round) {
    // No writer touches item 10, so an answer other than 2 would mean that the read met a file in
    // the middle of being replaced.
    EXPECT_EQ(2, g_CfgMamanger.GetItemInt(kLevels, 10, -1)) << "round " << round;
    EXPECT_EQ(1, g_CfgMamanger.SetItemInt(kLevels, 11, round)) << "round " << round;
  }
  for (int i = 0; i < kWriters; ++i) {
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writers[i].Get(), 60000)) << "writer " << i;
    DWORD code = 0;
    GetExitCodeProcess(writers[i].Get(), &code);
    EXPECT_EQ(0u, code) << "writer " << i;
  }
  const uint32_t idle[] = {0x4015, 2, 0};
  for (int i = 0; i < kWriters; ++i)
    EXPECT_EQ(i, g_CfgMamanger.GetItemInt(idle, 100 + i, -1)) << "writer " << i;
  // The last round stored 4, and no other process writes item 11. A smaller number would mean that
  // a tool put back an older state of the file.
  EXPECT_EQ(4, g_CfgMamanger.GetItemInt(kLevels, 11, -1));
}

// Integers keep the file's size, and the writers give every file the same
// write time (as a coarse file clock does): each writer must still see the
// other's last change before it writes.
TEST_F(CrossProcessTest, LongLivedWritersKeepEachOthersChanges) {
  constexpr int kRounds = 60;
  struct Writer {
    uint32_t item;
    int first_value;
  };
  // The ranges lie far apart, so a wrong number tells whose value it is: with 60 rounds the first
  // writer goes from 1000 to 1059, the second from 5000 to 5059.
  const Writer kWriters[] = {{100, 1000}, {101, 5000}, {102, 9000}};
  const uint32_t idle[] = {0x4015, 2, 0};
  // The items are created before the tools start, so that later writes only change numbers and the
  // file size gives no hint of a change.
  for (const Writer& writer : kWriters) ASSERT_EQ(1, g_CfgMamanger.SetItemInt(idle, writer.item, 0));
  std::vector<ScopedHandle> processes;
  for (const Writer& writer : kWriters) {
    processes.push_back(StartTool("set \"" + file_ + "\" 0x4015,2 " + std::to_string(writer.item) + " int " +
                                      std::to_string(writer.first_value) + " --repeat " +
                                      std::to_string(kRounds) + " --same-write-time",
                                  scratch_.File("writer" + std::to_string(writer.item) + ".txt")));
    ASSERT_TRUE(processes.back()) << "item " << writer.item;
  }
  for (size_t i = 0; i < processes.size(); ++i) {
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(processes[i].Get(), 120000)) << "item " << kWriters[i].item;
    DWORD code = 0;
    GetExitCodeProcess(processes[i].Get(), &code);
    EXPECT_EQ(0u, code) << "item " << kWriters[i].item;
  }
  for (const Writer& writer : kWriters) {
    EXPECT_EQ(writer.first_value + kRounds - 1, g_CfgMamanger.GetItemInt(idle, writer.item, -1))
        << "item " << writer.item;
  }
}

// Reading never writes: a missing node or item leaves the file as it was.
TEST_F(CrossProcessTest, ReadingMissingNodesLeavesTheFileUnchanged) {
  struct Case {
    const char* arguments;  // after the file name
    DWORD exit_code;
  };
  // A missing item gives exit code 1 when read as an integer or a text, but 0 when read as wtext.
  // The last case reads an existing item, so a successful read is covered as well.
  const Case kCases[] = {
      {"0x4777,5 1", 1}, {"0x4777,5 1 text", 1},   {"0x4777,5 1 wtext", 0},
      {"0x4002 99", 1},  {"0x4002,9,9 3 text", 1}, {"1,3 3 text", 0},
  };
  const std::string before = kov_test::ReadFileText(file_);
  // Without this check, a file that could not be read would compare equal to itself as an empty
  // string.
  ASSERT_FALSE(before.empty());
  for (const Case& c : kCases) {
    std::string output;
    EXPECT_EQ(c.exit_code, RunTool(scratch_, "get \"" + file_ + "\" " + c.arguments, &output))
        << c.arguments << ": " << output;
    EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "VnCfgTool get " << c.arguments;
  }
  // The same through this process's item reader.
  const uint32_t missing[] = {0x4777, 6, 0};
  char text[64] = "";
  wchar_t wide[64] = L"";
  EXPECT_EQ(-5, g_CfgMamanger.GetItemInt(missing, 1, -5));
  // For a missing item both text getters copy the default and answer 1, not the length of the
  // default. The wide getter takes its buffer size in bytes, hence sizeof.
  EXPECT_EQ(1, g_CfgMamanger.GetItemString(missing, 1, "dflt", text, sizeof(text)));
  EXPECT_EQ(1, g_CfgMamanger.GetItemWString(missing, 1, L"dflt", wide, sizeof(wide)));
  EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "item reader";
}

TEST_F(CrossProcessTest, ToolImportsAndExportsTheTextForm) {
  std::string text_file = scratch_.File("exported.txt");
  ASSERT_EQ(0u, RunTool(scratch_, "export \"" + file_ + "\" \"" + text_file + "\"", nullptr));
  std::string cfg_copy = scratch_.File("copy.cfg");
  std::string output;
  ASSERT_EQ(0u, RunTool(scratch_, "import \"" + text_file + "\" \"" + cfg_copy + "\"", &output)) << output;
  std::shared_ptr<ConfigStore> original, copy;
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file_, &original));
  ASSERT_EQ(kCfgOk, ConfigStore::Open(cfg_copy, &copy));
  // The reads are nested so that both trees are available inside the callbacks when they are
  // compared.
  original->Read([&](const ConfigTree& a) {
    return copy->Read([&](const ConfigTree& b) {
      EXPECT_EQ(a.nodes, b.nodes);
      return kCfgOk;
    });
  });
  // The same file name now holds a text whose second line lacks its value, and the import must
  // pass on the parser's message with the line number.
  ASSERT_TRUE(kov_test::WriteFileText(text_file, "[1]\n2 = int\n"));
  EXPECT_EQ(1u, RunTool(scratch_, "import \"" + text_file + "\" \"" + cfg_copy + "\"", &output));
  EXPECT_NE(std::string::npos, output.find("line 2: integer expected")) << output;
  // Here the file is used as the configuration to export, so it is the binary reader, not the text
  // parser, that has to reject it.
  ASSERT_TRUE(kov_test::WriteFileText(text_file, "garbage"));
  EXPECT_EQ(1u, RunTool(scratch_, "export \"" + text_file + "\"", &output));
  EXPECT_NE(std::string::npos, output.find("damaged")) << output;
}

}  // namespace
}  // namespace kov
