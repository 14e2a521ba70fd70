// The scan middle layer through VNAPPMGR.DLL, as the scanning modules use it,
// against a real clamd (started by the test fixture) and real files.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2.h first
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "config_store.h"
#include "kov/quarantine_store.h"
#include "kov/scan_session.h"
#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_middle_fixture.h"
#include "scan_samples.h"

namespace kov {
namespace {

using kov_test::CleanableBytes;
using kov_test::EicarBytes;
using kov_test::FileExists;
using kov_test::ReadFileText;
using kov_test::WriteFileText;

// Engine failures in a row after which a scan stops asking the engine.
constexpr int kEngineFailuresInARow = 3;

// What the disk must show after a scan: the same bytes, no file, or the bytes with the virus cut
// out. The switch in ReactionsAndOutcomes picks its check by this value.
enum class After { kUnchanged, kGone, kCleaned };

// Each row writes one file, scans it with the two answers given and compares the events, the disk
// and the quarantine. The sequence text joins the callback's letter and the result kind: "S0 V1 R4
// R5 " is a file begun, a virus found, a clean that failed and a delete that worked. In the same
// way R2 stands for left alone, R3 for cleaned, R15 for a virus inside a container and R16 for
// giving up.
TEST_F(ScanMiddleLayerTest, ReactionsAndOutcomes) {
  const std::string kCleaned = "MZ head of the program|tail of the program";
  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    int virus_answer, clean_failed_answer;
    const char* sequence;
    After after;
    // Copies added by this row alone. A failed clean that is then ignored still counts 1, because
    // the copy is made before the clean is tried.
    size_t quarantined;
    const char* virus;        // engine name expected in the virus id, or null
    const char* object_tail;  // expected end of the virus event's object text
  } cases[] = {
      {"clean file", "just text", "plain.txt", kReactClean, kReactDelete, "S0 ", After::kUnchanged, 0,
       nullptr, ""},
      {"EICAR, clean fails, then delete", EicarBytes(), "eicar.com", kReactClean, kReactDelete,
       "S0 V1 R4 R5 ", After::kGone, 1, "Kov.Test.Eicar", "eicar.com"},
      {"EICAR, clean fails, then ignore", EicarBytes(), "eicar.com", kReactClean, kReactIgnore,
       "S0 V1 R4 R2 ", After::kUnchanged, 1, "Kov.Test.Eicar", "eicar.com"},
      {"EICAR, delete", EicarBytes(), "eicar.com", kReactDelete, 0, "S0 V1 R5 ", After::kGone, 1,
       "Kov.Test.Eicar", "eicar.com"},
      {"cleanable family, clean", CleanableBytes("MZ head of the program|", "tail of the program"),
       "prog.exe", kReactClean, kReactDelete, "S0 V1 R3 ", After::kCleaned, 1, "Kov.Test.Cleanable",
       "prog.exe"},
      {"EICAR, ignore", EicarBytes(), "eicar.com", kReactIgnore, 0, "S0 V1 R2 ", After::kUnchanged, 0,
       "Kov.Test.Eicar", "eicar.com"},
      {"EICAR, give up", EicarBytes(), "eicar.com", kReactGiveUp, 0, "S0 V1 R16 ", After::kUnchanged, 0,
       "Kov.Test.Eicar", "eicar.com"},
      {"EICAR, no decision", EicarBytes(), "eicar.com", kReactNone, 0, "S0 V1 R2 ", After::kUnchanged, 0,
       "Kov.Test.Eicar", "eicar.com"},
      {"EICAR inside a zip, clean", kov_test::StoredZip("docs/eicar.com", EicarBytes()), "pack.zip",
       kReactClean, 0, "S0 V1 R15 ", After::kUnchanged, 0, "Kov.Test.Eicar", "pack.zip>>docs/eicar.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kov_test::TempDir dir;
    std::string path = dir.File(c.file);
    ASSERT_TRUE(WriteFileText(path, c.bytes));
    // The rows share one quarantine, so a row is judged by the difference and not by the total.
    size_t quarantined_before = QuarantineCount();
    RecordingCallback callback;
    callback.virus_answer = c.virus_answer;
    callback.clean_failed_answer = c.clean_failed_answer;
    ASSERT_EQ(1, Scan({ToWide(path)}, &callback));
    EXPECT_EQ(c.sequence, Sequence(callback.calls));
    for (const Call& call : callback.calls) {
      if (call.op == 'S') {
        EXPECT_EQ(path, call.object);
        continue;
      }
      // The row with a clean file has no virus name, so an event other than 'S' fails here before
      // the null pointer is used.
      ASSERT_NE(nullptr, c.virus);
      EXPECT_EQ(VirusIdFromName(c.virus), call.virus_id);
      std::string tail = c.object_tail;
      // Taking the smaller size keeps the start from wrapping below zero when the object is
      // shorter than the tail; the comparison then simply fails. For the zip, the last 24
      // characters are "pack.zip>>docs/eicar.com", which leaves out the temporary folder in front.
      EXPECT_EQ(tail, call.object.substr(call.object.size() - std::min(call.object.size(), tail.size())));
    }
    EXPECT_EQ(c.quarantined, QuarantineCount() - quarantined_before);
    switch (c.after) {
      case After::kUnchanged:
        EXPECT_EQ(c.bytes, ReadFileText(path));
        break;
      case After::kGone:
        EXPECT_FALSE(FileExists(path));
        break;
      case After::kCleaned: {
        EXPECT_EQ(kCleaned, ReadFileText(path));
        RecordingCallback again;  // the same file scanned again: nothing found
        ASSERT_EQ(1, Scan({ToWide(path)}, &again));
        EXPECT_EQ("S0 ", Sequence(again.calls));
        break;
      }
    }
  }
  // The quarantined copies hold the original bytes and where they came from.
  std::vector<QuarantineEntry> entries = QuarantineStore(quarantine_).List();
  // Four rows add a copy, and the cleanable program is the last of them, so the checks below
  // expect it at the end of the list. A new row that quarantines something after it would change
  // what back() returns.
  ASSERT_FALSE(entries.empty());
  std::wstring restored = ToWide(files_.File("restored.bin"));
  ASSERT_TRUE(QuarantineStore(quarantine_).Restore(entries.back().id, restored, false));
  EXPECT_EQ(CleanableBytes("MZ head of the program|", "tail of the program"),
            ReadFileText(FromWide(restored)));
  EXPECT_EQ("Kov.Test.Cleanable", entries.back().virus);
}

TEST_F(ScanMiddleLayerTest, BackupFailureIsAskedAndRetried) {
  // The quarantine folder cannot be made while a file stands in its way.
  std::string blocker = files_.File("blocker");
  ASSERT_TRUE(WriteFileText(blocker, "a file, not a folder"));
  quarantine_ = blocker + "\\Quarantine";
  // SetUp wrote the settings with the usual folder, so they are written again before the scan
  // opens its session. The member quarantine_ changes along with them because QuarantineCount
  // reads the folder from there.
  kov_test::WriteEngineSettings(product_.DataDir(), port_, quarantine_, log_file_);
  std::string path = files_.File("eicar.com");
  ASSERT_TRUE(WriteFileText(path, EicarBytes()));
  RecordingCallback callback;
  callback.virus_answer = kReactDelete;
  int asked = 0;
  callback.backup_answer = [&] {
    ++asked;
    DeleteFileA(blocker.c_str());  // the user makes room, then retries
    // Retry makes the layer try the copy once more. With the blocker gone it succeeds, so the
    // sequence holds one B19 and the question is asked once.
    return kReactRetry;
  };
  ASSERT_EQ(1, Scan({ToWide(path)}, &callback));
  EXPECT_EQ("S0 V1 B19 R5 ", Sequence(callback.calls));
  EXPECT_EQ(1, asked);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(1u, QuarantineCount());

  // Answered with ignore, the file stays as it is.
  ASSERT_TRUE(WriteFileText(path, EicarBytes()));
  // The first blocker was deleted and its place is now taken by the quarantine folder, so a second
  // file is needed to make the copy fail again.
  ASSERT_TRUE(WriteFileText(files_.File("blocker2"), "x"));
  quarantine_ = files_.File("blocker2") + "\\Quarantine";
  kov_test::WriteEngineSettings(product_.DataDir(), port_, quarantine_, log_file_);
  RecordingCallback ignoring;
  ignoring.virus_answer = kReactClean;
  ASSERT_EQ(1, Scan({ToWide(path)}, &ignoring));
  // There is no R4 here: the default backup answer, ignore, ends the matter before the clean is
  // tried.
  EXPECT_EQ("S0 V1 B19 R2 ", Sequence(ignoring.calls));
  EXPECT_EQ(EicarBytes(), ReadFileText(path));
}

// Puts the test virus behind the opening bytes of many container formats and asks for a clean,
// then for a delete. Either way the answer must be R15 with the file unchanged and no copy made,
// since changing the container could cost the user everything else in it. The neutral file name
// forces the layer to tell the format from the content.
TEST_F(ScanMiddleLayerTest, ContainersOfManyFilesAreNeverChanged) {
  const std::string eicar = EicarBytes();
  const std::string tar = kov_test::TarArchive("mail/eicar.com", eicar);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"tar", tar},
      {"gzip of a tar", kov_test::Gzip(tar)},
      {"cpio",
       "070707000000000000000000000000000000000000000000000000000000001500000000104eicar.com\0" + eicar},
      {"7z", std::string("7z\xBC\xAF\x27\x1C\0\4", 8) + std::string(24, '\0') + eicar},
      {"rar", std::string("Rar!\x1A\x07\0", 7) + eicar},
      {"cab", std::string("MSCF\0\0\0\0", 8) + std::string(28, '\0') + eicar},
      {"arj", std::string("\x60\xEA\x28\0", 4) + std::string(40, '\0') + eicar},
      {"mailbox (mbox)",
       "From someone@example.com Mon Jan  1 00:00:00 2024\nFrom: someone@example.com\nSubject: one of "
       "years of mail\n\n" +
           eicar + "\n\nFrom other@example.com Tue Jan  2 00:00:00 2024\nFrom: other@example.com\n\nhello\n"},
      {"zip whose member cannot be unpacked (encrypted flag)",
       [&] {
         std::string zip = kov_test::StoredZip("eicar.com", eicar);
         // A zip keeps its flags twice, at byte 6 of the local header and byte 8 of the central
         // one, and bit 0 means encrypted. Both are set so that the two headers agree. The
         // member's bytes are still stored plainly, so the engine can find the signature although
         // the member cannot be unpacked.
         zip[6] = 1;                       // local header: encrypted
         zip[zip.find("PK\1\2") + 8] = 1;  // central header: encrypted
         return zip;
       }()},
  };
  for (int answer : {kReactClean, kReactDelete}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (answer == kReactClean ? ", clean" : ", delete"));
      kov_test::TempDir dir;
      std::string path = dir.File("container.bin");  // the name says nothing
      ASSERT_TRUE(WriteFileText(path, c.bytes));
      RecordingCallback callback;
      callback.virus_answer = answer;
      callback.clean_failed_answer = kReactDelete;
      size_t quarantined = QuarantineCount();
      ASSERT_EQ(1, Scan({ToWide(path)}, &callback));
      EXPECT_EQ("S0 V1 R15 ", Sequence(callback.calls));
      EXPECT_EQ(c.bytes, ReadFileText(path)) << "never changed";
      EXPECT_EQ(quarantined, QuarantineCount());
    }
  }
}

