// The scan middle layer over Debian's clamav-testfiles: the engine's own
// harmless test file inside archives, mailboxes, documents, installers and
// packed programs, scanned with "clean, then delete" as a user would set it.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "scan_middle_fixture.h"

namespace kov {
namespace {

using kov_test::FileExists;
using kov_test::ReadFileText;

class ClamavTestFilesTest : public ScanMiddleLayerTest {
 protected:
  int EnginePort() override { return kov_test::TestFilesClamdPort(); }
};

// The files that hold other files (archives, mailboxes): never changed by a
// scan, whatever the answer. Everything else is one document or program.
const std::set<std::string> kContainers = {
    "clam.7z",
    "clam.arj",
    "clam.bin-be.cpio",
    "clam.bin-le.cpio",
    "clam.newc.cpio",
    "clam.odc.cpio",
    "clam.cab",
    "clam.zip",
    "clam.bz2.zip",
    "clam.d64.zip",
    "clam.impl.zip",
    "clam.tar.gz",
    "clam_cache_emax.tgz",
    "clam.exe.bz2",  // bzip2: what it packs cannot be looked into, so it is taken for a packed tar
    "clam.exe.mbox.base64",
    "clam.exe.mbox.uu",
};

TEST_F(ClamavTestFilesTest, VerdictsMatchTheEnginesClientAndOnlySingleFilesAreRemoved) {
  const std::string folder = kov_test::ClamavTestFilesFolder();
  if (!FileExists(folder + "\\clam.exe"))
    GTEST_SKIP() << "Debian's clamav-testfiles is not installed (" << folder
                 << " is absent; scripts/setup.sh installs it)";
  const std::map<std::string, std::string> expected = kov_test::ClamdscanVerdicts();
  ASSERT_FALSE(expected.empty()) << "clamdscan --stream said nothing of " << folder
                                 << " (see suite/vnappmgr/tests/clamav_testfiles.sh)";

  // Each file copied under one name that says nothing of its format, each in
  // a folder of its own.
  struct Sample {
    std::string name, path, bytes;
  };
  std::vector<Sample> samples;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string dir = files_.File(std::to_string(samples.size()));
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    Sample sample{found.cFileName, dir + "\\sample", ReadFileText(folder + "\\" + found.cFileName)};
    ASSERT_TRUE(CopyFileA((folder + "\\" + sample.name).c_str(), sample.path.c_str(), TRUE));
    samples.push_back(sample);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  ASSERT_EQ(expected.size(), samples.size()) << "clamdscan answered for every file";

  RecordingCallback callback;
  callback.virus_answer = kReactClean;
  callback.clean_failed_answer = kReactDelete;
  std::vector<std::wstring> paths;
  for (const Sample& sample : samples) paths.push_back(ToWide(sample.path));
  ASSERT_EQ(1, Scan(paths, &callback));

  std::map<std::wstring, QuarantineEntry> quarantined;
  for (const QuarantineEntry& entry : QuarantineStore(quarantine_).List())
    quarantined[entry.original_path] = entry;
  size_t detected = 0, containers = 0;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    ASSERT_EQ(1u, expected.count(sample.name)) << "no clamdscan verdict";
    const std::string& verdict = expected.at(sample.name);
    std::vector<Call> calls;  // those of this file (and of its members)
    for (const Call& call : callback.calls)
      if (call.object == sample.path ||
          call.object.compare(0, sample.path.size() + 2, sample.path + ">>") == 0)
        calls.push_back(call);
    bool is_container = kContainers.count(sample.name) != 0;
    bool in_quarantine = quarantined.count(ToWide(sample.path)) != 0;
    if (verdict == "OK") {
      EXPECT_EQ("S0 ", Sequence(calls)) << "clean for clamdscan, clean here";
      EXPECT_EQ(sample.bytes, ReadFileText(sample.path));
      continue;
    }
    const std::string found_suffix = " FOUND";
    ASSERT_TRUE(verdict.size() > found_suffix.size() &&
                verdict.compare(verdict.size() - found_suffix.size(), found_suffix.size(), found_suffix) == 0)
        << "clamdscan could not scan it (" << verdict << "): the layer must say so";
    const std::string virus = verdict.substr(0, verdict.size() - found_suffix.size());
    ASSERT_GE(calls.size(), 2u) << Sequence(calls);
    EXPECT_EQ('V', calls[1].op);
    EXPECT_EQ(VirusIdFromName(virus), calls[1].virus_id) << "the name clamdscan gave";
    ++detected;
    if (is_container) {
      ++containers;
      EXPECT_EQ("S0 V1 R15 ", Sequence(calls)) << "a virus inside a container";
      EXPECT_EQ(sample.bytes, ReadFileText(sample.path)) << "a container is never changed";
      EXPECT_FALSE(in_quarantine);
    } else {
      // Nothing cleans this family: the clean fails, then the file is deleted,
      // its copy kept in the quarantine first.
      EXPECT_EQ("S0 V1 R4 R5 ", Sequence(calls));
      EXPECT_FALSE(FileExists(sample.path));
      ASSERT_TRUE(in_quarantine);
      std::wstring restored = ToWide(sample.path + ".restored");
      ASSERT_TRUE(QuarantineStore(quarantine_).Restore(quarantined[ToWide(sample.path)].id, restored, false));
      EXPECT_EQ(sample.bytes, ReadFileText(FromWide(restored))) << "the copy holds the original bytes";
    }
  }
  EXPECT_EQ(expected.size(), detected) << "every file holds the engine's test file";
  EXPECT_EQ(kContainers.size(), containers);
}

}  // namespace
}  // namespace kov
