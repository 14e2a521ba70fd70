/*
 * Turns a configuration tree into editable text and back. ParseConfigText cuts the text into lines
 * and gives each one a LineReader, a cursor that takes tokens from left to right; node headings
 * are handled in place, and item lines go to ParseItemLine, which fills the node opened last.
 * FormatConfigText walks the tree and writes the forms the parser reads, so the two must change
 * together: an escape, type word or number form added on one side needs its counterpart on the
 * other.
 */
#include "config_text.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kov/appmgr.h"

namespace kov {
namespace {

// Reads one line's tokens; a failure carries its reason.
class LineReader {
 public:
  // Only a reference is kept, so the string must outlive the reader.
  explicit LineReader(const std::string& line) : line_(line) {}

  void SkipSpaces() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == '\r')) ++pos_;
  }
  // A '#' starts a comment only between tokens; one inside quotes has already been consumed by
  // Quoted.
  bool AtEnd() {
    SkipSpaces();
    return pos_ >= line_.size() || line_[pos_] == '#';
  }
  bool Take(char c) {
    SkipSpaces();
    if (pos_ < line_.size() && line_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Stops at '=', '@', quotes and brackets, so "@2=7" splits without spaces; an empty result means
  // no word was there.
  std::string Word() {
    SkipSpaces();
    size_t start = pos_;
    while (pos_ < line_.size() && (isalnum(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '-'))
      ++pos_;
    return line_.substr(start, pos_ - start);
  }
  // A 32-bit number: decimal (optionally negative) or 0x hexadecimal.
  bool Number(uint32_t* value) {
    std::string word = Word();
    if (word.empty()) return false;
    const char* text = word.c_str();
    char* end = nullptr;
    // strtoull and strtoll set errno on overflow but do not clear it on success, so an old error
    // would reject a good number.
    errno = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      unsigned long long number = strtoull(text + 2, &end, 16);
      if (*end || errno || number > 0xFFFFFFFFull) return false;
      *value = static_cast<uint32_t>(number);
      return true;
    }
    long long number = strtoll(text, &end, 10);
    // Signed and unsigned spellings share the 32 bits: -1 and 4294967295 both give 0xFFFFFFFF,
    // which ParseItemLine casts back to -1 for an int item.
    if (*end || errno || number < INT32_MIN || number > 0xFFFFFFFFll) return false;
    *value = static_cast<uint32_t>(number);
    return true;
  }
  // A quoted text with escapes.
  bool Quoted(std::string* out) {
    if (!Take('"')) return false;
    out->clear();
    while (pos_ < line_.size()) {
      char c = line_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= line_.size()) return false;
      char e = line_[pos_++];
      switch (e) {
        case '\\':
          *out += '\\';
          break;
        case '"':
          *out += '"';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'x': {
          // Exactly two digits are taken, so \x41B reads as "AB".
          if (pos_ + 2 > line_.size() || !isxdigit(static_cast<unsigned char>(line_[pos_])) ||
              !isxdigit(static_cast<unsigned char>(line_[pos_ + 1]))) {
            return false;
          }
          *out += static_cast<char>(strtoul(line_.substr(pos_, 2).c_str(), nullptr, 16));
          pos_ += 2;
          break;
        }
        default:
          return false;
      }
    }
    // The line ended before the closing quote; a text cannot run over lines, its breaks are
    // written as \n.
    return false;
  }
  bool HexByte(char* out) {
    SkipSpaces();
    if (pos_ + 2 > line_.size() || !isxdigit(static_cast<unsigned char>(line_[pos_])) ||
        !isxdigit(static_cast<unsigned char>(line_[pos_ + 1]))) {
      return false;
    }
    *out = static_cast<char>(strtoul(line_.substr(pos_, 2).c_str(), nullptr, 16));
    pos_ += 2;
    return true;
  }
  // Looks without consuming the digit, so the raw loop can tell the end of the bytes from a broken
  // one: in "01 2" the 2 passes here and then fails in HexByte.
  bool NextIsHex() {
    SkipSpaces();
    return pos_ < line_.size() && isxdigit(static_cast<unsigned char>(line_[pos_]));
  }

 private:
  const std::string& line_;
  size_t pos_ = 0;
};