// Answering a failed backup with clean means going on without a copy, and that consent covers the
// clean alone. When the clean fails and the user chooses delete, there is still no copy, so the
// question comes again. In the last row the second answer is retry: the blocker goes away, the
// copy is made and the delete follows, which gives B19, R4, B19, R5 and one copy in the
// quarantine.
TEST_F(ScanMiddleLayerTest, ADeleteAfterAFailedBackupAndAFailedCleanAsksAboutTheCopyAgain) {
  const std::string eicar = EicarBytes();  // a family that cannot be cleaned
  struct Case {
    const char* name;
    std::vector<int> backup_answers;  // in the order of the questions
    const char* sequence;
    bool gone;
    size_t quarantined;
  } cases[] = {
      {"clean without a copy, then ignore", {kReactClean, kReactIgnore}, "S0 V1 B19 R4 B19 R2 ", false, 0},
      {"clean without a copy, then delete without one",
       {kReactClean, kReactDelete},
       "S0 V1 B19 R4 B19 R5 ",
       true,
       0},
      {"clean without a copy, then retry with room made",
       {kReactClean, kReactRetry},
       "S0 V1 B19 R4 B19 R5 ",
       true,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kov_test::TempDir dir;
    std::string blocker = dir.File("blocker");
    ASSERT_TRUE(WriteFileText(blocker, "a file, not a folder"));
    quarantine_ = blocker + "\\Quarantine";
    kov_test::WriteEngineSettings(product_.DataDir(), port_, quarantine_, log_file_);
    std::string path = dir.File("eicar.com");
    ASSERT_TRUE(WriteFileText(path, eicar));
    RecordingCallback callback;
    callback.virus_answer = kReactClean;
    callback.clean_failed_answer = kReactDelete;
    size_t asked = 0;
    callback.backup_answer = [&] {
      // Takes the answers in order and repeats the last one if the layer asks more often than
      // planned. With two answers the indexes are 0, 1, 1 and so on, so an extra question shows up
      // in the sequence and not as a read past the end.
      int answer = c.backup_answers[std::min(asked++, c.backup_answers.size() - 1)];
      if (answer == kReactRetry) DeleteFileA(blocker.c_str());
      return answer;
    };
    ASSERT_EQ(1, Scan({ToWide(path)}, &callback));
    EXPECT_EQ(c.sequence, Sequence(callback.calls));
    EXPECT_EQ(c.gone ? "" : eicar, ReadFileText(path));
    // Reading a deleted file is expected to give an empty text, and so would a file cut to
    // nothing; this check tells the two apart.
    EXPECT_EQ(c.gone, !FileExists(path));
    // The quarantine lies in this row's own folder, so its total is the row's count and no earlier
    // number has to be subtracted.
    EXPECT_EQ(c.quarantined, QuarantineCount());
  }
}

// The host's allocation fails inside a callback: the exception stops at the
// middle layer's barrier, ScanTargets fails, nothing on disk changed.
class FailingAllocationCallback : public RecordingCallback {
 public:
  int __stdcall OnVirusFound(VNScanEvent*) override { throw std::bad_alloc(); }
};

TEST_F(ScanMiddleLayerTest, AnExceptionStopsAtTheBarrier) {
  std::string path = files_.File("eicar.com");
  ASSERT_TRUE(WriteFileText(path, EicarBytes()));
  FailingAllocationCallback callback;
  callback.virus_answer = kReactDelete;
  EXPECT_EQ(0, Scan({ToWide(path)}, &callback));
  EXPECT_EQ(EicarBytes(), ReadFileText(path));
  // Scan also returns 0 when the session does not open or the start is refused. The log line
  // proves that ScanTargets was reached and was what failed.
  EXPECT_NE(std::string::npos, ReadFileText(log_file_).find("ScanTargets: stopped by an"))
      << ReadFileText(log_file_);
  RecordingCallback again;  // the layer still works afterwards
  again.virus_answer = kReactDelete;
  EXPECT_EQ(1, Scan({ToWide(path)}, &again));
  EXPECT_EQ("S0 V1 R5 ", Sequence(again.calls));
}

TEST_F(ScanMiddleLayerTest, DeleteFailsForAFileHeldOpenAndAnsiTargetsWork) {
  std::string path = files_.File("held.com");
  ASSERT_TRUE(WriteFileText(path, EicarBytes()));
  // Sharing for reading alone lets the layer read the file, while a delete is refused because
  // FILE_SHARE_DELETE is absent. The handle must stay open until the scan is finished, or the
  // delete would succeed and R6 would become R5.
  HANDLE holder =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  RecordingCallback callback;
  callback.virus_answer = kReactDelete;
  ScanSession session;
  std::string why;
  // The session is driven by hand because the fixture's Scan hands over UTF-16 targets. The order
  // is the same: open, start, set the callback, scan, finish.
  IVNScanMiddle* middle = session.Open(nullptr, product_.DataFile("VnConfig.cfg"), 0x400E, &why);
  ASSERT_NE(nullptr, middle) << why;
  ASSERT_EQ(1, middle->ScanStart(0, kVirusLibraryTag, 0));
  ASSERT_EQ(1, middle->SetScanCallback(&callback));
  // The second field is 0 for ANSI text, where the fixture passes 1 for UTF-16. The size is in
  // bytes and includes the ending zero, so here it is the length plus one, without the factor of
  // sizeof(wchar_t).
  VNScanTarget target = {1, 0, static_cast<uint32_t>(path.size() + 1),
                         path.c_str()};  // ANSI, as Notes passes
  EXPECT_EQ(1, middle->ScanTargets(&target, 1));
  middle->ScanFinish();
  CloseHandle(holder);
  EXPECT_EQ("S0 V1 R6 ", Sequence(callback.calls));
  EXPECT_EQ(path, callback.calls[0].object);
  EXPECT_EQ(EicarBytes(), ReadFileText(path));
  EXPECT_EQ(1u, QuarantineCount()) << "the copy was made before the delete was tried";
}

// Hands over one folder as the target and expects the layer to walk it with its subfolder: four
// files scanned, one virus found, and the clean neighbour of the deleted file still there.
TEST_F(ScanMiddleLayerTest, FolderWithSeveralFilesAndAChineseName) {
  std::wstring root = ToWide(files_.Path()) + L"\\tree";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
  // The name is spelled in UTF-16 units, so it does not depend on how the compiler reads this
  // source file.
  std::wstring chinese = root + L"\\sub\\\x75c5\x6bd2\x6837\x672c.com";  // 病毒样本.com
  // Creates the file through the wide API, so the name reaches the disk without passing through a
  // narrow string. The handle shares nothing and is therefore closed before the scan has to open
  // the file.
  auto write = [](const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE &&
              WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok;
  };
  ASSERT_TRUE(write(root + L"\\a.txt", "alpha"));
  ASSERT_TRUE(write(root + L"\\b.txt", "beta"));
  ASSERT_TRUE(write(root + L"\\sub\\c.txt", "gamma"));
  ASSERT_TRUE(write(chinese, EicarBytes()));
  RecordingCallback callback;
  callback.virus_answer = kReactDelete;
  ASSERT_EQ(1, Scan({root}, &callback));
  size_t files = 0, viruses = 0;
  for (const Call& call : callback.calls) {
    // Events are counted by kind and not compared as one sequence, so the test does not depend on
    // the order in which the folder is walked.
    files += call.op == 'S';
    viruses += call.op == 'V';
  }
  EXPECT_EQ(4u, files) << Sequence(callback.calls);
  EXPECT_EQ(1u, viruses);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(chinese.c_str()))
      << "the Chinese-named file is deleted";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root + L"\\sub\\c.txt").c_str()));
}

