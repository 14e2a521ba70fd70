/*
 * Collects the engine's settings from the product's ini file. Each value starts from the default
 * in EngineSettings or a folder derived from the install and data paths, and an ini entry replaces
 * it only when present and usable.
 */
#include "kov/engine_settings.h"

#include <windows.h>

#include "kov/paths.h"

namespace kov {
namespace {

std::string ReadText(const char* key, const std::string& fallback) {
  // The empty default makes a missing key and an empty one alike: both have length 0 and give the
  // fallback.
  char value[MAX_PATH] = {};
  int length = ReadProductIniString(kEngineIni, kEngineSection, key, "", value, sizeof(value), "Kov");
  return length > 0 ? std::string(value, length) : fallback;
}

// Three characters are kept so that "C:\" stays a root; "C:\Data\" becomes "C:\Data".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

EngineSettings LoadEngineSettings() {
  EngineSettings settings;
  char install[MAX_PATH] = {};
  GetInstallPath("Kov", install, sizeof(install));
  char data[MAX_PATH] = {};
  GetDataPath(sizeof(data), "Kov", data);
  settings.host = ReadText("Host", settings.host);
  settings.port = ReadProductIniInt(kEngineIni, kEngineSection, "Port", settings.port, "Kov");
  settings.signatures = WithoutTrailingSlash(ReadText("Signatures", std::string(install) + "\\Signatures"));
  settings.quarantine = WithoutTrailingSlash(ReadText("Quarantine", std::string(data) + "Quarantine"));
  int timeout = ReadProductIniInt(kEngineIni, kEngineSection, "TimeoutMs", settings.timeout_ms, "Kov");
  if (timeout > 0) settings.timeout_ms = timeout;
  int connections = ReadProductIniInt(kEngineIni, kEngineSection, "Connections", settings.connections, "Kov");
  // Out of range keeps the default, so 17 is ignored rather than cut to 16.
  if (connections >= 1 && connections <= 16) settings.connections = connections;
  return settings;
}

}  // namespace kov