// Gives the bytes low half first with a 0 character at the end: "A" becomes 41 00 00 00, an empty
// text 00 00.
std::string Utf16FromUtf8(const std::string& text, bool* ok) {
  std::wstring wide;
  *ok = true;
  // MultiByteToWideChar fails on a length of 0, so an empty text skips it and is not taken for bad
  // UTF-8.
  if (!text.empty()) {
    int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
    if (chars <= 0) {
      *ok = false;
      return std::string();
    }
    wide.resize(chars);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
  }
  wide += L'\0';
  std::string bytes;
  for (wchar_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// A raw value that is printable UTF-16 text with its terminator, as UTF-8.
bool Utf8FromUtf16Text(const std::string& bytes, std::string* out) {
  if (bytes.size() < 2 || bytes.size() % 2 || bytes[bytes.size() - 1] || bytes[bytes.size() - 2])
    return false;
  std::wstring wide;
  // The bound leaves out the terminator: for 41 00 00 00 only i = 0 runs.
  for (size_t i = 0; i + 2 < bytes.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // FormatConfigText writes this text without Escape, so characters that would need one, and a 0
    // in the middle, send the value to the raw form instead.
    if (c < 0x20 || c == L'"' || c == L'\\') return false;
    wide += c;
  }
  out->clear();
  if (wide.empty()) return true;
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                 nullptr);
  if (size <= 0) return false;
  out->resize(size);
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &(*out)[0], size, nullptr,
                      nullptr);
  return true;
}

