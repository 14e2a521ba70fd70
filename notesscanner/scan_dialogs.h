// The prompts of the Notes scanner: dialog 102 (a virus was found) and
// dialog 106 (the backup copy failed). Both are modal without owner.
#pragma once

#include <string>

#include "kov/ui/dialog.h"

namespace kov::notesift {

class VirusDialog : public ui::Dialog {
 public:
  VirusDialog(const std::string& virus, const std::string& subject, const std::string& file, bool ignore_only)
      : virus_(virus), subject_(subject), file_(file), ignore_only_(ignore_only) {}
  // IDOK with answer() and remember() set, or IDCANCEL.
  INT_PTR Run();
  int answer() const { return answer_; }
  bool remember() const { return remember_; }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;

 private:
  std::string virus_, subject_, file_;
  bool ignore_only_;
  int answer_ = 257;
  bool remember_ = false;
};

class BackupDialog : public ui::Dialog {
 public:
  explicit BackupDialog(const std::string& path) : path_(path) {}
  INT_PTR Run();
  int answer() const { return answer_; }
  bool remember() const { return remember_; }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;
  void OnCancel() override;

 private:
  std::string path_;
  int answer_ = 256;
  bool remember_ = false;
};

}  // namespace kov::notesift