// A file goes to clamd in 64 KiB chunks, the command riding on the first and
// the end mark on the last: a signature on either side of a chunk's edge, an
// empty file and files of whole chunks reach the engine whole, and the
// answers come back in the order of the targets with one session or four.
TEST_F(ScanMiddleLayerTest, FilesOfEverySizeAroundAChunkReachTheEngineWhole) {
  // Sizes are built around this edge at 65536 bytes. In "signature across the first edge" the
  // signature starts at 65516, so its first 20 bytes travel in the first chunk and the rest in the
  // second; a lost or doubled byte there would hide it.
  const size_t kChunk = 64 * 1024;
  const std::string eicar = EicarBytes();
  auto filler = [](size_t size) { return std::string(size, 'f'); };
  struct Sample {
    const char* name;
    std::string bytes;
    bool virus;
  } samples[] = {
      {"empty", "", false},
      {"signature alone", eicar, true},
      {"signature ends the first chunk", filler(kChunk - eicar.size()) + eicar, true},
      {"signature across the first edge", filler(kChunk - 20) + eicar, true},
      {"signature opens the second chunk", filler(kChunk) + eicar, true},
      {"one whole chunk, clean", filler(kChunk), false},
      {"two whole chunks, clean", filler(2 * kChunk), false},
      {"signature ends the third chunk", filler(3 * kChunk - eicar.size()) + eicar, true},
      {"one byte over two chunks, clean", filler(2 * kChunk + 1), false},
  };
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < sizeof(samples) / sizeof(samples[0]); ++i) {
    std::string path = files_.File("sample" + std::to_string(i) + ".bin");
    ASSERT_TRUE(WriteFileText(path, samples[i].bytes));
    paths.push_back(ToWide(path));
  }
  // Read once before the loop, so each round appends its Connections line to the same settings and
  // the second round does not carry the line of the first.
  std::string ini = ReadFileText(product_.DataFile("KovEngine.ini"));
  for (int connections : {1, 4}) {
    SCOPED_TRACE("connections " + std::to_string(connections));
    ASSERT_TRUE(WriteFileText(product_.DataFile("KovEngine.ini"),
                              ini + "Connections=" + std::to_string(connections) + "\r\n"));
    RecordingCallback callback;
    ASSERT_EQ(1, Scan(paths, &callback));
    // Walks the recorded calls file by file. A clean file takes one call and an infected one
    // three: 'S', 'V' and the outcome. With four clean and five infected samples the walk must end
    // at 19, and the check after the loop catches calls left over.
    size_t at = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(samples[i].name);
      ASSERT_LT(at, callback.calls.size());
      EXPECT_EQ('S', callback.calls[at].op);
      EXPECT_EQ(FromWide(paths[i]), callback.calls[at].object) << "in the order of the targets";
      ++at;
      // The object is compared too, so that a virus reported for another file is not credited to
      // this one.
      bool virus = at < callback.calls.size() && callback.calls[at].op == 'V' &&
                   callback.calls[at].object == FromWide(paths[i]);
      EXPECT_EQ(samples[i].virus, virus) << Sequence(callback.calls);
      if (virus) at += 2;  // the virus and its outcome (ignored)
    }
    EXPECT_EQ(callback.calls.size(), at) << Sequence(callback.calls);
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_EQ(samples[i].bytes, ReadFileText(FromWide(paths[i]))) << samples[i].name;
  }
}

