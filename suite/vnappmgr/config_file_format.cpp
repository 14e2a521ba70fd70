/*
 * Turns a ConfigTree into the bytes of a configuration file and back. SerializeConfig builds the
 * body first, because the header in front of it carries the body's size and CRC. ParseConfig
 * checks the header, then walks the body with a Reader whose failure flag sticks, so several reads
 * can be checked once at their end. It fills a tree of its own and hands that over only when the
 * whole file has passed.
 */
#include "config_file_format.h"

#include <zlib.h>

#include <cstring>

#include "kov/appmgr.h"

namespace kov {
namespace {

// The shifts fix the byte order whatever the host's is: 0x00000120 goes out as 20 01 00 00.
void PutWord(std::string* out, uint32_t value) {
  char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                   static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  out->append(bytes, 4);
}

uint32_t Crc32(const char* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Reads words and byte runs from a buffer; any read past its end sets failed.
class Reader {
 public:
  Reader(const char* data, size_t size) : data_(data), size_(size) {}
  uint32_t Word() {
    // pos_ never passes size_, so the subtraction cannot wrap: with 10 bytes and pos_ at 8, 2 are
    // left and the read fails.
    if (size_ - pos_ < 4 || failed_) {
      failed_ = true;
      return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_ + pos_);
    pos_ += 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  std::string Bytes(uint32_t count) {
    if (size_ - pos_ < count || failed_) {
      failed_ = true;
      return std::string();
    }
    std::string out(data_ + pos_, count);
    pos_ += count;
    return out;
  }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return pos_ == size_; }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Reads what follows an item's id. A read past the end gives 0, which passes the limit checks as
// an empty item of type none, so the Failed test after the last read is what refuses a cut-off
// item.
bool ParseItem(Reader* in, ConfigItem* item) {
  uint32_t type = in->Word();
  if (type > static_cast<uint32_t>(ItemType::kRaw)) return false;
  item->type = static_cast<ItemType>(type);
  uint32_t attributes = in->Word();
  if (attributes > kMaxAttributesPerItem) return false;
  for (uint32_t i = 0; i < attributes && !in->Failed(); ++i) {
    uint32_t kind = in->Word();
    uint32_t value = in->Word();
    // A kind that comes twice makes the file bad; otherwise one of the two values would be dropped
    // unnoticed.
    if (!item->attributes.emplace(kind, value).second) return false;
  }
  uint32_t size = in->Word();
  if (size > kCfgMaxValueSize) return false;
  std::string value = in->Bytes(size);
  if (in->Failed()) return false;
  switch (item->type) {
    case ItemType::kNone:
      return size == 0;
    case ItemType::kInt:
      if (size != 4) return false;
      memcpy(&item->number, value.data(), 4);
      return true;
    case ItemType::kText:
      // The terminator counts toward the limit, so the longest text has kCfgMaxValueSize - 1
      // bytes. ReadString hands text out as a C string, which a zero byte inside would cut short.
      if (size >= kCfgMaxValueSize || value.find('\0') != std::string::npos) return false;
      item->bytes = std::move(value);
      return true;
    case ItemType::kRaw:
      item->bytes = std::move(value);
      return true;
  }
  return false;
}

}  // namespace

std::string SerializeConfig(const ConfigTree& tree, uint32_t generation) {
  std::string body;
  for (const auto& [path, node] : tree.nodes) {
    PutWord(&body, static_cast<uint32_t>(path.size()));
    for (uint32_t id : path) PutWord(&body, id);
    PutWord(&body, static_cast<uint32_t>(node.size()));
    for (const auto& [id, item] : node) {
      PutWord(&body, id);
      PutWord(&body, static_cast<uint32_t>(item.type));
      PutWord(&body, static_cast<uint32_t>(item.attributes.size()));
      for (const auto& [kind, value] : item.attributes) {
        PutWord(&body, kind);
        PutWord(&body, value);
      }
      std::string value = item.type == ItemType::kInt ? item.RawValue() : item.bytes;
      PutWord(&body, static_cast<uint32_t>(value.size()));
      body += value;
    }
  }
  // The 8 magic bytes and six words make up kConfigHeaderSize. Four words stand before the
  // generation, which puts it at 8 + 4 * 4 = 24, the kGenerationOffset where ConfigStore reads it
  // without parsing, so the order must stay.
  std::string file(kConfigFileMagic, sizeof(kConfigFileMagic));
  PutWord(&file, kConfigFileVersion);
  PutWord(&file, kConfigHeaderSize);
  PutWord(&file, static_cast<uint32_t>(body.size()));
  PutWord(&file, Crc32(body.data(), body.size()));
  PutWord(&file, generation);
  PutWord(&file, static_cast<uint32_t>(tree.nodes.size()));
  return file + body;
}

int ParseConfig(const std::string& bytes, ConfigTree* tree, uint32_t* generation) {
  if (bytes.size() < kConfigHeaderSize || bytes.size() > kMaxConfigFileSize ||
      memcmp(bytes.data(), kConfigFileMagic, sizeof(kConfigFileMagic)) != 0) {
    return kCfgErrBadFile;
  }
  Reader header(bytes.data() + sizeof(kConfigFileMagic), kConfigHeaderSize - sizeof(kConfigFileMagic));
  uint32_t version = header.Word();
  uint32_t header_size = header.Word();
  uint32_t body_size = header.Word();
  uint32_t body_crc = header.Word();
  uint32_t file_generation = header.Word();
  uint32_t node_count = header.Word();
  // The body size is compared before the CRC is taken, which keeps the CRC inside the buffer. The
  // subtraction cannot wrap, as shorter files were refused above.
  if (version != kConfigFileVersion || header_size != kConfigHeaderSize ||
      body_size != bytes.size() - kConfigHeaderSize ||
      Crc32(bytes.data() + kConfigHeaderSize, body_size) != body_crc) {
    return kCfgErrBadFile;
  }
  ConfigTree parsed;
  Reader in(bytes.data() + kConfigHeaderSize, body_size);
  for (uint32_t n = 0; n < node_count; ++n) {
    uint32_t depth = in.Word();
    // A node count that is too large ends here, since a read past the end gives depth 0. One that
    // is too small leaves bytes over for the AtEnd test below.
    if (depth == 0 || depth > kMaxNodeDepth) return kCfgErrBadFile;
    NodePath path;
    for (uint32_t i = 0; i < depth; ++i) {
      uint32_t id = in.Word();
      if (id == 0) return kCfgErrBadFile;
      path.push_back(id);
    }
    ConfigNode node;
    uint32_t items = in.Word();
    for (uint32_t i = 0; i < items && !in.Failed(); ++i) {
      uint32_t id = in.Word();
      ConfigItem item;
      if (!ParseItem(&in, &item) || !node.emplace(id, std::move(item)).second) return kCfgErrBadFile;
    }
    if (in.Failed() || !parsed.nodes.emplace(std::move(path), std::move(node)).second) return kCfgErrBadFile;
  }
  if (in.Failed() || !in.AtEnd()) return kCfgErrBadFile;
  tree->nodes = std::move(parsed.nodes);
  if (generation) *generation = file_generation;
  return kCfgOk;
}

}  // namespace kov
