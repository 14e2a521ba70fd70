// The suite's folders and INI settings. Products are registered under
// HKLM\SOFTWARE\Ostrel\<product> with the text values "installpath" (folder of
// the programs) and "datapath" (folder of data and settings). Every helper
// takes the size of its output buffer and never writes past it.
#pragma once

namespace kov {

// Reads "installpath" of `product` into `out` without a trailing backslash.
// Returns 1 when the value was read, else 0 (the output is then empty).
int GetInstallPath(const char* product, char* out, int size);

// Appends "datapath" of `product` to `out` (callers pass a cleared buffer),
// followed by a backslash when the value is not empty. Returns the length of
// the output text.
int GetDataPath(int size, const char* product, char* out);

// use_registry: "installpath" as stored (trailing backslash kept).
// Otherwise the (all-users or per-user) application-data folder followed by
// \Ostrel\<product>, both folders created when missing (a file named Ostrel is
// replaced by the folder). Returns the length of the output, or 0 when the
// Ostrel folder could not be made.
int GetProductFolder(int use_registry, int all_users, char* out, const char* product, int size);

// A name with a drive ("D:...") is copied as it is; any other name is put
// after the product's data path (or stands alone without one). Returns 1, or
// 0 for a null name or one shorter than 2 characters.
int ResolveProductFile(int size, char* out, const char* name, const char* product);

// GetPrivateProfileIntA on the resolved file; -1 when the name cannot be resolved.
int ReadProductIniInt(const char* file, const char* section, const char* key, int def, const char* product);

// A decimal or "0x" hexadecimal number; the default for a missing, empty,
// zero or non-numeric value.
unsigned ReadProductIniNumber(const char* file, const char* section, const char* key, unsigned def,
                              const char* product);

// GetPrivateProfileStringA on the resolved file: the length it returns, or -1
// when the name cannot be resolved.
int ReadProductIniString(const char* file, const char* section, const char* key, const char* def, char* out,
                         int size, const char* product);

}  // namespace kov
