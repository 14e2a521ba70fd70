// VnCommon.dll's object 10 as the dialogs call it: the language the data
// folder's "Language.ini" chooses, read from the language folder, whatever
// the file holds, and asked from two threads at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "kov/language_service.h"
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// Section number under which the tests look up their texts. The damaged files below spell it out
// as 4100000 in their bytes, so both must change together.
constexpr unsigned kBlock = 4100000;

class LanguageServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_.Reset(LoadHostLibrary(kVnCommonLibrary));
    ASSERT_TRUE(library_);
    auto get = GetExport<GetDLLObjectFn>(library_.Get(), "GetDLLObject");
    ASSERT_NE(nullptr, get);
    // The export hands out a pointer that StepBackObject must move before it can serve as the
    // interface; casting the raw result would call through the wrong address.
    service_ = static_cast<ILanguageService*>(StepBackObject(get(kLanguageServiceObject, 0)));
    ASSERT_NE(nullptr, service_);
    // Language files in a folder of their own; one more beside that folder.
    folder_ = root_.File("LANGUAGE");
    ::CreateDirectoryA(folder_.c_str(), nullptr);
    WriteLanguage(folder_ + "\\Chinese.lng", "Chinese", "中文");
    WriteLanguage(folder_ + "\\English.lng", "English", "English");
    // A well-formed file, so a lookup that left the folder would succeed and show itself as the
    // name "Outside" instead of just failing.
    WriteLanguage(root_.File("Outside.lng"), "Outside", "outside the folder");
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed assertion in SetUp, when service_ may still be
    // null.
    if (service_) service_->SetLanguageFolder("");
  }

  static void WriteLanguage(const std::string& path, const char* name, const char* text) {
    ASSERT_TRUE(kov_test::WriteFileText(path, std::string("\xEF\xBB\xBF[Info]\r\nName=") + name + "\r\n[" +
                                                  std::to_string(kBlock) + "]\r\n1=" + text + "\r\n"));
  }
  void Choose(const char* current) {
    if (!current) {
      ::DeleteFileA(product_.DataFile("Language.ini").c_str());
      return;
    }
    kov_test::WriteFileText(product_.DataFile("Language.ini"),
                            std::string("[Language]\r\nCurrent=") + current + "\r\n");
  }
  std::string Name() {
    char name[64] = {};
    service_->GetLanguageName(name, sizeof(name));
    return name;
  }
  std::wstring Text(unsigned id, int size = kLanguageTextSize) {
    // Filled with '#' so that a zero result can be told apart: an emptied buffer gives an empty
    // string, an untouched one gives "not emptied" and fails the comparison.
    std::wstring text(static_cast<size_t>(size), L'#');
    const int length = service_->GetTextW(kBlock, id, &text[0], size);
    return length > 0 ? text.substr(0, static_cast<size_t>(length))
                      : (text[0] == L'\0' ? L"" : L"not emptied");
  }

  // Members are destroyed in reverse order, so library_ goes before the temporary folders its
  // service was reading from.
  kov_test::ProductFolders product_{"Kov"};
  kov_test::TempDir root_;
  std::string folder_;
  ScopedLibrary library_;
  ILanguageService* service_ = nullptr;
};

TEST_F(LanguageServiceTest, CurrentNamesAFileOfTheLanguageFolderOnly) {
  // An absent, empty or path-like value falls back to Chinese and still starts; a plain name with
  // no file, such as Klingon, does not start and leaves the name empty.
  const struct {
    const char* current;  // null: no Language.ini
    int started;
    const char* name;
  } cases[] = {
      {"English", 1, "English"},
      {"english", 1, "English"},
      {nullptr, 1, "Chinese"},
      {"", 1, "Chinese"},
      {"..\\Outside", 1, "Chinese"},
      {"../Outside", 1, "Chinese"},
      {"..", 1, "Chinese"},
      {"C:\\Outside", 1, "Chinese"},
      {"Klingon", 0, ""},  // a language without a file: no texts at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current ? c.current : "(no Language.ini)");
    Choose(c.current);
    EXPECT_EQ(c.started, service_->SetLanguageFolder(folder_.c_str()));
    EXPECT_EQ(c.name, Name());
    if (c.started == 0) {
      EXPECT_EQ(L"", Text(1));
    }
  }
  // The absolute path of a file that does exist is refused as well.
  Choose(root_.File("Outside").c_str());
  EXPECT_EQ(1, service_->SetLanguageFolder(folder_.c_str()));
  EXPECT_EQ("Chinese", Name());
}

