// KovScan.exe against the clamd of the test fixture: exit code, printed
// results and the files afterwards for each switch, and the records it leaves
// for VnLogView.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/virus_names.h"
#include "kov_test/temp_dir.h"
#include "program_run.h"
#include "scan_samples.h"

namespace {

// Stands for the content of a file that is not there, so one string comparison checks both what a
// file holds and whether it was deleted.
const std::string kMissing = "<missing>";

// Binary mode keeps the bytes exact, with no newline translation. The ASSERT returns from this
// helper only: the calling test is marked as failed but goes on.
void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file) << path;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// Looks for the file first, so that a deleted sample compares as kMissing and never reaches
// ReadFileText.
std::string BytesOf(const std::string& path) {
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return kMissing;
  return kov_test::ReadFileText(path);
}

class KovScanTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no scan runs without a clamd
  // port. The configuration is replaced by a default-constructed tree before each test.
  void SetUp() override {
    port_ = kov_test::FixtureClamdPort();
    ASSERT_NE(0, port_) << "no clamd from the test fixture (scripts/clamd.sh)";
    UsePort(port_);
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), kov::ConfigTree()));
  }
  // KovScan.exe runs as a process of its own, so new settings must be written before RunProgram
  // starts it.
  void UsePort(int port) {
    kov_test::WriteEngineSettings(product_.DataDir(), port, product_.DataFile("Quarantine"),
                                  product_.DataFile("debug.log"));
  }

  // googletest builds a new fixture object for each test, so these members start afresh every
  // time.
  kov_test::ProductFolders product_;
  kov_test::TempDir temp_;
  int port_ = 0;
};

// The big sample carries EICAR behind 2 MiB of filler, twice the stream limit. Its expected 0
// viruses and unchanged bytes show that /action=delete leaves an object alone when it could not be
// scanned.
TEST_F(KovScanTest, ExitCodeResultsAndFilesPerSwitch) {
  const std::string eicar = kov_test::EicarBytes();
  // Cleaning has to cut out just the part between the two given ends: "head|" and "|tail" must
  // remain as "head||tail".
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  // The fixture's clamd takes streams of 1 MiB at most.
  const std::string big = std::string(2 * 1024 * 1024, 'b') + eicar;
  const struct {
    const char* name;
    const char* file;  // sample file name ("" for none)
    std::string bytes;
    const char* switches;
    // 1 means a virus was found, even if it was then deleted or cleaned; 2 covers an object that
    // was not scanned and a missing path.
    long exit_code;
    // Texts looked up one by one in the output; their order there is not checked.
    std::vector<std::string> printed;
    std::string bytes_after;  // kMissing: the file is gone
  } cases[] = {
      {"clean file",
       "clean.txt",
       "nothing here",
       "",
       0,
       {"clean.txt: OK", "1 files: 0 viruses"},
       "nothing here"},
      {"EICAR, default ignore",
       "eicar.com",
       eicar,
       "",
       1,
       {"eicar.com: Kov.Test.Eicar FOUND", "eicar.com: ignored", "1 viruses found, 0 removed"},
       eicar},
      {"EICAR, delete",
       "eicar.com",
       eicar,
       "/action=delete",
       1,
       {"eicar.com: deleted", "1 removed"},
       kMissing},
      {"EICAR, clean fails then delete",
       "eicar.com",
       eicar,
       "/action=clean /killfail=delete",
       1,
       {"eicar.com: cannot be cleaned", "eicar.com: deleted"},
       kMissing},
      {"EICAR, clean fails then ignore",
       "eicar.com",
       eicar,
       "/action=clean",
       1,
       {"eicar.com: cannot be cleaned", "0 removed"},
       eicar},
      {"cleanable family, clean",
       "sample.exe",
       cleanable,
       "/action=clean",
       1,
       {"sample.exe: Kov.Test.Cleanable FOUND", "sample.exe: cleaned", "1 removed"},
       "head||tail"},
      {"EICAR in a zip, clean",
       "pack.zip",
       kov_test::StoredZip("in/eicar.com", eicar),
       "/action=clean",
       1,
       {"pack.zip>>in/eicar.com: Kov.Test.Eicar FOUND", "inside an archive"},
       kov_test::StoredZip("in/eicar.com", eicar)},
      {"larger than the engine's stream limit, delete",
       "big.bin",
       big,
       "/action=delete",
       2,
       {"big.bin: could not be scanned (too large for the engine)",
        "0 viruses found, 0 removed, 1 not scanned"},
       big},
      {"no path", "", "", "/action=delete", 2, {"no path to scan"}, ""},
  };
  for (const auto& c : cases) {
    // A folder per case, because several cases use the same sample name and some expect the file
    // to be gone.
    kov_test::TempDir folder;
    std::string path = folder.File(c.file);
    std::string arguments = c.switches;
    // Without a sample name the scanner gets the switches alone, which is the "no path" case;
    // there is then no file to write or to compare afterwards.
    if (*c.file) {
      WriteBytes(path, c.bytes);
      // Quoted so that a folder name with spaces stays one argument.
      arguments += " \"" + path + "\"";
    }
    kov_test::ProgramRun run = kov_test::RunProgram(temp_, "KovScan.exe", arguments);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.name << "\n" << run.output;
    for (const std::string& text : c.printed)
      EXPECT_TRUE(run.Has(text)) << c.name << ": " << text << "\n" << run.output;
    if (*c.file) {
      EXPECT_EQ(c.bytes_after, BytesOf(path)) << c.name;
    }
  }
}