TEST_F(ScanMiddleLayerTest, EngineDownRefusesToStart) {
  // A port nobody listens on: bind one, then close it.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays 0, so the system picks a free one at bind, and getsockname reports which it
  // was. It comes back in network byte order, hence the ntohs below.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  WSACleanup();
  kov_test::WriteEngineSettings(product_.DataDir(), ntohs(address.sin_port), quarantine_, log_file_);
  RecordingCallback callback;
  // Scan leaves this value alone when the session does not open, so the 0 expected below proves
  // that ScanStart was reached and refused.
  int started = -1;
  EXPECT_EQ(0, Scan({ToWide(files_.File("x"))}, &callback, &started));
  EXPECT_EQ(0, started);
  EXPECT_TRUE(callback.calls.empty());
  EXPECT_NE(std::string::npos, ReadFileText(log_file_).find("is not reachable")) << ReadFileText(log_file_);
}

// A clamd stand-in that answers PING and then misbehaves with every stream
// in one way, and counts the streams it was sent.
class FakeEngine {
 public:
  enum Behaviour {
    kClosesMidStream,  // closes after the first bytes of a stream
    kNeverAnswers,     // takes the whole stream and keeps the connection silent
    kAnswersGarbage,   // takes the whole stream and answers nonsense
    kClosesMidReply,   // takes the whole stream and closes in the middle of "stream: OK"
    kScripted,         // takes the whole stream and answers script(number of the stream)
    kConnectHangs,     // answers PING, then accepts no one: its queue of connections is full, so a
                       // new connect is never answered (the system drops its SYN)
  };

