/*
 * Writes the default configuration into the product's data folder, opens the global configuration
 * manager on it and closes that manager when the test ends. The helpers read, write and lock items
 * through the manager, while FileBytes reads the file itself. The page keeps the property list's
 * notifications in arrival order and can refuse one kind of them.
 */
#include "panel_fixture.h"

#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/ui/message_box.h"
#include "page_test_resource.h"

namespace kov::panel::test {

void PanelConfigTest::SetUp() {
  ConfigTree tree;
  std::string error;
  ASSERT_TRUE(ParseConfigText(kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE), &tree, &error)) << error;
  // The file has to be in place before Initialize. A failed assertion here skips the test body,
  // but TearDown still runs.
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
}

void PanelConfigTest::TearDown() { g_CfgMamanger.Uninitialize(); }

int32_t PanelConfigTest::Stored(const uint32_t* path, uint32_t item) {
  return g_CfgMamanger.GetItemInt(path, item, kMissing);
}

bool PanelConfigTest::Store(const uint32_t* path, uint32_t item, int32_t value) {
  return g_CfgMamanger.SetItemInt(path, item, value) == 1;
}

bool PanelConfigTest::Lock(const uint32_t* path, uint32_t item) {
  IVNConfigNode* node = g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess);
  if (!node) return false;
  int result = node->LockItem(item);
  // The result is held in a local so that the node is released whether or not the lock succeeded.
  node->Release();
  return result == kCfgOk;
}

std::string PanelConfigTest::FileBytes() const {
  return kov_test::ReadFileText(product_.DataFile("VnConfig.cfg"));
}

int PanelConfigTest::Record(void* context, HWND, const std::wstring& text, UINT) {
  auto* test = static_cast<PanelConfigTest*>(context);
  test->messages_.push_back(text);
  test->captions_.push_back(ui::ApplicationTitle());
  return IDOK;
}

bool TestPage::Open() { return Create(IDD_TEST_PAGE, nullptr, ::GetModuleHandleW(nullptr)); }

int TestPage::Count(int code) const {
  int count = 0;
  for (const Notice& notice : notices) count += notice.code == code ? 1 : 0;
  return count;
}

bool TestPage::OnInit() {
  // Pairs of control id and entry count. The entries go in before InitPage because a combo box
  // refuses to select an index it has no entry for.
  static const int kCombos[][2] = {{2049, 4}, {2053, 3}, {1083, 4}};
  for (const auto& combo : kCombos) {
    for (int i = 0; i < combo[1]; ++i) {
      ::SendMessageW(Item(combo[0]), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"choice"));
    }
  }
  InitPage(false, false);
  return false;
}

bool TestPage::OnNotify(int, NMHDR* header, LRESULT* result) {
  auto* notice = reinterpret_cast<NMPROPERTYITEM*>(header);
  int code = static_cast<int>(header->code);
  // Recorded before the answer is chosen, so a vetoed notification is counted too.
  notices.push_back({code, notice->item});
  *result = code == veto_code ? 1 : 0;
  return true;
}

int32_t* TestPage::ControlValue(int control) { return control == 1021 || control == 1031 ? &level : nullptr; }

}  // namespace kov::panel::test
