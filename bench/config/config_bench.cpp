// How long the settings panel takes to read its items, in three ways:
//  1. g_CfgMamanger.GetItemInt per item (one environment and node open each);
//  2. the panel's read: ReadWriteItem, ReadInt and GetItemAttribute per item;
//  3. one environment, each node opened once, all its items read from it.
// And one SetItemInt, which rewrites the file.
// The items: the current settings of the three monitors and the high preset
// of the engine switches, as in the default configuration.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "kov/app_manager_loader.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = {60000, kov::LogProfile::kNullTextAsEmpty, true};

namespace {

// Odd on purpose: of 15 sorted times, index 15 / 2 = 7 has seven times below it and seven above.
constexpr int kRounds = 15;

// The path is kept as a flat word list so that the timed loops can pass data() straight on,
// without building anything per item.
struct ItemRef {
  std::vector<uint32_t> path;  // with the closing 0
  uint32_t item;
};

// Ticks are scaled by 1000 before the division, so the result is in milliseconds with its fraction
// kept: 25000 ticks at 10 MHz give 2.5. Only differences between two calls mean anything.
double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Median time of `rounds` runs of `run`, in milliseconds.
template <class Run>
double Median(int rounds, Run run) {
  // Needs at least one round, because the middle element is read without a check. An even number
  // of rounds would give the upper of the two middle times, not their average.
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    double start = Now();
    run();
    // The clock is read before push_back stores the time, so growing the vector is not counted.
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Accepts the node 0x4002 itself and whatever lies below 0x4002/2 and 0x4002/3 at any depth, since
// only the first two numbers are compared. The path must not be empty.
bool PanelNode(const kov::NodePath& path) {
  return path[0] == 0x4002 && (path.size() == 1 || path[1] == 2 || path[1] == 3);
}

}  // namespace

int main() {
  std::string text;
  FILE* in = fopen(KOV_DEFAULT_CONFIG_FILE, "rb");
  if (!in) {
    fprintf(stderr, "cannot read %s\n", KOV_DEFAULT_CONFIG_FILE);
    return 1;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0) text.append(buffer, got);
  fclose(in);
  kov::ConfigTree tree;
  std::string error;
  if (!kov::ParseConfigText(text, &tree, &error)) {
    fprintf(stderr, "default configuration: %s\n", error.c_str());
    return 1;
  }
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  // GetTempPathA returns a folder with its closing backslash, so the name is appended directly.
  // The benchmark works on this copy because the SetItemInt measurement rewrites the file it is
  // given.
  std::string file = std::string(temp) + "config_bench_VnConfig.cfg";
  if (kov::ConfigStore::Replace(file, tree) != kov::kCfgOk) {
    fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  std::vector<ItemRef> items;
  // Holds the same item ids as `items`, grouped by node. Both are filled in one walk, so the three
  // read measurements cover the same items and differ only in how often a node is opened.
  std::map<kov::NodePath, std::vector<uint32_t>> by_node;
  for (const auto& [path, node] : tree.nodes) {
    if (!PanelNode(path)) continue;
    for (const auto& entry : node) {
      std::vector<uint32_t> words(path.begin(), path.end());
      // The readers get a bare pointer without a length, so the 0 marks the end: {0x4002, 2} is
      // passed as 0x4002, 2, 0. The keys of by_node stay without it, and the bulk read adds it
      // again.
      words.push_back(0);
      items.push_back({words, entry.first});
      by_node[path].push_back(entry.first);
    }
  }

  if (!kov::g_CfgMamanger.Initialize(file.c_str(), 0)) {
    fprintf(stderr, "the item reader cannot use %s\n", file.c_str());
    return 1;
  }
  // Every value read is added here and the total is printed at the end, which keeps the reads from
  // being optimised away. Each round adds again, so the checksum changes with kRounds as well as
  // with the configuration.
  long long sum = 0;
  double per_item = Median(kRounds, [&] {
    for (const ItemRef& ref : items) sum += kov::g_CfgMamanger.GetItemInt(ref.path.data(), ref.item, 0);
  });
  double panel_read = Median(kRounds, [&] {
    for (const ItemRef& ref : items) {
      kov::IVNConfigNode* node = kov::g_CfgMamanger.ReadWriteItem(ref.path.data(), kov::kItemReaderAccess);
      if (!node) continue;
      int32_t value = 1;
      uint32_t size = 4, attribute = 0, attribute_size = 4;
      node->ReadInt(ref.item, &value, &size);
      node->GetItemAttribute(ref.item, kov::kAttrFlags, &attribute, &attribute_size);
      sum += value + attribute;
      // Released inside the loop, so that opening and letting go of the node both count for each
      // item.
      node->Release();
    }
  });
  const uint32_t levels[] = {0x4002, 0};
  // The current level is read first and the same number is written back in each of the five
  // rounds, so the timed writes leave the setting as it was; 2 is used if the item cannot be read.
  int level = kov::g_CfgMamanger.GetItemInt(levels, 10, 2);
  double one_write = Median(5, [&] { kov::g_CfgMamanger.SetItemInt(levels, 10, level); });
  kov::g_CfgMamanger.Uninitialize();

  kov::ScopedLibrary library;
  kov::IVNAppMgr* app_mgr = nullptr;
  // The order matters: app_mgr is still null until LoadAppManager succeeds, and || calls
  // SetConfigFile only then.
  if (kov::LoadAppManager(nullptr, &library, &app_mgr, nullptr) != kov::kLoadOk ||
      app_mgr->SetConfigFile(file.c_str()) != 0) {
    fprintf(stderr, "cannot load VNAPPMGR.DLL\n");
    return 1;
  }
  // Creating the environment and getting the configuration manager are inside the timed run, so
  // this figure carries the set-up once per round, spread over all items.
  double bulk = Median(kRounds, [&] {
    kov::IVNAppEnv* env = nullptr;
    const uint32_t descriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4002};
    app_mgr->CreateAppEnv(&env, 0x4002, 0, descriptor);
    void* cfg = nullptr;
    env->GetConfig()->QueryInterface(kov::VNIID_IVNCfgMgr, &cfg);
    kov::IVNCfgMgr* cfg_mgr = static_cast<kov::IVNCfgMgr*>(cfg);
    for (const auto& [path, ids] : by_node) {
      std::vector<uint32_t> words(path.begin(), path.end());
      words.push_back(0);
      uint32_t flags = kov::kNodeRead;
      kov::IVNConfigNode* node = nullptr;
      if (cfg_mgr->OpenNode(words.data(), &flags, descriptor, &node) != 0) continue;
      for (uint32_t id : ids) {
        int32_t value = 0;
        node->ReadInt(id, &value, nullptr);
        sum += value;
      }
      node->Release();
    }
    cfg_mgr->Release();
    env->Release();
  });
  // Must come before the end of main, where `library` goes out of scope: the object's code lives
  // in that DLL.
  app_mgr->Release();
  DeleteFileA(file.c_str());

  printf("settings panel items: %u in %u nodes (median of %d rounds)\n", static_cast<unsigned>(items.size()),
         static_cast<unsigned>(by_node.size()), kRounds);
  printf("  item reader, one node open per item (GetItemInt):        %8.2f ms  (%.3f ms an item)\n", per_item,
         per_item / items.size());
  printf("  panel read per item (ReadWriteItem, ReadInt, attribute): %8.2f ms  (%.3f ms an item)\n",
         panel_read, panel_read / items.size());
  printf("  bulk read, one open per node:                            %8.2f ms  (%.3f ms an item)\n", bulk,
         bulk / items.size());
  printf("  one SetItemInt (the file rewritten and replaced):        %8.2f ms\n", one_write);
  printf("(checksum %lld)\n", sum);
  return 0;
}
