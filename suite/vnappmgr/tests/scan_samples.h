// Test samples assembled at run time (nothing infected is kept in the tree)
// and a clamd started by the test fixture (scripts/clamd.sh).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kov_test {

// The EICAR test string.
std::string EicarBytes();
// A file of the cleanable test family: `head`, the payload block, `tail`.
std::string CleanableBytes(const std::string& head, const std::string& tail);
// A zip archive (stored members) holding one member.
std::string StoredZip(const std::string& member, const std::string& bytes);
// A zip archive of members, each stored or deflated.
struct ZipEntry {
  std::string name, bytes;
  bool deflated;
};
std::string ZipArchive(const std::vector<ZipEntry>& entries);
// A tar archive (POSIX ustar) holding one member.
std::string TarArchive(const std::string& member, const std::string& bytes);
// `bytes` packed by gzip.
std::string Gzip(const std::string& bytes);
// The port of the clamd that the test fixture "clamd" started, or 0.
int FixtureClamdPort();
// The port of the clamd of the fixture "clamd_testfiles" (it knows the
// engine's own test file), or 0.
int TestFilesClamdPort();
// Where Debian's clamav-testfiles lie, as a Windows path.
std::string ClamavTestFilesFolder();
// What clamdscan --stream said of each of those files (fixture
// "clamd_testfiles"), by file name: "OK", "<virus> FOUND" or clamd's error.
// Empty when the package was absent as the fixture started.
std::map<std::string, std::string> ClamdscanVerdicts();
// The suite's signature folder in the source tree, as a Windows path.
std::string SignatureFolder();
// Writes KovEngine.ini (and KOV.INI with the debug log to `log_file`) into `data_dir`.
void WriteEngineSettings(const std::string& data_dir, int port, const std::string& quarantine,
                         const std::string& log_file, int timeout_ms = 20000);

}  // namespace kov_test
