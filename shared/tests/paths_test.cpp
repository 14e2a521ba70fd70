/*
 * Checks the path, INI and product folder helpers against real registry values and files.
 * ProductFolders supplies the install and data paths of one test product, the table rows replace
 * them, and each result is compared as exact text and length. ShellFolderOverride sends the
 * folder-creating tests to a temporary folder instead of the real application data. Product name
 * and registry are shared by the tests, so two copies running at once would disturb each other.
 */
#include "kov/paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

const char kProduct[] = "KovPathsTest";

// Points one shell folder (a value of "User Shell Folders") at another folder
// and restores it afterwards.
class ShellFolderOverride {
 public:
  // The old value is read before the new one is written, since the destructor has nothing else to
  // restore from.
  ShellFolderOverride(HKEY root, const char* value, const std::string& folder) : root_(root), value_(value) {
    ::RegCreateKeyExA(root_, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key_.Receive(), nullptr);
    char old[MAX_PATH] = {};
    // The byte held back from a zeroed buffer keeps the text terminated even if the registry data
    // has no null of its own.
    DWORD size = sizeof(old) - 1;
    had_old_ = ::RegQueryValueExA(key_.Get(), value_, nullptr, &old_type_, reinterpret_cast<BYTE*>(old),
                                  &size) == ERROR_SUCCESS;
    old_ = old;
    ::RegSetValueExA(key_.Get(), value_, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>(folder.size() + 1));
  }
  // A value that could not be read before is deleted, so the override leaves no entry behind.
  ~ShellFolderOverride() {
    if (had_old_)
      ::RegSetValueExA(key_.Get(), value_, 0, old_type_, reinterpret_cast<const BYTE*>(old_.c_str()),
                       static_cast<DWORD>(old_.size() + 1));
    else
      ::RegDeleteValueA(key_.Get(), value_);
  }

 private:
  static constexpr const char* kKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY root_;
  // Only the pointer is kept, and the destructor uses it again, so the text must outlive this
  // object.
  const char* value_;
  kov::ScopedKey key_;
  bool had_old_ = false;
  // An expandable text (REG_EXPAND_SZ) must go back under its own type: written back as REG_SZ,
  // its %variables% would no longer be expanded.
  DWORD old_type_ = REG_SZ;
  std::string old_;
};

// GetInstallPath drops a trailing backslash, while GetProductFolder gives the stored text
// unchanged. The stored text has to fit before it is trimmed: "C:\Suite\" has 9 characters and
// needs 10 bytes with its null, so a buffer of 9 gives nothing, although the trimmed "C:\Suite"
// would fit there.
TEST(InstallPath, TrailingBackslashRules) {
  static const struct {
    const char* stored;
    int buffer;
    int result;
    const char* install_path;    // GetInstallPath
    const char* product_folder;  // GetProductFolder with the registry switch
  } cases[] = {
      {"C:\\Suite\\", 260, 1, "C:\\Suite", "C:\\Suite\\"},
      {"C:\\Suite", 260, 1, "C:\\Suite", "C:\\Suite"},
      {"C:\\", 260, 1, "C:", "C:\\"},
      {"", 260, 1, "", ""},
      {"C:\\Suite\\", 10, 1, "C:\\Suite", "C:\\Suite\\"},  // exactly fits
      {"C:\\Suite\\", 9, 0, "", ""},                       // does not fit: nothing, never a cut path
  };
  kov_test::ProductFolders folders(kProduct);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("installpath \"") + c.stored + "\" buffer " + std::to_string(c.buffer));
    folders.SetValue("installpath", c.stored);
    char out[300];
    // With the array full of x, an empty result proves that the call wrote the terminator itself.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(kov::GetInstallPath(kProduct, out, c.buffer), c.result);
    EXPECT_STREQ(out, c.install_path);
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(kov::GetProductFolder(1, 0, out, kProduct, c.buffer),
              static_cast<int>(std::strlen(c.product_folder)));
    EXPECT_STREQ(out, c.product_folder);
    // This is the first byte behind the size the call was told; the array of 300 leaves room for
    // it even at 260.
    EXPECT_EQ(out[c.buffer], 'x') << "wrote past the buffer";
  }
}

TEST(InstallPath, MissingProductGivesNothing) {
  kov_test::ProductFolders folders(kProduct);
  // The constructor has just written the key, so it must be removed again to get an unknown
  // product.
  folders.RemoveKey();
  // The old content shows that a failing call empties the output.
  char out[MAX_PATH] = "junk";
  EXPECT_EQ(kov::GetInstallPath(kProduct, out, sizeof(out)), 0);
  EXPECT_STREQ(out, "");
  char data[MAX_PATH] = {};
  EXPECT_EQ(kov::GetDataPath(sizeof(data), kProduct, data), 0);
  EXPECT_STREQ(data, "");
  EXPECT_EQ(kov::GetInstallPath(nullptr, out, sizeof(out)), 0);
}

