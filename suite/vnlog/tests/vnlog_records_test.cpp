// VnLog.dll as its callers bind it (QueryModuleObj / ReleaseObj): the records
// it writes are read back from the record file and printed by VnLogView.exe
// with virus names and outcome texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kov/virus_info.h"
#include "kov/virus_name_store.h"
#include "kov/vnlog.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "log_record_file.h"
#include "program_run.h"
#include "scan_samples.h"

namespace {

TEST(VnLogRecords, WrittenThroughTheLibraryReadBackAndPrinted) {
  kov_test::ProductFolders product;
  kov_test::TempDir temp;
  // Declared after the two folder objects, the library holder is destroyed before them, as locals
  // go in reverse order.
  kov_test::WriteEngineSettings(product.DataDir(), 1, product.DataFile("Quarantine"),
                                product.DataFile("debug.log"));
  kov::ScopedLibrary library(::LoadLibraryA(kov::kVnLogLibrary));
  ASSERT_TRUE(library);
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // pointer types.
  auto query = reinterpret_cast<kov::QueryLogObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.Get(), "QueryModuleObj")));
  auto release = reinterpret_cast<kov::ReleaseLogObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(library.Get(), "ReleaseObj")));
  ASSERT_TRUE(query && release);
  kov::IVnLog* log = query();
  ASSERT_NE(nullptr, log);

  // Records carry this id and no name, so the name in VnLogView's line has to be looked up. The
  // text expected below is the plain "Kov.Test.Eicar", although the name remembered next ends in
  // ".UNOFFICIAL".
  const uint32_t eicar = kov::VirusIdFromName("Kov.Test.Eicar");
  // The scan that wrote these records kept the name the engine reported.
  ASSERT_TRUE(kov::VirusNameWriter(kov::VirusNameStorePath()).Remember("Kov.Test.Eicar.UNOFFICIAL"));
  // In the last row the tab becomes one space and the carriage return and line feed one each, so
  // "odd\tname\r\n.nsf" is stored with a single space after "odd" and two before ".nsf". That row
  // also uses virus id 0, which is printed as "UnKnown".
  const struct {
    const char* name;
    uint32_t virus, type, module, time;
    std::string folder, file;                // as written (ANSI)
    std::string stored_folder, stored_file;  // UTF-8, tabs and breaks made spaces
    const char* printed;                     // a piece of VnLogView's line
  } events[] = {
      {"deleted by the command-line scanner", eicar, 5, kov::kLogModuleCommandLine, 1700000000, "C:\\data",
       "eicar.com", "C:\\data", "eicar.com",
       "KovScan deleted           Kov.Test.Eicar         C:\\data\\eicar.com"},
      {"archive member from Office", eicar, 15, kov::kLogModuleOffice, 1700000001, "C:\\docs", "a.zip>>x.com",
       "C:\\docs", "a.zip>>x.com", "Office  inside an archive"},
      {"tab and line break in the name, no folder", 0, 2, kov::kLogModuleNotes, 1700000002, "",
       "odd\tname\r\n.nsf", "", "odd name  .nsf",
       "Notes   ignored           UnKnown                odd name  .nsf"},
  };
  for (const auto& e : events) {
    EXPECT_EQ(1,
              log->WriteEventRecord(e.virus, 0, e.type, e.folder.c_str(), e.file.c_str(), e.module, e.time))
        << e.name;
  }
  EXPECT_EQ(1, log->WriteSummaryRecord(1700000000, 1700000042, kov::kLogModuleCommandLine, 3, 2, 10));
  release(log, log);

  std::vector<kov::LogRecord> records = kov::ReadLogRecords(product.DataFile(kov::kVnLogFile));
  // Three events and one summary. This has to be fatal, because records[0] to records[3] are
  // indexed below.
  ASSERT_EQ(4u, records.size());
  for (size_t i = 0; i < 3; ++i) {
    const auto& e = events[i];
    const auto& f = records[i].fields;
    EXPECT_EQ('E', records[i].kind) << e.name;
    ASSERT_EQ(7u, f.size()) << e.name;
    EXPECT_EQ(std::to_string(e.time), f[0]) << e.name;
    EXPECT_EQ(std::to_string(e.module), f[1]) << e.name;
    // The id is the one field written in hexadecimal. f[3], the virus_field argument passed as 0,
    // is not compared.
    EXPECT_EQ(e.virus, static_cast<uint32_t>(strtoul(f[2].c_str(), nullptr, 16))) << e.name;
    EXPECT_EQ(std::to_string(e.type), f[4]) << e.name;
    EXPECT_EQ(e.stored_folder, f[5]) << e.name;
    EXPECT_EQ(e.stored_file, f[6]) << e.name;
  }
  EXPECT_EQ('S', records[3].kind);
  // Order: start, end, module, viruses, removed, objects. 68 is kLogModuleCommandLine in decimal,
  // so changing that constant fails here.
  EXPECT_EQ((std::vector<std::string>{"1700000000", "1700000042", "68", "3", "2", "10"}), records[3].fields);

  kov_test::ProgramRun view = kov_test::RunProgram(temp, "VnLogView.exe", "");
  EXPECT_EQ(0, view.exit_code) << view.output;
  EXPECT_TRUE(view.Has("4 records")) << view.output;
  // The expected pieces include the column padding, so a changed column width fails here too.
  for (const auto& e : events) EXPECT_TRUE(view.Has(e.printed)) << e.name << "\n" << view.output;
  EXPECT_TRUE(view.Has("KovScan summary: 3 viruses, 2 removed, 10 objects, 42 s")) << view.output;
}

}  // namespace
