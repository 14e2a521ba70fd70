// How much the binding engine adds to the settings panel's reads:
//  1. a bare loop through the item reader: for every row of the file page
//     and its engine switches the current item with its attribute, and for
//     every switch its three presets;
//  2. the same reads through CBaseDialog (LoadBindings of both tables,
//     LoadLevelPreset 1..3);
//  3. the page appearing: both tables loaded, the window created, the
//     property list built and filled;
//  4. applying a level change: the preset copied in and the changed rows written.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base_dialog.h"
#include "catalogue.h"
#include "config_access.h"
#include "config_store.h"
#include "config_text.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

using namespace kov::panel;

constexpr int kRounds = 15;

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

template <class Run>
double Median(int rounds, Run run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    double start = Now();
    run();
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

class BenchPage : public CBaseDialog {
 public:
  using CBaseDialog::CBaseDialog;

 protected:
  bool OnInit() override {
    InitPage(false, false);
    return false;
  }
};

std::string ReadText(const char* name) {
  std::string text;
  FILE* in = fopen(name, "rb");
  if (!in) return text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0) text.append(buffer, got);
  fclose(in);
  return text;
}

}  // namespace

int main() {
  kov::ConfigTree tree;
  std::string error;
  if (!kov::ParseConfigText(ReadText(KOV_DEFAULT_CONFIG_FILE), &tree, &error)) {
    fprintf(stderr, "default configuration: %s\n", error.c_str());
    return 1;
  }
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  std::string file = std::string(temp) + "panel_bench_VnConfig.cfg";
  if (kov::ConfigStore::Replace(file, tree) != kov::kCfgOk ||
      !kov::g_CfgMamanger.Initialize(file.c_str(), 0)) {
    fprintf(stderr, "cannot use %s\n", file.c_str());
    return 1;
  }

  long long sum = 0;
  int reads = 0;
  double bare = Median(kRounds, [&] {
    reads = 0;
    for (SettingBinding* table : {g_FileBindings, g_FileEngineBindings}) {
      for (SettingBinding* row = table; !IsTableEnd(*row); ++row) {
        int32_t value = 0;
        uint32_t attribute = 0;
        ReadNumberItem(nullptr, row->node, row->item, &value, &attribute);
        sum += value + attribute;
        ++reads;
        for (const uint32_t* preset : row->level_nodes) {
          if (!preset) continue;
          ReadNumberItem(nullptr, preset, row->item, &value, &attribute);
          sum += value;
          ++reads;
        }
      }
    }
  });
  double engine = Median(kRounds, [&] {
    BenchPage page(g_FileBindings, g_FileEngineBindings, kFileLayout);
    page.LoadBindings(g_FileBindings);
    page.LoadBindings(g_FileEngineBindings);
    for (int level = 1; level <= 3; ++level) page.LoadLevelPreset(level, g_FileEngineBindings);
  });
  double appear = Median(kRounds, [&] {
    BenchPage page(g_FileBindings, g_FileEngineBindings, kFileLayout);
    page.LoadBindings(g_FileBindings);
    page.LoadBindings(g_FileEngineBindings);
    page.Create(100, nullptr, GetModuleHandleW(nullptr));
  });
  int level = 1;
  double apply = Median(kRounds, [&] {
    BenchPage page(g_FileEngineBindings, nullptr, nullptr);
    page.LoadBindings();
    page.LoadLevelPreset(level);
    page.SaveBindings();
    level = level == 1 ? 3 : 1;  // every round changes the switches
  });
  kov::g_CfgMamanger.Uninitialize();
  DeleteFileA(file.c_str());

  printf("file page: %d reads of an item and its attribute (median of %d rounds)\n", reads, kRounds);
  printf("  bare loop through the item reader:               %8.2f ms  (%.3f ms a read)\n", bare,
         bare / reads);
  printf("  CBaseDialog: LoadBindings, LoadLevelPreset 1..3:  %8.2f ms\n", engine);
  printf("  page appears (loads, window, property list):      %8.2f ms\n", appear);
  printf("  level change applied (preset read, rows written): %8.2f ms\n", apply);
  printf("(checksum %lld)\n", sum);
  return 0;
}
