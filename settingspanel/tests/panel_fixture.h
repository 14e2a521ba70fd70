// What the panel's tests share: product "Kov" whose data folder holds the
// suite's default configuration, the item reader opened on it, a recorder of
// the panel's message boxes, and a page built on CBaseDialog that records
// the property list's notifications.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base_dialog.h"
#include "kov_test/temp_dir.h"
#include "panel_message_box.h"

namespace kov::panel::test {

constexpr int32_t kMissing = -12345;

class PanelConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The stored integer, or kMissing.
  static int32_t Stored(const uint32_t* path, uint32_t item);
  static bool Store(const uint32_t* path, uint32_t item, int32_t value);
  static bool Lock(const uint32_t* path, uint32_t item);
  // A snapshot of the whole configuration file, to show that nothing was written.
  std::string FileBytes() const;

  kov_test::ProductFolders product_{"Kov"};
  std::vector<std::wstring> messages_;  // texts of the panel's message boxes
  std::vector<std::wstring> captions_;  // and their captions

 private:
  static int Record(void* context, HWND, const std::wstring& text, UINT);
  ScopedMessageBoxHandler boxes_{&PanelConfigTest::Record, this};
};

// A page over the file monitor's test template (combos 2049, 2053, 1083,
// edit 1187, check boxes 1037, 1066, 1072, property list at 1103).
class TestPage : public CBaseDialog {
 public:
  using CBaseDialog::CBaseDialog;
  bool Open();  // modeless

  struct Notice {
    int code;
    PropertyItem* item;
  };
  std::vector<Notice> notices;
  int veto_code = 0;   // the notification answered with 1
  int32_t level = -1;  // the level slider's value (control 1021 or 1031)
  int Count(int code) const;

 protected:
  bool OnInit() override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;
  int32_t* ControlValue(int control) override;
};

}  // namespace kov::panel::test
