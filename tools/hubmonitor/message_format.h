// How the hub tools show a message: its id, its length, its data as hex and
// as text (bytes outside printable ASCII shown as ".").
#pragma once

#include <string>

namespace kov::hubtools {

// At most this many data bytes are shown unless `full` is set (a whole scan
// notice fits).
constexpr int kShownBytes = 264;
// Zero bytes at the end of the shown data, this many or more, are counted
// instead of listed.
constexpr int kZeroRunShown = 8;

// "message 219, 8 bytes: hex 20 00 00 00 20 00 00 00 | text .... ...."
// A length of 0 (or null data) shows "message 110, 0 bytes". Zero bytes at
// the end of the data are left out of the text; a long run of them shows as
// "+N zero bytes" in the hex.
std::string DescribeMessage(unsigned message, const void* data, int length, bool full);

}  // namespace kov::hubtools