TEST_F(LanguageServiceTest, DamagedFilesGiveNoTextsAndNoCrash) {
  const std::string long_text(4000, 'x');
  // started is 1 wherever [Info] gives a usable Name, even when the wanted text is missing; the
  // first three files have no such name and give 0.
  const struct {
    const char* name;
    std::string bytes;
    int started;
    unsigned id;
    std::wstring text;  // of block kBlock, id `id`
  } cases[] = {
      {"empty", "", 0, 1, L""},
      {"no [Info] name", "[4100000]\r\n1=text\r\n", 0, 1, L""},
      {"binary", std::string("\x00\xFF[Info]\x00Name=\xC3\r\n", 16) + std::string(5000, '\x80'), 0, 1, L""},
      {"cut in a section name", "[Info]\r\nName=Cut\r\n[41000", 1, 1, L""},
      {"cut after the equals sign", "[Info]\r\nName=Cut\r\n[4100000]\r\n1=", 1, 1, L""},
      {"block number too large", "[Info]\r\nName=Big\r\n[99999999999]\r\n1=big\r\n[4100000]\r\n2=ok\r\n", 1,
       2, L"ok"},
      {"id not a number", "[Info]\r\nName=Odd\r\n[4100000]\r\nx1=odd\r\n-1=neg\r\n3=three\r\n", 1, 3,
       L"three"},
      {"invalid UTF-8 kept apart", "[Info]\r\nName=Bad\r\n[4100000]\r\n4=a\xC3\x28z\r\n5=fine\r\n", 1, 5,
       L"fine"},
      {"escapes", "[Info]\r\nName=Esc\r\n[4100000]\r\n7=\\r\\n\\ta\\\\b\\x\r\n", 1, 7, L"\r\n\ta\\b\\x"},
      {"a text of 4,000 characters", "[Info]\r\nName=Long\r\n[4100000]\r\n6=" + long_text + "\r\n", 1, 6,
       std::wstring(4000, L'x')},
  };
  // The cases reuse one file name, so each pass depends on the file being read afresh. The last
  // case stays loaded after the loop, and the checks below it rely on its 4,000-character text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kov_test::WriteFileText(folder_ + "\\Damaged.lng", c.bytes));
    Choose("Damaged");
    EXPECT_EQ(c.started, service_->SetLanguageFolder(folder_.c_str()));
    EXPECT_EQ(c.text, Text(c.id));
  }
  // The long text needs room for all of it: a smaller buffer gets nothing,
  // emptied, never a cut text.
  EXPECT_EQ(L"", Text(6, 1024));
  char narrow[1024];
  std::memset(narrow, '#', sizeof(narrow));
  EXPECT_EQ(0, service_->GetTextA(kBlock, 6, narrow, sizeof(narrow)));
  EXPECT_EQ('\0', narrow[0]);
  std::string whole(kLanguageTextSize, '\0');
  EXPECT_EQ(4000, service_->GetTextA(kBlock, 6, &whole[0], kLanguageTextSize));
}

// Shared by the test and its reading thread: stop goes in, the two counters come out. The counters
// can be plain ints because the test reads them after the wait, when the thread has ended.
struct Reader {
  ILanguageService* service;
  std::atomic<bool> stop{false};
  int reads = 0;
  int odd = 0;  // texts that were neither language's whole text
  static DWORD WINAPI Main(void* self) {
    auto* reader = static_cast<Reader*>(self);
    for (; !reader->stop.load(); ++reader->reads) {
      wchar_t text[64] = {};
      reader->service->GetTextW(kBlock, 1, text, 64);
      const std::wstring got = text;
      // Empty is accepted, since a read may fall into a switch; a mixture such as the start of one
      // text and the end of the other counts as odd.
      if (got != L"中文" && got != L"English" && !got.empty()) ++reader->odd;
    }
    return 0;
  }
};

TEST_F(LanguageServiceTest, TwoThreadsReadWhileTheLanguageChanges) {
  Choose("English");
  ASSERT_EQ(1, service_->SetLanguageFolder(folder_.c_str()));
  Reader reader;
  reader.service = service_;
  ScopedHandle thread(::CreateThread(nullptr, 0, Reader::Main, &reader, 0, nullptr));
  ASSERT_TRUE(thread);
  // The other UI thread switches the language back and forth meanwhile.
  int switches = 0;
  // Even passes choose Chinese and odd ones English, so pass 199 leaves English loaded and the
  // last check finds a text.
  for (; switches < 200; ++switches) {
    Choose(switches % 2 ? "English" : "Chinese");
    EXPECT_EQ(1, service_->Refresh());
  }
  // Set before the wait, or the thread would loop on until the wait times out.
  reader.stop.store(true);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), 60000));
  EXPECT_GT(reader.reads, 0);
  EXPECT_EQ(0, reader.odd);
  EXPECT_NE(L"", Text(1));
}

}  // namespace
}  // namespace kov
