// A catalogue object over a temporary host folder: catalogues written by the
// test, software "installed" as folders with program files named by values
// under HKCU\Software\KovTrustTest, a fresh VnUser.db in the suite's data
// folder, and the stored protect list read back through KovPolicy.dll.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "act_def_list.h"
#include "kov/commhub.h"
#include "kov/user_rule_store_api.h"
#include "kov_test/rules_changed_sink.h"
#include "kov_test/temp_dir.h"

namespace trust_test {

constexpr char kTestKey[] = "Software\\KovTrustTest";

struct ProgramSpec {
  ProgramSpec(std::string exe_name, std::vector<int> rule_marks, bool has_rulelist = true)
      : exe(std::move(exe_name)), marks(std::move(rule_marks)), rulelist(has_rulelist) {}
  std::string exe;
  std::vector<int> marks;  // one API rule per mark; empty with rulelist = false: no RULELIST
  bool rulelist = true;
  std::string expend_path;
};

// One software element whose install folder is the value "Path" of
// HKCU\Software\KovTrustTest\<name> (IsPath 1).
std::string SoftXml(const std::string& name, int soft_id, int kind_id,
                    const std::vector<ProgramSpec>& programs);
// A whole catalogue; a list given as null is left out.
std::string CatalogueXml(int version, const char* support, const char* unsupport = "",
                         const char* kinds = "<K Id=\"1\" KindNameId=\"0\" KindName=\"Browser\"/>");

// The catalogue rule of mark `mark`, as SoftXml writes it.
kov::ApiRuleItem RuleOf(int mark);

// A hub client joined as the monitor service, keeping message 219.
using MonitorSink = kov_test::RulesChangedSink;

class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteCatalogue(const std::string& xml);
  // The catalogue and user folders in the test's host folder, the options in
  // its data folder, the XML reader and the hub library beside the test program.
  kov::trust::TrustFolders Folders() const;
  std::unique_ptr<kov::trust::CActDefList> NewList();
  // Makes the folder and program files of a software and registers the folder.
  std::string Install(const std::string& name, const std::vector<std::string>& exes);
  std::string HostFile(const std::string& name) const { return host_.File(name); }
  std::string DefApps() const { return folders_.DataFile("DefApps.ini"); }

  // The stored protect list, through KovPolicy.dll.
  std::vector<kov::ProcessProtectEntry> Stored();
  // Applies an entry through KovPolicy.dll (Op 1 when not set).
  void Store(kov::ProcessProtectEntry entry);
  const kov::ProcessProtectEntry* FindStored(const std::string& path);

  kov_test::ProductFolders folders_;
  kov_test::TempDir host_;
  kov_test::TempDir apps_;
  std::vector<kov::ProcessProtectEntry> stored_;
};

// An entry as the library writes it for `path` with the rules of `marks`.
kov::ProcessProtectEntry LibraryEntry(const std::string& path, const std::vector<int>& marks);

}  // namespace trust_test
