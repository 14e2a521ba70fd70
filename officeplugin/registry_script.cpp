/*
 * Turns the registry script into a tree of keys and applies that tree to HKEY_CLASSES_ROOT, either
 * writing or removing it. ScriptParser reads the whole text first, so a syntax error leaves the
 * registry untouched. RegisterKeys then walks from parent to child and stops at the first failure,
 * while UnregisterKeys clears children before their parent and carries on past failures. Both
 * walks use the same tree, so one script describes installation and removal.
 */
#include "registry_script.h"

#include <shlwapi.h>

#include <cctype>
#include <memory>
#include <vector>

#include "kov/win_handles.h"

namespace kov {
namespace {

enum class Removal { kPlain, kNoRemove, kForceRemove };

// One key of the script with all that lies below it. has_default tells a default value that is
// empty text from one the script does not give.
struct ScriptKey {
  Removal removal = Removal::kPlain;
  std::string name;
  bool has_default = false;
  std::string default_value;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<ScriptKey> children;
};

// A recursive parser over one cursor, pos_. quoted_ describes only the token read last, so it must
// be tested before the next call of Next. The script is held by reference and must outlive the
// parser.
class ScriptParser {
 public:
  ScriptParser(const std::string& text, const std::string& module) : text_(text), module_(module) {}

  // The keys below the HKCR root; false on any syntax error.
  bool Parse(std::vector<ScriptKey>* keys) {
    std::string root;
    if (!Next(&root) || (root != "HKCR" && root != "HKEY_CLASSES_ROOT")) return false;
    if (!Expect("{") || !ParseBody(keys, nullptr)) return false;
    std::string rest;
    // Text after the root's closing brace is an error too.
    return !Next(&rest);
  }

 private:
  // Keys and values up to the closing brace.
  bool ParseBody(std::vector<ScriptKey>* keys, ScriptKey* owner) {
    std::string token;
    while (Next(&token)) {
      if (token == "}") return true;
      // A quoted 'val' is an ordinary key name. The bare word needs an owning key, so a named
      // value directly under HKCR is refused.
      if (token == "val" && !quoted_) {
        std::string name, value;
        if (!owner || !Next(&name) || !Expect("=") || !ParseValue(&value)) return false;
        owner->values.emplace_back(name, value);
        continue;
      }
      ScriptKey key;
      if (!quoted_ && token == "NoRemove") key.removal = Removal::kNoRemove;
      if (!quoted_ && token == "ForceRemove") key.removal = Removal::kForceRemove;
      if (key.removal != Removal::kPlain && !Next(&token)) return false;
      key.name = token;
      if (key.name.empty() || key.name == "{" || key.name == "}" || key.name == "=") return false;
      // Looking for "=" or "{" may read a token that belongs to the next entry, so the position
      // before it is kept. In "A = s 'x' NoRemove B" the mark stands after 'x'; NoRemove is no
      // brace, so the cursor goes back and the loop reads it again.
      size_t mark = pos_;
      std::string after;
      if (Next(&after) && after == "=") {
        if (!ParseValue(&key.default_value)) return false;
        key.has_default = true;
        mark = pos_;
        if (!Next(&after)) after.clear();
      }
      if (after == "{" && !quoted_) {
        if (!ParseBody(&key.children, &key)) return false;
      } else {
        pos_ = mark;
      }
      keys->push_back(std::move(key));
    }
    return false;  // no closing brace
  }

  bool ParseValue(std::string* value) {
    std::string kind;
    // The one value type is s, and its text must be quoted; a bare word after it is a syntax
    // error.
    if (!Next(&kind) || kind != "s" || !Next(value) || !quoted_) return false;
    for (size_t at; (at = value->find("%MODULE%")) != std::string::npos;) value->replace(at, 8, module_);
    return true;
  }

  bool Expect(const char* token) {
    std::string got;
    return Next(&got) && !quoted_ && got == token;
  }

  // The next token: a brace, "=", a 'quoted' text (quoted_ set; '' stands
  // for one quote) or a bare word. Braces of a GUID belong to the word.
  bool Next(std::string* token) {
    quoted_ = false;
    while (pos_ < text_.size() && isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '\'') {
      token->clear();
      for (++pos_; pos_ < text_.size(); ++pos_) {
        if (text_[pos_] == '\'') {
          // Two quotes in a row give one and the text goes on: 'it''s' is read as it's.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            token->push_back('\'');
            ++pos_;
            continue;
          }
          ++pos_;
          quoted_ = true;
          return true;
        }
        token->push_back(text_[pos_]);
      }
      return false;  // unterminated
    }
    if (c == '=' || c == '}' || (c == '{' && !IsGuidAt(pos_))) {
      *token = std::string(1, c);
      ++pos_;
      return true;
    }
    size_t start = pos_;
    // A bare word does not end at "{", so a block's brace needs white space before it: "CLSID {"
    // gives two tokens, "CLSID{" one word. A "}" ends the word unless it closes a GUID.
    while (pos_ < text_.size() && !isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '=' &&
           text_[pos_] != '\'' && (text_[pos_] != '}' || IsGuidEnd(start, pos_)))
      ++pos_;
    *token = text_.substr(start, pos_ - start);
    return true;
  }

