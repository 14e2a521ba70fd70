// The suite's smaller libraries as the modules load them: the XML reader
// VNXML.DLL, the log library VnLog.dll and the common plug-in library
// VnCommon.dll, each through its exports and the objects they hand out.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kov/library_export.h"
#include "kov/plugin_factory.h"
#include "kov/vnlog.h"
#include "kov/win_handles.h"
#include "kov/xml_tree.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

TEST(LaneSuite, XmlReaderWalksADocument) {
  kov_test::TempDir dir;
  const std::string file = dir.File("lane.xml");
  ASSERT_TRUE(kov_test::WriteFileText(
      file,
      "<?xml version=\"1.0\"?>\r\n<Apps><App name=\"Lane\" count=\"42\"/><App name=\"Two\"/></Apps>\r\n"));
  kov::ScopedLibrary library(::LoadLibraryA(kov::kXmlReaderLibrary));
  auto get_object = kov::GetExport<kov::XmlGetDLLObjectFn>(library.Get(), "GetDLLObject");
  ASSERT_TRUE(get_object);
  // Asking for an unknown object number must give null.
  EXPECT_EQ(nullptr, get_object(kov::kXmlTreeObject + 1));
  kov::XMLTree* tree = get_object(kov::kXmlTreeObject);
  ASSERT_NE(nullptr, tree);
  ASSERT_NE(0, tree->LoadFile(file.c_str()));
  // GetRoot gives a node above the document element, so Apps is looked up as its child.
  kov::XmlNode apps = tree->FindChild(tree->GetRoot(), "Apps");
  ASSERT_NE(nullptr, apps);
  kov::XmlNode first = tree->FindChild(apps, "App");
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("Lane", tree->GetAttribute(first, "name"));
  EXPECT_EQ(42, tree->GetIntAttribute(first, "count"));
  // Asked on the first App, which has no children of its own, the count is 2: the two App
  // elements.
  EXPECT_EQ(2, tree->GetNodeCount(first));
  kov::XmlNode second = tree->NextSibling(first, 0);
  ASSERT_NE(nullptr, second);
  EXPECT_STREQ("Two", tree->GetAttribute(second, "name"));
  // A missing attribute reads as an empty string, not null, so callers can use the result as text
  // directly.
  EXPECT_STREQ("", tree->GetAttribute(second, "count"));
  EXPECT_EQ(nullptr, tree->NextSibling(second, 0));
  // Comes after the last use of the nodes and attribute strings, which were obtained from the
  // tree.
  tree->Release();
}

TEST(LaneSuite, LogLibraryWritesRecords) {
  kov_test::ProductFolders product;
  kov::ScopedLibrary library(::LoadLibraryA(kov::kVnLogLibrary));
  auto query = kov::GetExport<kov::QueryLogObjectFn>(library.Get(), "QueryModuleObj");
  auto release = kov::GetExport<kov::ReleaseLogObjectFn>(library.Get(), "ReleaseObj");
  ASSERT_TRUE(query && release);
  kov::IVnLog* log = query();
  ASSERT_NE(nullptr, log);
  // The first argument is logged as eight hexadecimal digits, so 0xBADC0DE appears below as
  // 0BADC0DE.
  EXPECT_EQ(
      1, log->WriteEventRecord(0xBADC0DE, 7, 3, "C:\\lane", "eicar.com", kov::kLogModuleNotes, 1700000000));
  EXPECT_EQ(1, log->WriteSummaryRecord(1700000000, 1700000009, kov::kLogModuleOffice, 2, 1, 12));
  release(log, log);
  // The file is read only after the log object has been released. Fields are separated by tabs,
  // and each record begins with E for an event or S for a summary.
  const std::string text = kov_test::ReadFileText(product.DataFile(kov::kVnLogFile));
  const std::string event =
      "E\t1700000000\t" + std::to_string(kov::kLogModuleNotes) + "\t0BADC0DE\t7\t3\tC:\\lane\teicar.com";
  const std::string summary =
      "S\t1700000000\t1700000009\t" + std::to_string(kov::kLogModuleOffice) + "\t2\t1\t12";
  // Searching the text instead of comparing it whole allows for other content in the file around
  // the two records.
  EXPECT_NE(std::string::npos, text.find(event)) << text;
  EXPECT_NE(std::string::npos, text.find(summary)) << text;
}

TEST(LaneSuite, CommonLibraryHandsOutAndTakesBackItsObjects) {
  kov::ScopedLibrary library(::LoadLibraryA(kov::kVnCommonLibrary));
  auto get_object = kov::GetExport<kov::GetDLLObjectFn>(library.Get(), "GetDLLObject");
  auto release_object = kov::GetExport<kov::ReleaseDLLObjectFn>(library.Get(), "ReleaseDLLObject");
  ASSERT_TRUE(get_object && release_object);
  struct Case {
    int id;
    const char* name;
  } cases[] = {{10, "language service"}, {16, "virus information"}};
  for (const Case& c : cases) {
    void* object = kov::StepBackObject(get_object(c.id, 0));
    ASSERT_NE(nullptr, object) << c.name;
    // The first pointer-sized word of an object with virtual functions is its table pointer, so a
    // non-null value there is the sign of an interface.
    EXPECT_NE(nullptr, *static_cast<void**>(object)) << c.name << ": an interface with its table";
    // The object goes back under the same number it was asked for with.
    EXPECT_EQ(1, release_object(c.id, object)) << c.name;
  }
  // The address of a local variable stands for a pointer the library never handed out, and giving
  // it back must return 0.
  int not_an_object = 0;
  EXPECT_EQ(0, release_object(10, &not_an_object));
  EXPECT_EQ(nullptr, get_object(12345, 0));
}

}  // namespace
}  // namespace lane
