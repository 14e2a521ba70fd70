// KovPolicyTool.exe run as a user runs it, over copies of the shipped
// databases in a registered product's folders.

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

using kov::ProgramFolder;

// Result of one run. The exit code starts at 0xFFFFFFFF and the line list empty, so a run that
// could not be started matches none of the codes 0, 1 and 2 that the tests expect.
struct ToolRun {
  DWORD exit_code = 0xFFFFFFFF;
  std::vector<std::string> lines;  // standard output, without line ends

  int CountStartingWith(const std::string& prefix) const {
    int n = 0;
    // compare() looks at no more characters than the line has, so a line shorter than the prefix,
    // even an empty one, counts as different.
    for (const std::string& line : lines) n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Runs the tool with `arguments`, its standard output into a file.
ToolRun RunTool(const kov_test::TempDir& temp, const std::string& arguments) {
  ToolRun run;
  const std::string out_path = temp.File("tool-output.txt");
  // The TRUE makes the file handle inheritable. The child can write through it only because
  // CreateProcessA is also told to inherit handles.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // CREATE_ALWAYS empties the file, which matters because a test that runs the tool several times
  // uses the same path each time.
  kov::ScopedFile out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return run;
  // The program path is quoted since its folder may contain spaces. CreateProcessA gets no
  // separate application name and takes the program from this string.
  std::string command = "\"" + ProgramFolder() + "\\KovPolicyTool.exe\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.Get();
  // Error output goes to the same file, so Has() finds a message whichever of the two streams the
  // tool wrote it to.
  startup.hStdError = out.Get();
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return run;
  }
  kov::ScopedHandle process_handle(process.hProcess);
  CloseHandle(process.hThread);
  // Waits four minutes at most. If the tool still runs then, the exit code read next is
  // STILL_ACTIVE (259), which no test accepts.
  WaitForSingleObject(process.hProcess, 240000);
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  // Closes this side's write handle before the file is opened again for reading.
  out.Reset();
  std::istringstream text(kov_test::ReadFileText(out_path));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
  }
  return run;
}

class PolicyToolTest : public ::testing::Test {
 protected:
  // The shipped .db1 files are installed under the .db names, one in the install folder and one in
  // the data folder. A failed copy is a fatal failure, and the test body is then not run.
  void SetUp() override {
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\VnMon.db1").c_str(), folders_.InstallFile("VnMon.db").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\VnUser.db1").c_str(), folders_.DataFile("VnUser.db").c_str(), FALSE));
  }

  // GoogleTest builds a new fixture for each test, so a test may delete a database without
  // affecting the others.
  kov_test::ProductFolders folders_;
  kov_test::TempDir temp_;
};

TEST_F(PolicyToolTest, SummaryOfTheShippedDatabases) {
  const ToolRun run = RunTool(temp_, "--summary");
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_EQ(1, run.CountStartingWith("VnMon.db version "));
  EXPECT_EQ(1, run.CountStartingWith("VnUser.db version "));
  EXPECT_GE(run.CountStartingWith("process filter of driver "), 2) << "more than one driver";
  EXPECT_EQ(5, run.CountStartingWith("rules at level ")) << "levels 0 to 4";
  EXPECT_EQ(1, run.CountStartingWith("left tree: "));
  EXPECT_EQ(1, run.CountStartingWith("right tree at level 4: "));
  EXPECT_EQ(1, run.CountStartingWith("action records: "));
  EXPECT_EQ(1, run.CountStartingWith("control list: "));
  EXPECT_EQ(1, run.CountStartingWith("mail ports: "));
  EXPECT_EQ(1, run.CountStartingWith("white list: "));
}

// One record a line, each section with its own prefix.
TEST_F(PolicyToolTest, RecordsOneALine) {
  struct Case {
    const char* arguments;
    const char* prefix;
  };
  const Case cases[] = {
      {"filter", "filter driver="}, {"rules --level 2", "file level=2 class="}, {"rules --level 2", "api level=2 "},
      {"trees", "tree left "},      {"trees --tree-level 1", "tree right(level 1) "}, {"actions", "action desc="},
      {"ports", "mail-port port="},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(temp_, c.arguments);
    EXPECT_EQ(0u, run.exit_code) << c.arguments;
    EXPECT_GT(run.CountStartingWith(c.prefix), 0) << c.arguments << ": no line starts with " << c.prefix;
    EXPECT_EQ(1, run.CountStartingWith("VnMon.db version ") + run.CountStartingWith("VnUser.db version "))
        << c.arguments << ": only the database that the section needs is opened";
  }
}

TEST_F(PolicyToolTest, MissingDatabaseIsReportedNotCreated) {
  ASSERT_TRUE(DeleteFileA(folders_.DataFile("VnUser.db").c_str()));
  const ToolRun run = RunTool(temp_, "ports");
  EXPECT_EQ(1u, run.exit_code);
  EXPECT_TRUE(run.Has("cannot open the user rule database"));
  EXPECT_FALSE(kov_test::FileExists(folders_.DataFile("VnUser.db")));
}

TEST_F(PolicyToolTest, BadCommandLine) {
  // In order: a level one past the highest (4), an option without its value, an unknown section
  // name and a level that is not a number. Code 2 sets these apart from the 1 of a database that
  // cannot be opened.
  for (const char* arguments : {"--level 5", "--level", "nothing", "--tree-level x"}) {
    const ToolRun run = RunTool(temp_, arguments);
    EXPECT_EQ(2u, run.exit_code) << arguments;
    EXPECT_TRUE(run.Has("usage: KovPolicyTool")) << arguments;
  }
}

}  // namespace
