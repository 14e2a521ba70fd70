// A client of ClamAV's scanning daemon (clamd) over TCP: PING and INSTREAM,
// one connection per request (ClamdClient) or one kept for many (ClamdSession).
// Every wait (connect, send, reply) is bounded by the timeout.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kov {

enum class ClamdStatus {
  kClean,
  kFound,        // `virus` holds the engine's name
  kTooLarge,     // the object exceeds clamd's StreamMaxLength
  kNoEngine,     // no connection to clamd (refused, or connect timed out)
  kReadFailed,   // the object could not be read (missing, locked, deleted meanwhile)
  kBroken,       // clamd closed the connection or answered something else
  kTimeout,      // clamd took longer than the timeout to take or answer the stream
  kEngineError,  // clamd answered "... ERROR"
  kOverLimits,   // clamd skipped part of the object (Heuristics.Limits.Exceeded, AlertExceedsMax)
};

struct ClamdReply {
  ClamdStatus status = ClamdStatus::kBroken;
  std::string virus;
  std::string detail;  // what went wrong, for the debug log
  std::string head;    // the object's first bytes (up to 4), as sent
};

class Connection;
struct StreamBuffers;

class ClamdClient {
 public:
  ClamdClient(std::string host, int port, int timeout_ms);
  ~ClamdClient();
  ClamdClient(const ClamdClient&) = delete;
  ClamdClient& operator=(const ClamdClient&) = delete;

  // True when clamd answers PONG; otherwise *why says what failed.
  bool Ping(std::string* why);
  ClamdReply ScanBytes(const void* data, size_t size);

 private:
  // `read` fills up to `capacity` bytes and returns how many, 0 at the end,
  // -1 when the object cannot be read.
  ClamdReply ScanStream(const std::function<int(char* buffer, int capacity)>& read);

  std::string host_;
  int port_;
  int timeout_ms_;
  bool winsock_ = false;
};

// A session of clamd (zIDSESSION ... zEND): one connection kept for many
// objects, one object at a time. After anything but a clean, found or
// over-limits answer the connection is dropped and the next object opens a
// new one; a kept connection that clamd closed meanwhile (its idle time-out)
// is tried once more on a new one. Used by one thread at a time.
class ClamdSession {
 public:
  ClamdSession(std::string host, int port, int timeout_ms);
  ~ClamdSession();
  ClamdSession(const ClamdSession&) = delete;
  ClamdSession& operator=(const ClamdSession&) = delete;

  // Scans a file's bytes (opened for reading, shared).
  ClamdReply ScanFile(const std::wstring& path);

 private:
  std::string host_;
  int port_;
  int timeout_ms_;
  bool winsock_ = false;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<StreamBuffers> buffers_;  // kept from one file to the next
};

}  // namespace kov
