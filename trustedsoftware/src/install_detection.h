// Finding where a catalogue software is installed and where its programs
// are: the user's folder from "KnownAppsUser.ini" or the registry value the
// catalogue names, the program paths under it, their version texts and icons.
#pragma once

#include <map>
#include <string>

#include "catalogue_records.h"

namespace kov::trust {

// The "KnownAppsUser.ini" key of a software: KindId * 1000 + SoftId.
std::string UserFolderKey(const SoftItem& soft);

// The folder the software's registry value names, ending with a backslash and
// followed by `suffix`; empty when the key or value is missing.
std::string RegistryInstallLocation(const SoftItem& soft, const char* suffix);

// The folders the user chose: section "SOFTID" of `user_ini`, key to folder,
// read once for a whole catalogue.
using UserFolders = std::map<std::string, std::string>;
UserFolders ReadUserFolders(const std::string& user_ini);

// Sets InstallDir and Installed from the user's folder (`user_ini`, section
// "SOFTID", or the map read from it) or the registry; returns Installed.
int DetectInstallFolder(SoftItem* soft, const std::string& user_ini);
int DetectInstallFolder(SoftItem* soft, const UserFolders& user_folders);

// Sets FullPath, Entry.ProcessName and Exists, and forgets the version
// texts and icons of an earlier detection.
void DetectProgram(ExeItem* program, const std::string& install_dir);

// Reads Version, Description and the icons of an existing program, once per
// detection: only the dialog shows them, and a program file's resources
// cost more to read than all of its detection.
void ReadProgramDetails(ExeItem* program);

// The product (or file) version and the description of a program file; false
// when it has no version resource.
bool ReadVersionTexts(const std::string& path, std::string* version, std::string* description);

}  // namespace kov::trust
