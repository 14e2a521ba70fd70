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
// Writes the list through a temporary file that then replaces `path`.
bool SaveListFile(const std::string& path, const std::string& name, int type, int field_count,
                  const std::vector<Record>& records);

}  // namespace listpane
