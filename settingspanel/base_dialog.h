// CBaseDialog: the base of every settings page and of the custom level
// dialog. It ties controls and property-list items to configuration items
// through binding tables: reads the items into working values, shows them,
// takes the user's changes back and marks what changed, copies level
// presets, and writes the changed items.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "enter_escape_filter.h"
#include "kov/ui/dialog.h"
#include "property_list.h"
#include "setting_binding.h"

namespace kov::panel {

// The hidden static control whose rectangle the property list takes.
constexpr int kPropertyListPlaceholder = 1103;

class CBaseDialog : public ui::Dialog {
 public:
  // `table`: the page's rows; `level_table`: its level-dependent rows (or
  // null); `layout`: the property layout (or null). With `owns_table` the
  // dialog frees the value holders of both tables when it is destroyed.
  CBaseDialog(SettingBinding* table, SettingBinding* level_table, const PropertyLayoutRow* layout,
              bool owns_table = true);
  ~CBaseDialog() override;

  // Reads every row of `table` (null: the dialog's table). 1, or 0 at the
  // first read that fails.
  int LoadBindings(SettingBinding* table = nullptr);
  // Writes the rows of `table` (null: the dialog's table), only the changed
  // ones when `changed_only`. 1 when done or nothing to do (changed flag 0),
  // 0 at the first write that fails; later rows stay unwritten.
  int SaveBindings(SettingBinding* table = nullptr, bool changed_only = true);
  // Copies the preset of `level` (1..3) into the working values of `table`
  // (null: the level table, else the dialog's table). 1, or 0 at the first
  // read that fails or for a level outside 1..3.
  int LoadLevelPreset(int level, SettingBinding* table = nullptr);

  virtual void FitToParent();
  virtual int InitPage(bool fit, bool focus);
  virtual int ValidateNumberEdit(int control, int minimum, int maximum);
  virtual int UpdateTempFromUI();
  virtual int UpdateUIFromTemp();
  virtual int MarkItemLocked(PropertyItem* item, bool locked);
  // Name, description and choice texts of a property id; empty for ids the
  // vocabulary lacks. Always 1.
  virtual int GetPropertyText(uint32_t property_id, std::wstring* name, std::wstring* description,
                              std::wstring* choices);
  virtual void BuildPropertyList();
  // Page hooks.
  virtual int ReloadFromConfig() { return 1; }
  virtual void PageHook(int /*first*/, int /*second*/) {}

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  bool IsLevelPending() const { return level_pending_; }
  void SetLevelPending(bool pending) { level_pending_ = pending; }
  SettingBinding* Table() const { return table_; }
  SettingBinding* LevelTable() const { return level_table_; }
  PropertyList* GetPropertyList() const { return list_.get(); }
  const std::wstring& HelpTopic() const { return help_topic_; }
  void SetHelpTopic(const std::wstring& topic) { help_topic_ = topic; }

 protected:
  // The value a control of kind 10, 11 or 12 keeps in its own object (the
  // level slider's level); null when the page has no such control.
  virtual int32_t* ControlValue(int /*control*/) { return nullptr; }
  void OnDestroy() override;

 private:
  int TakeRowFromUI(SettingBinding* row);
  int ShowRow(SettingBinding* row);
  // The dialog's table and, when different, its level table.
  template <typename Fn>
  int ForEachRow(Fn fn);

  SettingBinding* table_;
  SettingBinding* level_table_;
  const PropertyLayoutRow* layout_;
  std::unique_ptr<PropertyList> list_;
  PropertyItem* group_ = nullptr;  // group under construction
  bool changed_ = false;
  bool owns_table_;
  bool level_pending_ = false;
  std::wstring help_topic_;
  EnterEscapeFilter keys_;  // Enter and Escape never close the dialog
};

}  // namespace kov::panel