  explicit FakeEngine(Behaviour behaviour, std::function<std::string(int stream)> script = nullptr)
      : behaviour_(behaviour), script_(std::move(script)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Listening starts before the constructor returns, so a client can connect to Port() at once
    // even if the thread has not reached accept yet. The hanging case asks for a queue of 1, so
    // that a few connects are enough to fill it.
    listen(listener_, behaviour_ == kConnectHangs ? 1 : 16);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters. Closing the listener makes a waiting accept fail, which ends Serve; after
  // the join no other thread touches silent_, so its sockets can be closed without a lock.
  ~FakeEngine() {
    closesocket(listener_);
    thread_.join();
    for (SOCKET peer : silent_) closesocket(peer);
    WSACleanup();
  }
  int Port() const { return port_; }
  int Streams() const { return streams_; }
  // kConnectHangs: a connect to the engine was seen to go unanswered.
  bool QueueFull() const { return queue_full_; }
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

 private:
  // Serves one connection at a time on the engine's own thread. A PING is answered and does not
  // count as a stream; another request is numbered and then treated as the behaviour says. The
  // loop ends when the listener is closed or, for kConnectHangs, after the first PING.
  void Serve() {
    for (;;) {
      SOCKET peer = accept(listener_, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      int got = recv(peer, buffer, sizeof(buffer), 0);
      if (got > 0) request.assign(buffer, got);
      // The length of 6 is given so that the zero ending the command is compared as well.
      if (request.compare(0, 6, std::string("zPING\0", 6)) == 0) {
        // The queue is filled before PONG goes out. The client takes the engine for alive once it
        // has the answer, so its next connect is sure to meet a full queue.
        if (behaviour_ == kConnectHangs) FillQueue();
        send(peer, "PONG\0", 5, 0);
        closesocket(peer);
        if (behaviour_ == kConnectHangs) return;  // accepts no one from now on
        continue;
      }
      // Streams are numbered from 0 and counted even when the connection is dropped right
      // afterwards, so Streams() says how often the engine was asked.
      int number = streams_++;
      if (behaviour_ == kClosesMidStream) {
        closesocket(peer);
        continue;
      }
      // The stream ends with a chunk of length 0.
      while (request.size() < 14 || request.compare(request.size() - 4, 4, std::string(4, '\0')) != 0) {
        // Fourteen bytes are the shortest whole request, that of an empty file: 10 for "zINSTREAM"
        // with its zero and 4 for a chunk length of 0. Testing the size first also keeps size() -
        // 4 from wrapping when fewer than four bytes have arrived.
        got = recv(peer, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, got);
      }
      if (behaviour_ == kNeverAnswers) {
        // Kept open until the engine is destroyed. Closing it would tell the client that the
        // connection ended, and the timeout would never be tested.
        silent_.push_back(peer);
        continue;
      }
      if (behaviour_ == kAnswersGarbage) send(peer, "\x01\x02 what?\0", 10, 0);
      // Sends the ten letters without the ending zero, so the text looks like a clean verdict but
      // the answer is incomplete.
      if (behaviour_ == kClosesMidReply) send(peer, "stream: OK", 10, 0);
      if (behaviour_ == kScripted) {
        std::string answer = script_(number);
        // One byte more than the text, so that the ending zero goes along; "stream: OK" takes 11
        // bytes.
        send(peer, answer.c_str(), static_cast<int>(answer.size() + 1), 0);
      }
      closesocket(peer);
    }
  }

  // Connects to the listener until a connect is not answered: the queue of
  // connections not accepted yet is then full.
  void FillQueue() {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port_));
    for (int i = 0; i < 16; ++i) {
      SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long non_blocking = 1;
      // A blocking connect would hang here itself once the queue is full. Non-blocking, it returns
      // at once, and select below waits for the result.
      ioctlsocket(filler, FIONBIO, &non_blocking);
      // The socket is kept whether or not it gets connected, since it has to hold its place in the
      // queue until the engine is destroyed.
      silent_.push_back(filler);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(filler, &writable);
      timeval wait = {0, 300 * 1000};
      // A result of 0 means that the connect was still unanswered after 300 ms. If none of the 16
      // attempts ends that way, queue_full_ stays false and the test that needs the hang reports
      // it through QueueFull().
      if (select(0, nullptr, &writable, nullptr, &wait) == 0) {
        queue_full_ = true;
        return;
      }
    }
  }

