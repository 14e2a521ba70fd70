// Settings of the scan engine, shared by the scan middle layer, the virus
// information service, the quarantine program and the command-line scanner.
// They live in "KovEngine.ini" in the suite's data folder, section "Engine":
//   Host        clamd's address (default 127.0.0.1)
//   Port        clamd's TCP port (default 3310)
//   Signatures  the signature folder clamd loads (default <install>\Signatures)
//   Quarantine  the quarantine folder (default <data>\Quarantine)
//   TimeoutMs   how long one reply of clamd may take (default 30000)
//   Connections how many files a scan sends to clamd at once (default 4, 1 to 16;
//               clamd scans up to its MaxThreads at once)
#pragma once

#include <string>

namespace kov {

constexpr char kEngineIni[] = "KovEngine.ini";
constexpr char kEngineSection[] = "Engine";

struct EngineSettings {
  std::string host = "127.0.0.1";
  int port = 3310;
  std::string signatures;  // no trailing backslash
  std::string quarantine;  // no trailing backslash
  int timeout_ms = 30000;
  int connections = 4;
};

// Reads the settings of product "Kov"; missing values take their defaults.
EngineSettings LoadEngineSettings();

}  // namespace kov
