// CActDefDlg, the trusted-software dialog (module name "UserRule"): the
// catalogue's software by kind, installed only or all, with a check box per
// software, the selected software's version, description and icon, a folder
// the user corrects by hand, and Apply, which writes the choice to the user
// rule database through the catalogue object.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>

#include "act_def_list.h"
#include "folder_chooser.h"
#include "kov/commhub.h"
#include "kov/ui/plugin_dialog.h"
#include "sort_list_view.h"
#include "trust_folders.h"

namespace kov::trust {

class CActDefDlg final : public ui::PluginDialog {
 public:
  explicit CActDefDlg(TrustFolders folders = TrustFolders::ForHostProgram());
  ~CActDefDlg() override;

  // The folder choice of Change path (default: the shell's folder browser).
  void SetFolderChooser(FolderChooser chooser) { choose_folder_ = std::move(chooser); }
  CActDefList& List() { return list_; }
  // True while a close waits for Apply to finish writing (read by tests from
  // another thread).
  bool ClosePending() const { return close_pending_.load(); }

  void OnTranslated() override;

 protected:
  bool OnInit() override;
  void OnDestroy() override;
  bool OnCommand(int code, int id, HWND control) override;
  bool OnButtonClicked(int id, HWND control) override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;
  void OnOk() override;
  void OnCancel() override;

 private:
  // The library's hub sink: message 100 closes the dialog.
  class HubSink final : public IHubSink {
   public:
    int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;
    std::atomic<HWND> window{nullptr};
  };

  std::wstring Text(UINT id) const;
  void SetColumns();
  void BuildImages();
  void FillKinds();
  void Fill(bool empty_first);
  void ShowDetails(int row);
  void RecordChecks();
  void Apply();
  void KindChanged();
  void ShowAllChanged();
  void ChangePath();
  void Complain(UINT text_id, const std::wstring& soft_name);

  CActDefList list_;
  SortListView soft_list_;
  HIMAGELIST images_ = nullptr;
  HICON window_icon_big_ = nullptr;
  HICON window_icon_small_ = nullptr;
  HubSink sink_;
  FolderChooser choose_folder_ = BrowseForFolder;
  bool initialised_ = false;
  bool read_only_ = false;                  // the catalogue or the rule store could not be read
  bool updating_ = false;                   // Apply is writing (and may be asking)
  std::atomic<bool> close_pending_{false};  // a close arrived while Apply was writing
  bool filling_ = false;
  int kind_filter_ = 0;
  int current_row_ = -1;
  int show_all_ = 0;
  std::wstring not_found_;
};

}  // namespace kov::trust
