// Copying and appending C texts into fixed byte buffers: the result is always
// zero-terminated and never longer than size - 1 characters.
#pragma once

namespace kov {

// Replaces `out` by `text`, cut to fit. Returns the length of the output.
int CopyBounded(char* out, int size, const char* text);

// Appends `text` to `out`, cut to fit. Returns the length of the output.
int AppendBounded(char* out, int size, const char* text);

// Length of `out`, at most size - 1 (a buffer without terminator is cut).
int BoundedLength(char* out, int size);

}  // namespace kov