  Behaviour behaviour_;
  std::function<std::string(int)> script_;
  SOCKET listener_;
  int port_ = 0;
  std::atomic<int> streams_{0};
  std::atomic<bool> queue_full_{false};
  std::vector<SOCKET> silent_;
  std::thread thread_;
};

// Goes through the reasons why a file may get no verdict. The outcome must be R17 with virus id 0
// and the reason in the field, and the file must stay although the callback would answer a virus
// with delete. Calling such a file clean would hide a virus, and calling it infected would destroy
// data.
TEST_F(ScanMiddleLayerTest, ObjectsThatCannotBeScannedAreNeitherVirusNorClean) {
  std::string big = files_.File("big.bin");
  // The signature comes after 2097157 filler bytes, so a layer that took the cut-off stream for a
  // clean file would pass over a real detection.
  ASSERT_TRUE(WriteFileText(big, std::string(2 * 1024 * 1024 + 5, 'x') + EicarBytes()));
  std::string eicar = files_.File("eicar.com");
  ASSERT_TRUE(WriteFileText(eicar, EicarBytes()));
  std::string clean = files_.File("clean.txt");
  ASSERT_TRUE(WriteFileText(clean, "nothing to find here"));
  std::string locked = files_.File("locked.txt");
  ASSERT_TRUE(WriteFileText(locked, "held open by someone else"));
  std::string bomb = files_.File("bomb.zip");
  ASSERT_TRUE(WriteFileText(bomb, kov_test::ZipArchive({{"zeros.bin", std::string(4 << 20, '\0'), true}})));
  // A share mode of 0 keeps everyone else out, this test included. That is why the loop does not
  // read this file, and its content is checked after the handle is closed.
  HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  const int kNone = -1;
  struct Case {
    const char* name;
    std::string path;
    int engine;  // FakeEngine::Behaviour, or kNone for the real clamd
    uint16_t reason;
    const char* logged;
  } cases[] = {
      {"larger than clamd's stream limit", big, kNone, kNotScannedTooLarge, "too large"},
      {"deleted before it is read", files_.File("gone.txt"), kNone, kNotScannedUnreadable,
       "cannot open the file"},
      {"held open without sharing", locked, kNone, kNotScannedUnreadable, "cannot open the file"},
      {"zip packed more than 200 to 1", bomb, kNone, kNotScannedOverLimits, "not scanned"},
      {"engine closes the connection mid-stream", eicar, FakeEngine::kClosesMidStream, kNotScannedEngineError,
       "closed the connection"},
      {"engine never answers", eicar, FakeEngine::kNeverAnswers, kNotScannedTimeout, "did not answer within"},
      {"engine answers garbage", clean, FakeEngine::kAnswersGarbage, kNotScannedEngineError, "what?"},
      {"engine closes mid-reply", clean, FakeEngine::kClosesMidReply, kNotScannedEngineError,
       "in the middle of its answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = c.path == locked ? "" : ReadFileText(c.path);
    std::unique_ptr<FakeEngine> engine;
    if (c.engine != kNone) engine.reset(new FakeEngine(static_cast<FakeEngine::Behaviour>(c.engine)));
    // The last argument is the engine's timeout in milliseconds; a short one keeps the case that
    // never answers from holding up the run.
    kov_test::WriteEngineSettings(product_.DataDir(), engine ? engine->Port() : port_, quarantine_, log_file_,
                                  500);
    RecordingCallback callback;
    callback.virus_answer = kReactDelete;
    ASSERT_EQ(1, Scan({ToWide(c.path)}, &callback));
    // Stops the test on a mismatch, because the checks below index the second call.
    ASSERT_EQ("S0 R17 ", Sequence(callback.calls));
    EXPECT_EQ(0u, callback.calls[1].virus_id);
    EXPECT_EQ(c.reason, callback.calls[1].field);
    if (c.path != locked) {
      EXPECT_EQ(before, ReadFileText(c.path)) << "nothing lost";
    }
    EXPECT_NE(std::string::npos, ReadFileText(log_file_).find(c.logged)) << ReadFileText(log_file_);
  }
  CloseHandle(holder);
  EXPECT_EQ("held open by someone else", ReadFileText(locked));
  EXPECT_EQ(0u, QuarantineCount());
}

// Eight files go to an engine that stays silent, over one connection and then over four. With one,
// files 0 to 2 time out and the other five are reported unreachable without being sent. With four,
// files 0 to 3 are already out when the first failure comes, so four time out and four are never
// sent.
TEST_F(ScanMiddleLayerTest, AScanStopsAskingAnEngineThatKeepsFailing) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 8; ++i) {
    std::string path = files_.File("file" + std::to_string(i) + ".txt");
    ASSERT_TRUE(WriteFileText(path, "text " + std::to_string(i)));
    paths.push_back(ToWide(path));
  }
  for (int connections : {1, 4}) {
    SCOPED_TRACE("connections " + std::to_string(connections));
    FakeEngine engine(FakeEngine::kNeverAnswers);
    kov_test::WriteEngineSettings(product_.DataDir(), engine.Port(), quarantine_, log_file_, 300);
    std::string ini = ReadFileText(product_.DataFile("KovEngine.ini"));
    ASSERT_TRUE(WriteFileText(product_.DataFile("KovEngine.ini"),
                              ini + "Connections=" + std::to_string(connections) + "\r\n"));
    RecordingCallback callback;
    ASSERT_EQ(1, Scan(paths, &callback));
    ASSERT_EQ("S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 ", Sequence(callback.calls));
    std::vector<uint16_t> reasons;
    // A file gives two calls, 'S' and then 'R', so calls 6 and 7 belong to file 3.
    for (size_t i = 0; i < callback.calls.size(); i += 2) {
      EXPECT_EQ(FromWide(paths[i / 2]), callback.calls[i].object) << "in the order of the targets";
      EXPECT_EQ(callback.calls[i].object, callback.calls[i + 1].object);
      reasons.push_back(callback.calls[i + 1].field);
    }
    // The engine is asked until it failed three times in a row; after a
    // failure no new file goes out while others are out.
    int asked = std::max(kEngineFailuresInARow, connections);
    EXPECT_EQ(asked, engine.Streams());
    for (size_t i = 0; i < reasons.size(); ++i)
      EXPECT_EQ(static_cast<int>(i) < asked ? kNotScannedTimeout : kNotScannedEngineUnreachable, reasons[i])
          << "file " << i;
  }
}

