// The whole settings panel against the engine's bare reads and writes:
//  1. ShowDialog(1) until the main dialog is shown with all pages bound
//     (found by the test support's window poll, so its interval is included);
//  2. an Apply that changes the file monitor's level (slider, then Apply:
//     the preset copied in, the changed rows written, the broadcast sent);
//  3. the bare item reads of the same rows (file page and engine switches,
//     with their presets) and the bare writes of the engine switches and the
//     level item, through the item reader (one commit each), and one such
//     write alone: the cost of one commit, which the Apply is measured against.
// Product "Kov" is pointed at a scratch folder with the default configuration.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "config_access.h"
#include "config_store.h"
#include "config_text.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"
#include "show_panel.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

using namespace kov::panel;

constexpr int kRounds = 9;

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

DWORD WINAPI PanelThread(void*) { return static_cast<DWORD>(ShowPanel(1)); }

// The start-up steps of the current round: name and time since its start.
double g_round_start = 0;
std::vector<std::pair<std::string, double>> g_steps;
void NoteStep(const char* step) { g_steps.push_back({step, Now() - g_round_start}); }

BOOL CALLBACK FindSlider(HWND window, LPARAM found) {
  if (::GetDlgCtrlID(window) != IDC_FILE_SLIDER) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

}  // namespace

