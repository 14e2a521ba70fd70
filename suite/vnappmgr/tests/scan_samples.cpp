/*
 * Builds scanner test inputs as byte strings in memory and reads or writes the small text files
 * that tie the tests to a local clamd. The archive builders lay out zip, tar and gzip data by hand
 * or through zlib and return it without touching the disk, so results can be nested. The remaining
 * functions turn build-time Unix paths into Wine paths before reading ports, verdicts or
 * signatures, and write the engine's ini files.
 */
#include "scan_samples.h"

#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "kov_test/temp_dir.h"

namespace kov_test {
namespace {

std::string UnixToWine(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// Emits the low byte first, as zip requires, whatever the host byte order; higher bits are
// dropped. Through Put32, 0x04034b50 comes out as 50 4B 03 04.
void Put16(std::string* out, unsigned value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string* out, unsigned long value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}

}  // namespace

// The pieces are joined at run time, so this source never holds the complete test string in one
// run.
std::string EicarBytes() {
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" + "ANTIVIRUS-TEST-FILE!$H+H*";
}

std::string CleanableBytes(const std::string& head, const std::string& tail) {
  return head + "<<KOV-TEST-" + "CLEANABLE-PAYLOAD>> do harm <<KOV-TEST-" + "CLEANABLE-END>>" + tail;
}

std::string StoredZip(const std::string& member, const std::string& bytes) {
  return ZipArchive({{member, bytes, false}});
}

// Local headers with data go to zip while matching directory records collect in central, appended
// last. A stored 3-byte "a.txt" takes 30+5+3 = 38 bytes, so its 51-byte directory starts at offset
// 38.
std::string ZipArchive(const std::vector<ZipEntry>& entries) {
  std::string zip, central;
  for (const ZipEntry& entry : entries) {
    // The checksum covers the uncompressed bytes, even for deflated entries.
    unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size()));
    std::string data = entry.bytes;
    if (entry.deflated) {
      z_stream stream = {};
      // Negative window bits produce raw deflate data; zip members carry no zlib header or
      // trailer.
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      data.assign(deflateBound(&stream, static_cast<uLong>(entry.bytes.size())) + 16, '\0');
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.bytes.data()));
      stream.avail_in = static_cast<uInt>(entry.bytes.size());
      stream.next_out = reinterpret_cast<Bytef*>(&data[0]);
      stream.avail_out = static_cast<uInt>(data.size());
      deflate(&stream, Z_FINISH);
      // Trimmed to the real output, because this length becomes the compressed size in both
      // headers.
      data.resize(stream.total_out);
      deflateEnd(&stream);
    }
    unsigned method = entry.deflated ? 8 : 0;
    // Taken before the local header is written, since the directory record must point at that
    // header's start.
    size_t local = zip.size();
    Put32(&zip, 0x04034b50);
    Put16(&zip, 20), Put16(&zip, 0), Put16(&zip, method), Put16(&zip, 0), Put16(&zip, 0);
    Put32(&zip, crc), Put32(&zip, data.size()), Put32(&zip, entry.bytes.size());
    Put16(&zip, entry.name.size()), Put16(&zip, 0);
    zip += entry.name + data;
    Put32(&central, 0x02014b50);
    Put16(&central, 20), Put16(&central, 20), Put16(&central, 0), Put16(&central, method), Put16(&central, 0),
        Put16(&central, 0);
    Put32(&central, crc), Put32(&central, data.size()), Put32(&central, entry.bytes.size());
    Put16(&central, entry.name.size()), Put16(&central, 0), Put16(&central, 0), Put16(&central, 0),
        Put16(&central, 0);
    Put32(&central, 0), Put32(&central, local);
    central += entry.name;
  }
  size_t central_at = zip.size();
  zip += central;
  Put32(&zip, 0x06054b50);
  // Counts are 16-bit and there is no Zip64 record, so entries must stay below 65536.
  Put16(&zip, 0), Put16(&zip, 0), Put16(&zip, entries.size()), Put16(&zip, entries.size());
  Put32(&zip, central.size()), Put32(&zip, central_at), Put16(&zip, 0);
  return zip;
}

std::string TarArchive(const std::string& member, const std::string& bytes) {
  std::string header(512, '\0');
  // Copies at most 99 bytes, leaving a terminating NUL in the 100-byte name field; longer names
  // are cut.
  member.copy(&header[0], 99);
  snprintf(&header[100], 8, "%07o", 0644);
  snprintf(&header[108], 8, "%07o", 0);
  snprintf(&header[116], 8, "%07o", 0);
  // Sizes are octal text: 10 bytes gives "00000000012".
  snprintf(&header[124], 12, "%011lo", static_cast<unsigned long>(bytes.size()));
  snprintf(&header[136], 12, "%011lo", 0ul);
  header[156] = '0';
  // The literal is split because "\000" would be read as a single octal escape.
  memcpy(&header[257],
         "ustar\0"
         "00",
         8);
  // The checksum counts its own field as spaces, so this must follow every other field and precede
  // the sum.
  memset(&header[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  snprintf(&header[148], 8, "%06o", sum);
  std::string tar = header + bytes;
  // Pads to whole 512-byte blocks: 512+10 = 522 becomes 1024, and empty content adds nothing.
  tar.resize((tar.size() + 511) / 512 * 512, '\0');
  // Two zero blocks mark the end of the archive.
  return tar + std::string(1024, '\0');
}

std::string Gzip(const std::string& bytes) {
  z_stream stream = {};
  // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// atoi gives 0 when the text does not start with a number.
int FixtureClamdPort() { return atoi(ReadFileText(UnixToWine(KOV_CLAMD_STATE_DIR "/port")).c_str()); }

int TestFilesClamdPort() {
  return atoi(ReadFileText(UnixToWine(KOV_CLAMD_TESTFILES_STATE_DIR "/port")).c_str());
}

std::string ClamavTestFilesFolder() { return UnixToWine("/usr/share/clamav-testfiles"); }

std::map<std::string, std::string> ClamdscanVerdicts() {
  // Lines "/usr/share/clamav-testfiles/<name>: <verdict>".
  std::map<std::string, std::string> verdicts;
  std::string text = ReadFileText(UnixToWine(KOV_CLAMD_TESTFILES_STATE_DIR "/clamdscan.txt"));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Searches backwards from the first ": ", so a slash inside the verdict is not mistaken for
    // the path separator. Lines lacking either mark are skipped, and a repeated name keeps its
    // last verdict.
    size_t slash = line.rfind('/', line.find(": "));
    size_t colon = line.find(": ", slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || colon == std::string::npos) continue;
    verdicts[line.substr(slash + 1, colon - slash - 1)] = line.substr(colon + 2);
  }
  return verdicts;
}

std::string SignatureFolder() { return UnixToWine(KOV_SIGNATURES_DIR); }

// data_dir must come without a trailing backslash, as one is added here.
void WriteEngineSettings(const std::string& data_dir, int port, const std::string& quarantine,
                         const std::string& log_file, int timeout_ms) {
  std::string ini = "[Engine]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) +
                    "\r\nSignatures=" + SignatureFolder() + "\r\nQuarantine=" + quarantine +
                    "\r\nTimeoutMs=" + std::to_string(timeout_ms) + "\r\n";
  WriteFileText(data_dir + "\\KovEngine.ini", ini);
  WriteFileText(data_dir + "\\KOV.INI",
                "[DEBUG]\r\nLEVEL=0xFF\r\nLOG=0xFFFFFFFF\r\nOUTPUT=1\r\nLOGNAME=" + log_file + "\r\n");
}

}  // namespace kov_test
