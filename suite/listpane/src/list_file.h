// The list files of the editor: a text file with a header and one record a
// line, fields separated by tabs.
//
//   KovList 1
//   name=<list name>
//   type=<list type>
//   fields=<number of fields>
//   <field>\t<field>...
//
// Field texts escape "\" as "\\", tab as "\t", line ends as "\n" and "\r".
#pragma once

#include <string>
#include <vector>

namespace listpane {

using Record = std::vector<std::string>;

// Reads `path`. A missing file is an empty list (true). False, with the
// reason in `error`, for a file that is not a list file of `type` with
// `field_count` fields or has a damaged record.
bool LoadListFile(const std::string& path, int type, int field_count, std::vector<Record>* records,
                  std::string* error);
// Writes the list into a new temporary file of a unique name beside `path`,
// flushed to the disk. Its name, or empty on failure (nothing left behind).
std::string WriteListTemporary(const std::string& path, const std::string& name, int type, int field_count,
                               const std::vector<Record>& records);
// Moves a temporary of WriteListTemporary over `path`; false (the temporary
// deleted, `path` as it was) when it cannot.
bool ReplaceWithTemporary(const std::string& temporary, const std::string& path);
// Writes the list through a temporary file that then replaces `path`.
bool SaveListFile(const std::string& path, const std::string& name, int type, int field_count,
                  const std::vector<Record>& records);

}  // namespace listpane