// The engine answers the PING, so the scan starts, but later connects get no reply. Every second
// file holds the test virus and the callback would delete it, so the unchanged contents prove that
// a missing answer is never acted on as a detection.
TEST_F(ScanMiddleLayerTest, AConnectThatHangsEndsAfterTheTimeout) {
  std::vector<std::wstring> paths;
  std::vector<std::string> contents;
  for (int i = 0; i < 6; ++i) {
    std::string path = files_.File("file" + std::to_string(i) + (i % 2 ? ".com" : ".txt"));
    contents.push_back(i % 2 ? EicarBytes() : "text " + std::to_string(i));
    ASSERT_TRUE(WriteFileText(path, contents.back()));
    paths.push_back(ToWide(path));
  }
  FakeEngine engine(FakeEngine::kConnectHangs);
  kov_test::WriteEngineSettings(product_.DataDir(), engine.Port(), quarantine_, log_file_, 500);
  RecordingCallback callback;
  callback.virus_answer = kReactDelete;
  ASSERT_EQ(1, Scan(paths, &callback));
  // Without this check the same outcomes could come from a connect that was refused at once, and
  // the timeout would go untested.
  EXPECT_TRUE(engine.QueueFull()) << "a connect to the engine really hung";
  ASSERT_EQ("S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 S0 R17 ", Sequence(callback.calls));
  for (size_t i = 1; i < callback.calls.size(); i += 2) {
    EXPECT_EQ(kNotScannedEngineUnreachable, callback.calls[i].field) << callback.calls[i].object;
    EXPECT_EQ(0u, callback.calls[i].virus_id);
  }
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(contents[i], ReadFileText(FromWide(paths[i])));
  EXPECT_EQ(0, engine.Streams());
  EXPECT_EQ(0u, QuarantineCount());
  EXPECT_NE(std::string::npos, ReadFileText(log_file_).find("timed out after 500 ms"))
      << ReadFileText(log_file_);
}