// The folder holds one object that gives exit code 2 and one that gives 1. The result must be 2,
// while the virus is still deleted and counted.
TEST_F(KovScanTest, AnObjectNotScannedWinsOverAVirusFound) {
  kov_test::TempDir folder;
  const std::string big = std::string(2 * 1024 * 1024, 'b');
  WriteBytes(folder.File("big.bin"), big);
  WriteBytes(folder.File("eicar.com"), kov_test::EicarBytes());
  kov_test::ProgramRun run =
      kov_test::RunProgram(temp_, "KovScan.exe", "/action=delete \"" + folder.Path() + "\"");
  EXPECT_EQ(2, run.exit_code) << run.output;
  EXPECT_TRUE(run.Has("big.bin: could not be scanned (too large for the engine)")) << run.output;
  EXPECT_TRUE(run.Has("eicar.com: deleted")) << run.output;
  // The file count includes the object that was not scanned: big.bin and eicar.com make 2.
  EXPECT_TRUE(run.Has("2 files: 1 viruses found, 1 removed, 1 not scanned")) << run.output;
  EXPECT_EQ(big, BytesOf(folder.File("big.bin")));
  EXPECT_EQ(kMissing, BytesOf(folder.File("eicar.com")));
}

// The same id is looked up before and after the scan. The second lookup must find a name that
// another process recorded, so the earlier "UnKnown" answer must not stick in this one.
TEST_F(KovScanTest, NamesTheEngineFoundComeBackThroughVnCommonInAnotherProcess) {
  const uint32_t id = kov::VirusIdFromName("Kov.Test.Eicar");
  EXPECT_EQ("UnKnown", kov::VirusNames().Name(id)) << "a new data folder knows no names";
  WriteBytes(temp_.File("eicar.com"), kov_test::EicarBytes());
  kov_test::ProgramRun run =
      kov_test::RunProgram(temp_, "KovScan.exe", "\"" + temp_.File("eicar.com") + "\"");
  ASSERT_EQ(1, run.exit_code) << run.output;
  EXPECT_EQ("Kov.Test.Eicar", kov::VirusNames().Name(id));
}

// Replaces the working port written by SetUp. Exit code 2 has other causes too, so the printed
// text is checked as well.
TEST_F(KovScanTest, EngineDownIsExitCodeTwoAndNothingChanges) {
  UsePort(1);  // nothing listens there
  const std::string path = temp_.File("eicar.com");
  WriteBytes(path, kov_test::EicarBytes());
  kov_test::ProgramRun run = kov_test::RunProgram(temp_, "KovScan.exe", "/action=delete \"" + path + "\"");
  EXPECT_EQ(2, run.exit_code) << run.output;
  EXPECT_TRUE(run.Has("scan engine did not start")) << run.output;
  EXPECT_EQ(kov_test::EicarBytes(), BytesOf(path));
}

TEST_F(KovScanTest, RecordsOfAScanArePrintedByTheLogViewer) {
  kov_test::TempDir folder;
  WriteBytes(folder.File("clean.txt"), "clean");
  WriteBytes(folder.File("eicar.com"), kov_test::EicarBytes());
  kov_test::ProgramRun scan =
      kov_test::RunProgram(temp_, "KovScan.exe", "/action=delete \"" + folder.Path() + "\"");
  ASSERT_EQ(1, scan.exit_code) << scan.output;
  kov_test::ProgramRun view = kov_test::RunProgram(temp_, "VnLogView.exe", "");
  EXPECT_EQ(0, view.exit_code) << view.output;
  // The run of spaces is part of the expected text, so a change to the viewer's column widths
  // fails here.
  EXPECT_TRUE(view.Has("KovScan deleted           Kov.Test.Eicar")) << view.output;
  EXPECT_TRUE(view.Has("eicar.com")) << view.output;
  EXPECT_TRUE(view.Has("KovScan summary: 1 viruses, 1 removed, 2 objects")) << view.output;
}

}  // namespace