int main() {
  kov_test::ProductFolders product("Kov");
  kov::ConfigTree tree;
  std::string error;
  if (!kov::ParseConfigText(kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE), &tree, &error) ||
      kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree) != kov::kCfgOk) {
    fprintf(stderr, "default configuration: %s\n", error.c_str());
    return 1;
  }
  kov_test::WriteFileText(product.DataFile("kov.ini"),
                          "[INSTALLED]\r\nMONFILE=1\r\nMONMAIL=1\r\nMONWEB=1\r\n");

  std::vector<double> shown, applied, apply_clicks;
  int last_level = 0;
  std::vector<std::string> step_names;
  std::vector<std::vector<double>> step_times;  // per step, the time it took, each round
  SetStartupStepObserver(NoteStep);
  for (int round = 0; round < kRounds; ++round) {
    DWORD thread_id = 0;
    double start = Now();
    g_round_start = start;
    g_steps.clear();
    kov::ScopedHandle thread(::CreateThread(nullptr, 0, PanelThread, nullptr, 0, &thread_id));
    HWND main = kov_test::WaitForThreadWindow(thread_id, thread.Get(), [](HWND window) {
      return ::GetDlgItem(window, IDC_MONITOR_TREE) != nullptr;
    });
    if (!main) {
      fprintf(stderr, "the panel did not open\n");
      return 1;
    }
    shown.push_back(Now() - start);
    // The steps were told before the window showed; the last one is the
    // rest, until this thread saw the window.
    g_steps.push_back({"until the window is seen", shown.back()});
    double previous = 0;
    for (size_t i = 0; i < g_steps.size(); ++i) {
      if (step_times.size() <= i) {
        step_names.push_back(g_steps[i].first);
        step_times.emplace_back();
      }
      step_times[i].push_back(g_steps[i].second - previous);
      previous = g_steps[i].second;
    }
    // The file page's slider: the only control 1021 of the dialog.
    HWND slider = nullptr;
    ::EnumChildWindows(main, FindSlider, reinterpret_cast<LPARAM>(&slider));
    int level = round % 2 ? kLevelLow : kLevelHigh;
    last_level = level;
    start = Now();
    ::SendMessageW(slider, TBM_SETPOS, TRUE, level);
    ::SendMessageW(::GetParent(slider), WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level),
                   reinterpret_cast<LPARAM>(slider));
    double clicked = Now();
    ::SendMessageW(::GetDlgItem(main, IDC_MAIN_APPLY), BM_CLICK, 0, 0);
    applied.push_back(Now() - start);
    apply_clicks.push_back(Now() - clicked);
    ::SendMessageW(::GetDlgItem(main, IDC_MAIN_CANCEL), BM_CLICK, 0, 0);
    ::WaitForSingleObject(thread.Get(), 30000);
  }

  if (!kov::g_CfgMamanger.Initialize("Kov", 0)) return 1;
  // The Apply did its work: the level chosen last is stored, with its preset.
  int32_t stored_level = 0, stored_switch = 0, preset_switch = 0;
  uint32_t attribute = 0;
  ReadNumberItem(nullptr, kLevelNode, kFileLevelItem, &stored_level, &attribute);
  ReadNumberItem(nullptr, g_FileEngineBindings[0].node, g_FileEngineBindings[0].item, &stored_switch,
                 &attribute);
  ReadNumberItem(nullptr, g_FileEngineBindings[0].level_nodes[last_level - 1], g_FileEngineBindings[0].item,
                 &preset_switch, &attribute);
  if (stored_level != last_level || stored_switch != preset_switch) {
    fprintf(stderr, "the Apply did not store level %d and its preset\n", last_level);
    return 1;
  }
  std::vector<double> reads, writes, commits;
  long long sum = 0;
  int read_count = 0, write_count = 0;
  for (int round = 0; round < kRounds; ++round) {
    double start = Now();
    read_count = 0;
    for (SettingBinding* table : {g_FileBindings, g_FileEngineBindings}) {
      for (SettingBinding* row = table; !IsTableEnd(*row); ++row) {
        int32_t value = 0;
        uint32_t attribute = 0;
        ReadNumberItem(nullptr, row->node, row->item, &value, &attribute);
        sum += value;
        ++read_count;
        for (const uint32_t* preset : row->level_nodes) {
          if (!preset) continue;
          ReadNumberItem(nullptr, preset, row->item, &value, &attribute);
          ++read_count;
        }
      }
    }
    reads.push_back(Now() - start);
    start = Now();
    write_count = 0;
    for (SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row, ++write_count) {
      WriteNumberItem(nullptr, row->node, row->item, round % 2);
    }
    WriteNumberItem(nullptr, kLevelNode, kFileLevelItem, round % 2 ? kLevelLow : kLevelHigh);
    writes.push_back(Now() - start);
    // One commit, three times a round: its median is the yardstick of the Apply.
    for (int again = 0; again < 3; ++again) {
      start = Now();
      WriteNumberItem(nullptr, kLevelNode, kFileLevelItem, (round + again) % 2 ? kLevelLow : kLevelHigh);
      commits.push_back(Now() - start);
    }
  }
  kov::g_CfgMamanger.Uninitialize();

  printf("settings panel, file monitor page (median of %d rounds)\n", kRounds);
  printf("  ShowDialog(1) until the main dialog is shown:       %8.2f ms\n", Median(shown));
  for (size_t i = 0; i < step_times.size(); ++i)
    printf("    %-48s %8.2f ms\n", step_names[i].c_str(), Median(step_times[i]));
  printf("  Apply of a level change (slider, Apply):            %8.2f ms\n", Median(applied));
  printf("    of which the Apply button:                        %8.2f ms\n", Median(apply_clicks));
  printf("  bare reads of the same %3d items and presets:       %8.2f ms\n", read_count, Median(reads));
  printf("  bare writes of the %2d engine switches and the level: %8.2f ms\n", write_count, Median(writes));
  printf("  one write of the level item (one commit, %2d times): %8.2f ms\n",
         static_cast<int>(commits.size()), Median(commits));
  printf("  Apply (slider, Apply) / one commit:                 %8.2f\n",
         Median(commits) > 0 ? Median(applied) / Median(commits) : 0.0);
  printf("  Apply button / one commit:                          %8.2f\n",
         Median(commits) > 0 ? Median(apply_clicks) / Median(commits) : 0.0);
  printf("(checksum %lld)\n", sum);
  return 0;
}