// A clean asks the engine twice: stream 0 carries the infected file, stream 1 the cleaned bytes
// before they replace it. The script uses the second question as its moment to interfere. A second
// writer must be shut out and the clean goes through; a changed write time must make the clean
// fail, and the default answer, ignore, then leaves the original bytes in place.
TEST_F(ScanMiddleLayerTest, ACleanHoldsTheFileAndLeavesAChangedOneAlone) {
  const std::string original = CleanableBytes("MZ head|", "|tail");
  struct Case {
    const char* name;
    bool touch;  // while the engine checks the cleaned bytes: change the file's write time, else try to write
    const char* sequence;
    std::string after;
  } cases[] = {
      {"another writer during the clean is refused", false, "S0 V1 R3 ", "MZ head||tail"},
      {"file changed during the clean", true, "S0 V1 R4 R2 ", original},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kov_test::TempDir dir;
    std::string path = dir.File("prog.exe");
    ASSERT_TRUE(WriteFileText(path, original));
    // Files of the user that look like temporary names stay as they are.
    ASSERT_TRUE(WriteFileText(path + ".kovclean", "the user's own file"));
    bool writer_refused = false;
    FakeEngine engine(FakeEngine::kScripted, [&](int stream) -> std::string {
      // ClamAV adds .UNOFFICIAL to names from signature databases other than its own, so the layer
      // has to recognise the cleanable family with that ending.
      if (stream == 0) return "stream: Kov.Test.Cleanable.UNOFFICIAL FOUND";
      if (c.touch) {
        // Asking for attribute access alone does not clash with the share mode of a handle already
        // open, so this succeeds while the layer holds the file. The size and the bytes stay the
        // same, and the write time is the one sign of a change.
        HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME later = {0x12345678u, 0x01D00000u};
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
        CloseHandle(file);
      } else {
        // This open shares reading and writing itself, so a refusal comes from the handle that the
        // layer holds during the clean.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        writer_refused = file == INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      }
      return "stream: OK";
    });
    kov_test::WriteEngineSettings(product_.DataDir(), engine.Port(), quarantine_, log_file_);
    RecordingCallback callback;
    callback.virus_answer = kReactClean;
    ASSERT_EQ(1, Scan({ToWide(path)}, &callback));
    EXPECT_EQ(c.sequence, Sequence(callback.calls));
    EXPECT_EQ(c.after, ReadFileText(path));
    // One stream for the file and one for the cleaned bytes; a count of 1 would mean that the
    // result was put in place without being checked.
    EXPECT_EQ(2, engine.Streams());
    if (!c.touch) {
      EXPECT_TRUE(writer_refused);
    }
    EXPECT_EQ("the user's own file", ReadFileText(path + ".kovclean"));
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir.Path() + "\\*").c_str(), &found);
    int names = 0;
    if (find != INVALID_HANDLE_VALUE) {
      // Leaves out "." and "..", which the search also returns. What remains must be prog.exe and
      // the user's prog.exe.kovclean, so the count is 2 and a leftover temporary file would make
      // it 3.
      do names += found.cFileName[0] != '.';
      while (FindNextFileA(find, &found));
      FindClose(find);
    }
    EXPECT_EQ(2, names) << "no temporary file left";
  }
}

}  // namespace
}  // namespace kov