// The backslash is added to a non-empty value without looking at its end, so "C:\Data\" comes back
// with two. "C:\Data" has 7 characters: a buffer of 7 cannot hold it with its null, 8 holds it
// without the backslash, and 9 holds both.
TEST(DataPath, AlwaysEndsWithBackslash) {
  static const struct {
    const char* stored;
    int buffer;
    const char* expected;
  } cases[] = {
      {"C:\\Data", 260, "C:\\Data\\"},
      {"C:\\Data\\", 260, "C:\\Data\\\\"},
      {"", 260, ""},
      {"C:\\Data", 7, ""},          // the value does not fit
      {"C:\\Data", 8, "C:\\Data"},  // no room left for the backslash
      {"C:\\Data", 9, "C:\\Data\\"},
  };
  kov_test::ProductFolders folders(kProduct);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("datapath \"") + c.stored + "\" buffer " + std::to_string(c.buffer));
    folders.SetValue("datapath", c.stored);
    char out[300] = {};
    // The x bytes start right behind the buffer, so a result without its terminator would run on
    // into them and fail the text comparison.
    std::memset(out + c.buffer, 'x', sizeof(out) - c.buffer);
    EXPECT_EQ(kov::GetDataPath(c.buffer, kProduct, out), static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(out, c.expected);
  }
}