  // A GUID in braces has 38 characters: the braces at 0 and 37 and, after eight digits, the first
  // hyphen at 9. Only these places are checked, which is enough to tell it from a block's brace.
  bool IsGuidAt(size_t at) const {
    return text_.size() - at >= 38 && text_[at + 37] == '}' && text_[at + 9] == '-';
  }
  bool IsGuidEnd(size_t start, size_t at) const { return text_[start] == '{' && at - start == 37; }

  const std::string& text_;
  std::string module_;
  size_t pos_ = 0;
  bool quoted_ = false;
};

// A null name sets the key's default value. The size includes the terminating zero, as REG_SZ data
// requires.
bool SetText(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool RegisterKeys(HKEY parent, const std::vector<ScriptKey>& keys) {
  for (const ScriptKey& key : keys) {
    // Clearing the key first keeps values of an earlier registration from surviving. The result is
    // ignored, since the key is normally absent on a first registration.
    if (key.removal == Removal::kForceRemove) SHDeleteKeyA(parent, key.name.c_str());
    ScopedKey opened;
    if (RegCreateKeyExA(parent, key.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        opened.Receive(), nullptr) != ERROR_SUCCESS)
      return false;
    if (key.has_default && !SetText(opened.Get(), nullptr, key.default_value)) return false;
    for (const auto& value : key.values)
      if (!SetText(opened.Get(), value.first.c_str(), value.second)) return false;
    if (!RegisterKeys(opened.Get(), key.children)) return false;
  }
  return true;
}

// A failed query counts as no subkeys; RegDeleteKeyA still refuses a key that has some, and that
// failure is then noted.
bool HasSubKeys(HKEY key) {
  DWORD count = 0;
  return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         count > 0;
}

// A key or value that is already gone is not a failure of its removal.
bool Removed(LONG result) { return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND; }

// Removes what `keys` describe below `parent`; goes on after a failure and
// returns the first one (ERROR_SUCCESS when everything is gone).
LONG UnregisterKeys(HKEY parent, const std::vector<ScriptKey>& keys) {
  LONG first_failure = ERROR_SUCCESS;
  auto note = [&first_failure](LONG result) {
    if (!Removed(result) && first_failure == ERROR_SUCCESS) first_failure = result;
  };
  for (const ScriptKey& key : keys) {
    if (key.removal == Removal::kForceRemove) {
      note(static_cast<LONG>(SHDeleteKeyA(parent, key.name.c_str())));
      continue;
    }
    ScopedKey opened;
    LONG opening = RegOpenKeyExA(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, opened.Receive());
    if (opening != ERROR_SUCCESS) {
      note(opening);
      continue;
    }
    // Children go first, since a plain key is deleted only when no subkeys are left. The nested
    // call returns its own first failure, which is noted like any other.
    note(UnregisterKeys(opened.Get(), key.children));
    // A NoRemove key keeps its own values as well; only what the script lists below it is removed.
    if (key.removal == Removal::kNoRemove) continue;
    for (const auto& value : key.values) note(RegDeleteValueA(opened.Get(), value.first.c_str()));
    bool empty = !HasSubKeys(opened.Get());
    // Our handle is closed before the deletion, because a deleted key lingers until its last
    // handle is closed.
    opened.Reset();
    if (empty) note(RegDeleteKeyA(parent, key.name.c_str()));
  }
  return first_failure;
}

}  // namespace

HRESULT RegisterScript(const std::string& script, const std::string& module_path) {
  std::vector<ScriptKey> keys;
  if (!ScriptParser(script, module_path).Parse(&keys)) return E_FAIL;
  return RegisterKeys(HKEY_CLASSES_ROOT, keys) ? S_OK : E_FAIL;
}

// Removal goes by names, and module_path only fills in values, so it does not affect what is
// removed. A Windows error becomes an HRESULT: access denied, 5, is returned as 0x80070005.
HRESULT UnregisterScript(const std::string& script, const std::string& module_path) {
  std::vector<ScriptKey> keys;
  if (!ScriptParser(script, module_path).Parse(&keys)) return E_FAIL;
  LONG removed = UnregisterKeys(HKEY_CLASSES_ROOT, keys);
  return removed == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(removed);
}

// Resource data need not end in a zero, so the text is copied by its recorded size. The empty
// string for a missing resource does not parse as a script, and both registrar functions then
// answer E_FAIL.
std::string ResourceText(HMODULE module, const char* type, int id) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

}  // namespace kov
