// Test helpers: a temporary folder and a registered product whose install and
// data folders point into it. Both clean up after themselves.
#pragma once

#include <string>

namespace kov_test {

// A fresh, empty folder under %TEMP%, deleted with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }          // no trailing backslash
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Registers HKLM\SOFTWARE\Ostrel\<product> with "installpath" and "datapath"
// naming folders inside a TempDir (created), and restores whatever the key
// held before on destruction. `data_path` is written as given in `data_value`
// when that is not empty (to test trailing-backslash rules).
class ProductFolders {
 public:
  explicit ProductFolders(const std::string& product = "Kov");
  ~ProductFolders();
  ProductFolders(const ProductFolders&) = delete;
  ProductFolders& operator=(const ProductFolders&) = delete;

  const std::string& InstallDir() const { return install_; }  // no trailing backslash
  const std::string& DataDir() const { return data_; }        // no trailing backslash
  std::string DataFile(const std::string& name) const { return data_ + "\\" + name; }
  std::string InstallFile(const std::string& name) const { return install_ + "\\" + name; }

  // Overwrites one value of the product key (e.g. to test odd spellings).
  void SetValue(const std::string& name, const std::string& value);
  // Removes the product key entirely (until destruction restores it).
  void RemoveKey();

 private:
  std::string product_;
  TempDir root_;
  std::string install_;
  std::string data_;
  bool had_key_ = false;
  std::string old_install_, old_data_;
  bool had_install_ = false, had_data_ = false;
};

// Writes a whole file (binary). Returns false when it cannot.
bool WriteFileText(const std::string& path, const std::string& text);
// Reads a whole file (binary); empty when it cannot.
std::string ReadFileText(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace kov_test
