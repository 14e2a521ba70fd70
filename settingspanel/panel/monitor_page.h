// What the page container asks of each of its pages: its template, its
// tables, how it is applied and which monitor bit it announces.
#pragma once

#include <cstdint>
#include <string>

#include "base_dialog.h"
#include "kov/ui/skin_part.h"

namespace kov::panel {

class MonitorPage : public CBaseDialog {
 public:
  MonitorPage(UINT template_id, uint32_t monitor_bit, const char* skin_section, const wchar_t* help_topic,
              SettingBinding* table, SettingBinding* engine_table, bool owns_table = true)
      : CBaseDialog(table, nullptr, nullptr, owns_table),
        template_id_(template_id),
        monitor_bit_(monitor_bit),
        skin_section_(skin_section),
        engine_table_(engine_table),
        owns_engine_table_(owns_table) {
    SetHelpTopic(help_topic);
  }
  ~MonitorPage() override {
    if (engine_table_ && owns_engine_table_) FreeBindingValues(engine_table_);
  }

  UINT TemplateId() const { return template_id_; }
  uint32_t MonitorBit() const { return monitor_bit_; }
  SettingBinding* EngineTable() const { return engine_table_; }

  // Reads the page table, then the engine-switch table. 1 or 0.
  int LoadAll() { return LoadBindings() && (!engine_table_ || LoadBindings(engine_table_)) ? 1 : 0; }
  // Writes the changed rows of both tables.
  void SaveAll() {
    SaveBindings();
    if (engine_table_) SaveBindings(engine_table_);
  }
  // An apply of this page was not written: what the page took as written
  // is written again by the next apply.
  virtual void ApplyNotWritten() {}

 protected:
  void StartSkin() {
    skin_.Load();
    skin_.ThemeWindow(Handle(), skin_section_, Module());
  }
  void OnDestroy() override {
    skin_.Unskin(Handle());
    CBaseDialog::OnDestroy();
  }

 private:
  UINT template_id_;
  uint32_t monitor_bit_;
  const char* skin_section_;
  SettingBinding* engine_table_;
  bool owns_engine_table_;
  ui::SkinPart skin_;
};

}  // namespace kov::panel
