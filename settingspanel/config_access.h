// The panel's single-item reads and writes through the item reader
// g_CfgMamanger: one node open per item, the item's attribute word read with
// its value, CommitNode after every successful write, and the configuration
// error box when a node cannot be opened or a write fails.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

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

// The text of the configuration error box: the read or write message, each
// node id and the item as "  %x", and the repair advice.
std::wstring ConfigErrorText(const uint32_t* path, uint32_t item, bool write);
void ConfigErrorBox(HWND owner, const uint32_t* path, uint32_t item, bool write);

}  // namespace kov::panel
