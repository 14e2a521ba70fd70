// The panel's single-item reads and writes through the item reader
// g_CfgMamanger: one node open per item, the item's attribute word read with
// its value, CommitNode after every successful write (or one for all of them
// in a write batch), and the configuration error box when a node cannot be
// opened or a write fails.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kov::panel {

// Reads an integer item (an item the node lacks reads as `missing`, 1 unless
// told) and its attribute word (preset to 0). 1, or 0 when the node cannot be
// opened.
int ReadNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t* value, uint32_t* attribute,
                   int32_t missing = 1);
// Reads a text item (default empty) and its attribute word.
int ReadTextItem(HWND owner, const uint32_t* path, uint32_t item, std::string* text, uint32_t* attribute);
// 1 when written and committed; 0 after the error box.
int WriteNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t value);
int WriteTextItem(HWND owner, const uint32_t* path, uint32_t item, const std::string& text);

// While a batch lives, the reads and writes of the thread that made it go
// through nodes opened with deferred writes: the writes are checked at once
// (a refused one shows its box as before) and wait; the reads see them.
// Commit writes them all in one commit of the configuration file. One batch
// at a time; one left uncommitted commits when it ends.
class ConfigWriteBatch {
 public:
  ConfigWriteBatch();
  ~ConfigWriteBatch();
  ConfigWriteBatch(const ConfigWriteBatch&) = delete;
  ConfigWriteBatch& operator=(const ConfigWriteBatch&) = delete;

  // 1 when written (or nothing waits); 0 after the write error box naming the
  // batch's first item: then nothing of the batch was written.
  int Commit(HWND owner);
  // Called by the writes: a change of `item` of `path` waits.
  void Note(const uint32_t* path, uint32_t item);

 private:
  std::vector<uint32_t> first_path_, last_path_;  // with the closing 0
  uint32_t first_item_ = 0;
  bool waiting_ = false;
};

// The text of the configuration error box: the read or write message, each
// node id and the item as "  %x", and the repair advice.
std::wstring ConfigErrorText(const uint32_t* path, uint32_t item, bool write);
void ConfigErrorBox(HWND owner, const uint32_t* path, uint32_t item, bool write);

}  // namespace kov::panel
