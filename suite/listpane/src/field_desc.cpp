// The field descriptions: what each kind of field accepts and how it compares.
#include <cstring>
#include <string>

#include "listpane/listpane.h"

namespace {

// An empty value contains none of the characters, so it passes this test.
bool HasAny(const char* value, const char* characters) { return std::strpbrk(value, characters) != nullptr; }
bool HasLineEnd(const char* value) { return HasAny(value, "\r\n"); }

}  // namespace

// A new field is optional until integrant(true) is called.
basic_field_desc::basic_field_desc() : title_id_(0), integrant_(false) {}
basic_field_desc::~basic_field_desc() = default;
void basic_field_desc::set_title_id(int title_id) { title_id_ = title_id; }
void basic_field_desc::integrant(bool required) { integrant_ = required; }
int basic_field_desc::title_id() const { return title_id_; }
bool basic_field_desc::is_integrant() const { return integrant_; }
// Null is refused even for an optional field. The file, folder and text checks call this first, so
// they can measure and scan the value without testing for null again.
bool basic_field_desc::accepts(const char* value) const {
  if (!value) return false;
  return !(integrant_ && *value == '\0');
}
const char* basic_field_desc::initial_value() const { return ""; }
bool basic_field_desc::same(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }

FIELD_KIND file_field_desc::kind() const { return FIELD_FILE; }
bool file_field_desc::accepts(const char* value) const {
  if (!basic_field_desc::accepts(value)) return false;
  std::size_t length = std::strlen(value);
  // The length must leave room for the terminating zero within MAX_PATH. Colons and inner
  // backslashes are allowed, so "C:\docs\a.txt" passes while "C:\docs\" does not. The length == 0
  // test keeps an empty optional value from being indexed at -1.
  return length < MAX_PATH && !HasAny(value, "<>\"|?*\t") && !HasLineEnd(value) &&
         (length == 0 || value[length - 1] != '\\');
}
bool file_field_desc::same(const char* a, const char* b) const { return ::lstrcmpiA(a, b) == 0; }
// Copies the concrete type with its title and flags; the caller owns the new object.
basic_field_desc* file_field_desc::clone() const { return new file_field_desc(*this); }

FIELD_KIND dir_field_desc::kind() const { return FIELD_DIR; }
bool dir_field_desc::accepts(const char* value) const {
  if (!basic_field_desc::accepts(value)) return false;
  // Unlike a file name, a folder may end in a backslash.
  return std::strlen(value) < MAX_PATH && !HasAny(value, "<>\"|?*\t") && !HasLineEnd(value);
}
bool dir_field_desc::same(const char* a, const char* b) const {
  // Works on copies so that trailing backslashes can be dropped before comparing: "C:\Docs\" and
  // "c:\docs" count as the same folder. The size limit keeps a lone "\" from becoming empty.
  std::string x(a), y(b);
  while (x.size() > 1 && x.back() == '\\') x.pop_back();
  while (y.size() > 1 && y.back() == '\\') y.pop_back();
  return ::lstrcmpiA(x.c_str(), y.c_str()) == 0;
}
basic_field_desc* dir_field_desc::clone() const { return new dir_field_desc(*this); }

text_field_desc::text_field_desc() : sense_case_(false) {}
void text_field_desc::sense_case(bool sensitive) { sense_case_ = sensitive; }
FIELD_KIND text_field_desc::kind() const { return FIELD_TEXT; }
bool text_field_desc::accepts(const char* value) const {
  return basic_field_desc::accepts(value) && !HasLineEnd(value);
}
bool text_field_desc::same(const char* a, const char* b) const {
  // Ignores case by default, so "ABC" equals "abc" until sense_case(true).
  return sense_case_ ? std::strcmp(a, b) == 0 : ::lstrcmpiA(a, b) == 0;
}
basic_field_desc* text_field_desc::clone() const { return new text_field_desc(*this); }

boolean_field_desc::boolean_field_desc() : default_(false) {}
void boolean_field_desc::default_value(bool value) { default_ = value; }
FIELD_KIND boolean_field_desc::kind() const { return FIELD_BOOLEAN; }
// Skips the base check: an empty value is refused whether or not the field is integrant.
bool boolean_field_desc::accepts(const char* value) const {
  return value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0);
}
// Both results are literals that accepts() takes, and they stay valid after the field is
// destroyed.
const char* boolean_field_desc::initial_value() const { return default_ ? "1" : "0"; }
basic_field_desc* boolean_field_desc::clone() const { return new boolean_field_desc(*this); }

record_iterator::~record_iterator() = default;
valid_check::~valid_check() = default;