// A name with a drive is used as it is, and other names go under the data folder of the product.
// An unknown product gives the bare name back and still counts as success. Names shorter than two
// characters, or null, fail.
TEST(ResolveProductFile, DriveNamesAndBareNames) {
  kov_test::ProductFolders folders(kProduct);
  const std::string data = folders.DataDir() + "\\";
  static const struct {
    const char* name;
    const char* product;
    int result;
    bool in_data_folder;  // else the output is the name itself
  } cases[] = {
      {"D:\\x.ini", kProduct, 1, false}, {"KOV.INI", kProduct, 1, true},
      {"sub\\a.ini", kProduct, 1, true}, {"KOV.INI", "KovNoSuchProduct", 1, false},
      {"ab", kProduct, 1, true},         {"a", kProduct, 0, false},
      {"", kProduct, 0, false},          {nullptr, kProduct, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name ") + (c.name ? c.name : "(null)") + " product " + c.product);
    char out[MAX_PATH] = {};
    EXPECT_EQ(kov::ResolveProductFile(sizeof(out), out, c.name, c.product), c.result);
    // Failed cases must stop here, because one of them has a null name, which cannot be added to a
    // string.
    if (c.result == 0) continue;
    EXPECT_EQ(std::string(out), (c.in_data_folder ? data : std::string()) + c.name);
  }

  // Unlike the install path, a full name that is too long is cut and still gives 1: "D:\long" is 7
  // characters, and the null fills the eighth byte.
  char small[8];
  EXPECT_EQ(kov::ResolveProductFile(sizeof(small), small, "D:\\long\\name.ini", kProduct), 1);
  EXPECT_STREQ(small, "D:\\long");
}

TEST(IniReaders, NumbersTextsAndIntegers) {
  kov_test::ProductFolders folders(kProduct);
  ASSERT_TRUE(kov_test::WriteFileText(folders.DataFile("T.INI"),
                                      "[S]\r\nlower=0x1a\r\nupper=0X1A\r\ndec=26\r\nzero=0\r\nempty=\r\n"
                                      "word=abc\r\nneg=-1\r\nbig=0xFFFFFFFF\r\nhexzero=0x0\r\n"
                                      "trail=26 ; note\r\nname=host.log\r\n"));
  // The default is 7, and a 7 comes back for zero in either notation as well as for empty,
  // non-numeric and missing values: a stored zero cannot be told from no number. Hex works with
  // either case of the prefix (0x1a is 16 + 10 = 26), -1 wraps to 0xFFFFFFFF, and text after the
  // digits is ignored.
  static const struct {
    const char* key;
    unsigned expected;
  } numbers[] = {
      {"lower", 26},  {"upper", 26},        {"dec", 26},          {"zero", 7},    {"empty", 7},  {"word", 7},
      {"missing", 7}, {"neg", 0xFFFFFFFFu}, {"big", 0xFFFFFFFFu}, {"hexzero", 7}, {"trail", 26},
  };
  for (const auto& c : numbers) {
    EXPECT_EQ(kov::ReadProductIniNumber("T.INI", "S", c.key, 7, kProduct), c.expected) << "key " << c.key;
  }
  EXPECT_EQ(kov::ReadProductIniNumber("X", "S", "dec", 7, kProduct), 7u) << "unresolvable name";
  EXPECT_EQ(kov::ReadProductIniNumber("NONE.INI", "S", "dec", 7, kProduct), 7u) << "missing file";

  EXPECT_EQ(kov::ReadProductIniInt("T.INI", "S", "dec", 5, kProduct), 26);
  EXPECT_EQ(kov::ReadProductIniInt("T.INI", "S", "missing", 5, kProduct), 5);
  EXPECT_EQ(kov::ReadProductIniInt("T.INI", "S", "dec", 5, nullptr), 5) << "no product: the Windows folder";
  // A name that cannot be resolved gives -1 here and not the default, unlike the number reader
  // above.
  EXPECT_EQ(kov::ReadProductIniInt("T", "S", "dec", 5, kProduct), -1);
  EXPECT_EQ(kov::ReadProductIniInt(nullptr, "S", "dec", 5, kProduct), -1);

  char text[MAX_PATH] = {};
  // The result is the length of the text: 8 for "host.log", and 3 for the default "def" below.
  EXPECT_EQ(kov::ReadProductIniString("T.INI", "S", "name", "def", text, sizeof(text), kProduct), 8);
  EXPECT_STREQ(text, "host.log");
  EXPECT_EQ(kov::ReadProductIniString("T.INI", "S", "missing", "def", text, sizeof(text), kProduct), 3);
  EXPECT_STREQ(text, "def");
  EXPECT_EQ(kov::ReadProductIniString(nullptr, "S", "name", "def", text, sizeof(text), kProduct), -1);
  // Five bytes hold four characters and the null, so "host.log" is cut to "host".
  char small[5];
  kov::ReadProductIniString("T.INI", "S", "name", "", small, sizeof(small), kProduct);
  EXPECT_STREQ(small, "host");

  // A full path is used as given, whatever the product.
  const std::string full = folders.DataFile("T.INI");
  EXPECT_EQ(kov::ReadProductIniNumber(full.c_str(), "S", "upper", 7, "KovNoSuchProduct"), 26u);
}

// The all-users switch picks the shell folder: 0 the user's AppData, 1 the common one, whose
// override needs write access to HKEY_LOCAL_MACHINE. A plain file in the place of the Ostrel
// folder must give way to a folder.
TEST(ProductFolder, CreatesFoldersAndReplacesAFileNamedOstrel) {
  static const struct {
    int all_users;
    HKEY root;
    const char* shell_value;
    bool file_named_ostrel;
  } cases[] = {
      {0, HKEY_CURRENT_USER, "AppData", false},
      {0, HKEY_CURRENT_USER, "AppData", true},
      {1, HKEY_LOCAL_MACHINE, "Common AppData", false},
      {1, HKEY_LOCAL_MACHINE, "Common AppData", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shell_value) + (c.file_named_ostrel ? " with a file named Ostrel" : ""));
    kov_test::TempDir appdata;
    // Declared after the temporary folder, so the shell value is restored before that folder is
    // deleted.
    ShellFolderOverride redirect(c.root, c.shell_value, appdata.Path());
    if (c.file_named_ostrel) {
      ASSERT_TRUE(kov_test::WriteFileText(appdata.File("Ostrel"), "not a folder"));
    }

    char out[MAX_PATH] = {};
    const std::string expected = appdata.Path() + "\\Ostrel\\" + kProduct;
    EXPECT_EQ(kov::GetProductFolder(0, c.all_users, out, kProduct, sizeof(out)),
              static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(out), expected);
    const DWORD attributes = ::GetFileAttributesA(expected.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is ruled
    // out first.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));

    // A second call finds both folders in place.
    EXPECT_EQ(kov::GetProductFolder(0, c.all_users, out, kProduct, sizeof(out)),
              static_cast<int>(expected.size()));

    // A buffer too small for the path gives 0 and an empty output.
    char small[12] = "junk";
    EXPECT_EQ(kov::GetProductFolder(0, c.all_users, small, kProduct, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
  }
}

TEST(ProductFolder, OstrelThatCannotBeMadeGivesZero) {
  kov_test::TempDir appdata;
  // Neither "missing" nor "deeper" exists, so Ostrel has no parent folder to be made in.
  ShellFolderOverride redirect(HKEY_CURRENT_USER, "AppData", appdata.Path() + "\\missing\\deeper");
  char out[MAX_PATH] = {};
  EXPECT_EQ(kov::GetProductFolder(0, 0, out, kProduct, sizeof(out)), 0);
}

}  // namespace
