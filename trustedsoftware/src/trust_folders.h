// Where the trusted-software library finds its files: the catalogue and the
// user's folders beside the host program, its options in the suite's data
// folder, the XML reader and the hub library beside the host program.
#pragma once

#include <string>

namespace kov::trust {

struct TrustFolders {
  std::string host_folder;   // no trailing backslash
  std::string catalogue;     // host folder + "\KnownApps.xml"
  std::string user_ini;      // host folder + "\KnownAppsUser.ini"
  std::string def_apps_ini;  // data folder + "DefApps.ini"
  std::string xml_reader;    // host folder + "\VNXML.DLL"

  // The folders of the running program and of the suite ("Kov").
  static TrustFolders ForHostProgram();
  // All files in `host_folder`, options in `data_folder` (with trailing backslash).
  static TrustFolders In(const std::string& host_folder, const std::string& data_folder);
};

}  // namespace kov::trust
