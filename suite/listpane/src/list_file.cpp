/*
 * Converts a list of records to a text file and back. Loading takes in the bytes whole, cuts them
 * into lines, holds the four header lines against the type and field count the caller expects,
 * then splits each further line into fields. Saving builds the complete text first, puts it into a
 * temporary and swaps that over the list; the two steps can be called apart, so a caller with
 * several lists can write all temporaries before replacing a file. Escape and SplitRecord must
 * stay inverse to each other, or saved texts load differently.
 */
#include "list_file.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kov/whole_file.h"
#include "kov/wide_text.h"

namespace listpane {

namespace {

const char kMagic[] = "KovList 1";
constexpr long kMaxFileSize = 16L * 1024 * 1024;

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool SplitRecord(const std::string& line, Record* fields) {
  // Starts with one empty field, so n tabs give n + 1 fields and an empty line gives one.
  fields->assign(1, std::string());
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields->emplace_back();
    } else if (c == '\\') {
      // Steps onto the character after the backslash; a backslash that ends the line has none and
      // damages the record.
      if (++i >= line.size()) return false;
      switch (line[i]) {
        case '\\':
          fields->back() += '\\';
          break;
        case 't':
          fields->back() += '\t';
          break;
        case 'n':
          fields->back() += '\n';
          break;
        case 'r':
          fields->back() += '\r';
          break;
        default:
          return false;
      }
    } else {
      fields->back() += c;
    }
  }
  return true;
}

// "key=<number>" with nothing else on the line.
bool ReadNumber(const std::string& line, const char* key, int* value) {
  std::string prefix = std::string(key) + "=";
  // The length test refuses a bare "type=", which strtol would otherwise turn into 0 with nothing
  // left over.
  if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size()) return false;
  char* end = nullptr;
  long number = std::strtol(line.c_str() + prefix.size(), &end, 10);
  // "3x" leaves end on the "x" and fails; a number too large for long comes back as LONG_MAX and
  // fails the upper bound.
  if (*end != '\0' || number < 0 || number > 1000) return false;
  *value = static_cast<int>(number);
  return true;
}

}  // namespace

bool LoadListFile(const std::string& path, int type, int field_count, std::vector<Record>* records,
                  std::string* error) {
  records->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // A path whose folder does not exist also counts as a new list; the trouble then shows when
    // the list is saved.
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;  // a new list
    *error = "cannot be read";
    return false;
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  // Stops soon after the limit is passed, so a huge file never fills the memory.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() <= kMaxFileSize)
    text.append(buffer, got);
  std::fclose(file);
  if (text.size() > kMaxFileSize) {
    *error = "too large";
    return false;
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Accepts both line ends. A carriage return inside a field is written as an escape, so a raw
    // one here belongs to the line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  int file_type = -1, file_fields = -1;
  // The line count is tested first because the other tests index the lines. The name only needs
  // its prefix; its value is not compared.
  if (lines.size() < 4 || lines[0] != kMagic || lines[1].compare(0, 5, "name=") != 0 ||
      !ReadNumber(lines[2], "type", &file_type) || !ReadNumber(lines[3], "fields", &file_fields)) {
    *error = "not a list file";
    return false;
  }
  if (file_type != type || file_fields != field_count) {
    *error = "another kind of list";
    return false;
  }
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (lines[i].empty() && i + 1 == lines.size()) break;
    Record fields;
    if (!SplitRecord(lines[i], &fields) || static_cast<int>(fields.size()) != field_count) {
      *error = "damaged record on line " + std::to_string(i + 1);
      // Drops the records read so far, so the caller never gets half a list.
      records->clear();
      return false;
    }
    records->push_back(std::move(fields));
  }
  return true;
}

std::string WriteListTemporary(const std::string& path, const std::string& name, int type, int field_count,
                               const std::vector<Record>& records) {
  std::string text = std::string(kMagic) + "\r\nname=" + Escape(name) + "\r\ntype=" + std::to_string(type) +
                     "\r\nfields=" + std::to_string(field_count) + "\r\n";
  for (const Record& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) text += (i ? "\t" : "") + Escape(record[i]);
    text += "\r\n";
  }
  // A name no other writer uses, in the list's own folder so that the
  // rename stays on one volume.
  return kov::FromWide(kov::WriteTemporaryBeside(kov::ToWide(path), text));
}

bool ReplaceWithTemporary(const std::string& temporary, const std::string& path) {
  return kov::ReplaceWithTemporary(kov::ToWide(temporary), kov::ToWide(path), true);
}

bool SaveListFile(const std::string& path, const std::string& name, int type, int field_count,
                  const std::vector<Record>& records) {
  std::string temporary = WriteListTemporary(path, name, type, field_count, records);
  // An empty name means no temporary was written, and the old file is then not touched.
  return !temporary.empty() && ReplaceWithTemporary(temporary, path);
}

}  // namespace listpane
