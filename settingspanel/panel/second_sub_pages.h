// The second sub pages: the file monitor's incremental-scan word (item 116)
// and network switch, and the mail monitor's outgoing-mail switch.
#pragma once

#include <cstdint>

#include "monitor_page.h"

namespace kov::panel {

class FileSecondSubPage final : public MonitorPage {
 public:
  FileSecondSubPage();
  int UpdateTempFromUI() override;
  void ApplyNotWritten() override { word_written_ = false; }
  uint32_t IncrementalWord() const { return word_; }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;

 private:
  void EnableScanChoices();
  uint32_t word_ = 0x80000000u;  // as last read or written
  bool word_written_ = true;     // false: the last apply's write of word_ did not reach the file
};

class MailSecondSubPage final : public MonitorPage {
 public:
  MailSecondSubPage();

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;

 private:
  bool busy_ = false;  // the list editor is open
};

}  // namespace kov::panel
