// The host program: the executable of the current process, whose folder
// holds the suite's skins, "NetConfig.ini" and "Language\LangBase.ini".
#pragma once

#include <string>

namespace kov::ui {

// Full path of the current process's executable.
std::string HostProgramPath();
// Its folder, with a trailing backslash.
std::string FolderOf(const std::string& path);
// The last component of a path.
std::string FileNameOf(const std::string& path);
bool FileExists(const std::string& path);  // exists and is not a folder

}  // namespace kov::ui