// Leaves only printable ASCII, whatever the encoding of the text: the byte E9 is written as \xE9,
// and Quoted turns it back into that byte.
std::string Escape(const std::string& text) {
  std::string out;
  char hex[8];
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u >= 0x7F) {
      snprintf(hex, sizeof(hex), "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Ids from 0x100 up are written in hexadecimal: 0x4002 gives "0x4002", 2 gives "2". Number reads
// both.
std::string IdText(uint32_t id) {
  char text[16];
  snprintf(text, sizeof(text), id >= 0x100 ? "0x%X" : "%u", id);
  return text;
}

// Parses "<id> = <type> <value> [@kind=value...]" into the node.
bool ParseItemLine(LineReader* in, ConfigNode* node, std::string* reason) {
  uint32_t id = 0;
  // The comma expression stores the reason and then yields false; the other checks below do the
  // same.
  if (!in->Number(&id)) return *reason = "item id expected", false;
  if (!in->Take('=')) return *reason = "\"=\" expected after the item id", false;
  ConfigItem item;
  std::string type = in->Word();
  if (type == "int") {
    uint32_t value = 0;
    if (!in->Number(&value)) return *reason = "integer expected", false;
    item.type = ItemType::kInt;
    item.number = static_cast<int32_t>(value);
  } else if (type == "text") {
    if (!in->Quoted(&item.bytes)) return *reason = "quoted text expected", false;
    if (item.bytes.find('\0') != std::string::npos) return *reason = "a text cannot hold \\x00", false;
    // One byte is kept for the terminator that RawValue adds, hence >= here; the bytes of a wtext
    // already include theirs and may fill the limit.
    if (item.bytes.size() >= kCfgMaxValueSize) return *reason = "text too long", false;
    item.type = ItemType::kText;
  } else if (type == "wtext") {
    std::string utf8;
    bool ok = false;
    if (!in->Quoted(&utf8)) return *reason = "quoted text expected", false;
    item.bytes = Utf16FromUtf8(utf8, &ok);
    if (!ok) return *reason = "wtext is not UTF-8", false;
    if (item.bytes.size() > kCfgMaxValueSize) return *reason = "text too long", false;
    item.type = ItemType::kRaw;
  } else if (type == "raw") {
    char byte = 0;
    while (in->NextIsHex()) {
      if (!in->HexByte(&byte)) return *reason = "raw bytes are two hexadecimal digits each", false;
      item.bytes += byte;
    }
    if (item.bytes.size() > kCfgMaxValueSize) return *reason = "raw value too long", false;
    item.type = ItemType::kRaw;
  } else if (type != "none") {
    return *reason = "type int, text, wtext, raw or none expected", false;
  }
  while (in->Take('@')) {
    uint32_t kind = 0, value = 0;
    if (!in->Number(&kind) || !in->Take('=') || !in->Number(&value)) {
      return *reason = "attribute @kind=value expected", false;
    }
    if (!item.attributes.emplace(kind, value).second) return *reason = "attribute given twice", false;
  }
  if (!in->AtEnd()) return *reason = "unexpected text after the value", false;
  // emplace keeps the first entry, and ids compare as numbers, so 0x10 after 16 is a duplicate.
  if (!node->emplace(id, std::move(item)).second) return *reason = "item given twice in this node", false;
  return true;
}

}  // namespace

bool ParseConfigText(const std::string& text, ConfigTree* tree, std::string* error) {
  // Filled on the side and moved out at the end, so an error halfway discards this tree and not
  // the caller's.
  ConfigTree parsed;
  ConfigNode* node = nullptr;
  size_t start = 0;
  // After the last line, start becomes size + 1, which ends the loop. An empty text runs once, is
  // skipped as a blank line and gives an empty tree.
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    LineReader in(line);
    std::string reason;
    if (in.AtEnd()) continue;
    if (in.Take('[')) {
      NodePath path;
      uint32_t id = 0;
      while (!in.Take(']')) {
        // 0 is refused because it ends a path in the word form that ReadNodePath takes. A missing
        // "]" also stops here, as no number follows.
        if (!in.Number(&id) || id == 0) {
          reason = "node ids (not 0) and \"]\" expected";
          break;
        }
        path.push_back(id);
      }
      if (reason.empty() && (path.empty() || path.size() > kMaxNodeDepth)) reason = "a node has 1 to 64 ids";
      if (reason.empty() && !in.AtEnd()) reason = "unexpected text after \"]\"";
      if (reason.empty()) {
        auto added = parsed.nodes.emplace(path, ConfigNode());
        if (!added.second) reason = "node given twice";
        // std::map does not move its entries, so the pointer stays good while later nodes are
        // added.
        node = &added.first->second;
      }
    } else if (!node) {
      reason = "an item before the first [node]";
    } else {
      // The result is not needed: each failure sets a reason, which the test below sees.
      ParseItemLine(&in, node, &reason);
    }
    if (!reason.empty()) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  *tree = std::move(parsed);
  return true;
}

std::string FormatConfigText(const ConfigTree& tree) {
  std::string out;
  char hex[4];
  // The maps are sorted, so equal trees give the same text whatever order they were filled in.
  for (const auto& [path, node] : tree.nodes) {
    if (!out.empty()) out += '\n';
    out += '[';
    for (size_t i = 0; i < path.size(); ++i) out += (i ? " " : "") + IdText(path[i]);
    out += "]\n";
    for (const auto& [id, item] : node) {
      out += std::to_string(id) + " = ";
      std::string utf8;
      switch (item.type) {
        case ItemType::kNone:
          out += "none";
          break;
        case ItemType::kInt:
          out += "int " + std::to_string(item.number);
          break;
        case ItemType::kText:
          out += "text \"" + Escape(item.bytes) + "\"";
          break;
        case ItemType::kRaw:
          // The tree has no type for wide text, a wtext is stored as raw, so the bytes decide: 41
          // 00 00 00 gives wtext "A", while 01 02 FF has an odd length and gives raw.
          if (Utf8FromUtf16Text(item.bytes, &utf8)) {
            out += "wtext \"" + utf8 + "\"";
          } else {
            out += "raw";
            for (char c : item.bytes) {
              snprintf(hex, sizeof(hex), "%02X", static_cast<unsigned char>(c));
              out += std::string(" ") + hex;
            }
          }
          break;
      }
      for (const auto& [kind, value] : item.attributes) {
        out += " @" + std::to_string(kind) + "=" + IdText(value);
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace kov
