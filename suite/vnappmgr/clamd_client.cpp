#include "clamd_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first
#include <windows.h>

#include "kov/win_handles.h"

#include <cctype>

namespace kov {

// One TCP connection to clamd; every wait bounded by the timeout.
class Connection {
 public:
  Connection() = default;
  ~Connection() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(const std::string& host, int port, int timeout_ms, std::string* why) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    // A dotted IPv4 address (inet_addr, as every supported Windows has it; the
    // broadcast address is no engine's).
    address.sin_addr.s_addr = inet_addr(host.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE) {
      *why = "bad address " + host;
      return false;
    }
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return Fail("socket", why);
    DWORD timeout = static_cast<DWORD>(timeout_ms);
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    // A request ends in small pieces (the last chunk's length, the 4-byte end
    // mark): without this each would wait for clamd's delayed acknowledgement.
    BOOL no_delay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
    // connect itself may wait for the system's own time-out (about 20 s):
    // connect without blocking and wait at most `timeout_ms` for the answer.
    std::string where = "connect to " + host + ":" + std::to_string(port);
    u_long non_blocking = 1;
    if (ioctlsocket(socket_, FIONBIO, &non_blocking) != 0) return Fail("ioctlsocket", why);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) return Fail(where, why);
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(socket_, &writable);
      FD_SET(socket_, &failed);
      timeval wait = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
      int ready = select(0, nullptr, &writable, &failed, &wait);
      if (ready == 0) {
        *why = where + " timed out after " + std::to_string(timeout_ms) + " ms";
        return false;
      }
      int error = 0;
      int length = sizeof(error);
      if (ready < 0 || FD_ISSET(socket_, &failed) ||
          getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error) {
        *why = where + " failed (winsock error " + std::to_string(error ? error : WSAGetLastError()) + ")";
        return false;
      }
    }
    non_blocking = 0;
    if (ioctlsocket(socket_, FIONBIO, &non_blocking) != 0) return Fail("ioctlsocket", why);
    return true;
  }

  bool Send(const void* data, int size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
      int sent = send(socket_, at, size, 0);
      if (sent <= 0) {
        timed_out_ = WSAGetLastError() == WSAETIMEDOUT;
        return false;
      }
      at += sent;
      size -= sent;
    }
    return true;
  }

  // Set when the last send or receive gave up after the timeout.
  bool TimedOut() const { return timed_out_; }

  // Whether clamd has said something that waits to be read. FIONREAD asks
  // the socket itself; a select would cost a round trip through Wine's
  // server on every chunk. A connection clamd closed without a word shows
  // in the next send.
  bool Readable() {
    u_long waiting = 0;
    return ioctlsocket(socket_, FIONREAD, &waiting) != 0 || waiting > 0;
  }

  // Reads clamd's answer up to its terminating 0 (or the connection's end);
  // *whole (optional) tells whether the terminator came.
  std::string ReadReply(bool* whole = nullptr) {
    std::string reply;
    char buffer[512];
    while (reply.size() < 4096) {
      int got = recv(socket_, buffer, sizeof(buffer), 0);
      if (got < 0) timed_out_ = WSAGetLastError() == WSAETIMEDOUT;
      if (got <= 0) break;
      reply.append(buffer, got);
      if (reply.find('\0') != std::string::npos) break;
    }
    size_t end = reply.find('\0');
    if (whole) *whole = end != std::string::npos;
    if (end != std::string::npos) reply.resize(end);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    return reply;
  }

 private:
  bool Fail(const std::string& what, std::string* why) {
    *why = what + " failed (winsock error " + std::to_string(WSAGetLastError()) + ")";
    return false;
  }

  SOCKET socket_ = INVALID_SOCKET;
  bool timed_out_ = false;
};

// The buffers of a stream, kept by a session from one file to the next.
struct StreamBuffers {
  std::string chunk, packet;
};

namespace {

constexpr int kChunk = 64 * 1024;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Turns "stream: OK", "stream: <name> FOUND" or "... ERROR" into a reply. An
// answer cut off before its terminator (`whole` false) is never taken as a
// result.
ClamdReply ParseReply(std::string reply, bool whole) {
  // In a session clamd puts the request's number first: "3: stream: OK".
  size_t digits = 0;
  while (digits < reply.size() && isdigit(static_cast<unsigned char>(reply[digits]))) ++digits;
  if (digits > 0 && reply.compare(digits, 2, ": ") == 0) reply.erase(0, digits + 2);
  ClamdReply result;
  result.detail =
      reply.empty() ? "clamd closed the connection without an answer" : "clamd answered \"" + reply + "\"";
  if (reply.find("size limit exceeded") != std::string::npos) {
    result.status = ClamdStatus::kTooLarge;
    result.detail = "too large for clamd's StreamMaxLength (" + reply + ")";
  } else if (!whole && !reply.empty()) {
    result.status = ClamdStatus::kBroken;
    result.detail = "clamd closed the connection in the middle of its answer \"" + reply + "\"";
  } else if (reply == "stream: OK") {
    result.status = ClamdStatus::kClean;
  } else if (reply.compare(0, 8, "stream: ") == 0 && EndsWith(reply, " FOUND") && reply.size() > 14) {
    result.status = ClamdStatus::kFound;
    result.virus = reply.substr(8, reply.size() - 8 - 6);
    if (result.virus.compare(0, 26, "Heuristics.Limits.Exceeded") == 0) {
      result.status = ClamdStatus::kOverLimits;
      result.detail = "clamd skipped part of it (" + result.virus + ")";
      result.virus.clear();
    }
  } else if (EndsWith(reply, " ERROR")) {
    result.status = ClamdStatus::kEngineError;
  } else {
    result.status = ClamdStatus::kBroken;
  }
  return result;
}

// Sends "zINSTREAM" and the object's bytes over `connection`, then reads the
// answer. *answered (optional) tells whether clamd said anything at all.
//
// Every send costs a round trip through the socket layer (under Wine through
// its server as well), so the command rides on the first chunk and the end
// mark on the last: the next chunk is read before the current one goes out.
// An object that fits in one chunk is one send.
ClamdReply StreamOver(Connection* connection, int timeout_ms, const std::function<int(char*, int)>& read,
                      bool* answered, StreamBuffers* buffers) {
  ClamdReply reply;
  if (answered) *answered = false;
  // clamd refuses an oversize stream by answering and closing while chunks are
  // still on their way: read why.
  auto answered_mid_stream = [&]() {
    std::string text = connection->ReadReply();
    if (answered) *answered = !text.empty();
    ClamdReply answer = ParseReply(text, true);
    if (answer.status == ClamdStatus::kTooLarge || answer.status == ClamdStatus::kEngineError) return answer;
    reply.detail = "clamd closed the connection in the middle of the stream";
    if (!answer.detail.empty()) reply.detail += "; " + answer.detail;
    return reply;
  };
  auto read_failed = [&]() {
    // Nothing is reported for a half-sent object: the caller drops the connection.
    reply.status = ClamdStatus::kReadFailed;
    reply.detail = "reading the file failed (error " + std::to_string(GetLastError()) + ")";
    return reply;
  };
  auto append_length = [](std::string* packet, int length) {
    uint32_t network = htonl(static_cast<uint32_t>(length));
    packet->append(reinterpret_cast<const char*>(&network), 4);
  };
  std::string& chunk = buffers->chunk;
  std::string& packet = buffers->packet;
  chunk.resize(kChunk);
  packet.assign("zINSTREAM", 10);  // with its terminating 0
  int got = read(&chunk[0], kChunk);
  if (got < 0) return read_failed();
  reply.head.assign(chunk.data(), got < 4 ? got : 4);
  for (bool first = true;; first = false) {
    append_length(&packet, got);
    packet.append(chunk.data(), got);
    bool last = got == 0;
    if (!last) {
      got = read(&chunk[0], kChunk);
      if (got < 0) return read_failed();
      if (got == 0) {
        append_length(&packet, 0);
        last = true;
      }
    }
    // An answer before the stream's end is a refusal. Read it before sending
    // more: once clamd's side resets the connection, its answer may be lost.
    if (!first && connection->Readable()) return answered_mid_stream();
    if (!connection->Send(packet.data(), static_cast<int>(packet.size()))) {
      if (connection->TimedOut()) {
        reply.status = ClamdStatus::kTimeout;
        reply.detail = "clamd took no more of the stream for " + std::to_string(timeout_ms) + " ms";
        return reply;
      }
      return answered_mid_stream();
    }
    if (last) break;
    packet.clear();
  }
  bool whole = false;
  std::string text = connection->ReadReply(&whole);
  if (answered) *answered = !text.empty();
  if (!whole && connection->TimedOut()) {
    reply.status = ClamdStatus::kTimeout;
    reply.detail = "clamd did not answer within " + std::to_string(timeout_ms) + " ms";
    return reply;
  }
  std::string head = reply.head;
  reply = ParseReply(text, whole);
  reply.head = head;
  return reply;
}

}  // namespace

ClamdClient::ClamdClient(std::string host, int port, int timeout_ms)
    : host_(std::move(host)), port_(port), timeout_ms_(timeout_ms) {
  WSADATA data;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

ClamdClient::~ClamdClient() {
  if (winsock_) WSACleanup();
}

bool ClamdClient::Ping(std::string* why) {
  Connection connection;
  if (!connection.Open(host_, port_, timeout_ms_, why)) return false;
  if (!connection.Send("zPING", 6)) {
    *why = "clamd closed the connection";
    return false;
  }
  std::string reply = connection.ReadReply();
  if (reply == "PONG") return true;
  *why = connection.TimedOut() ? "clamd did not answer PING in time"
                               : "clamd answered \"" + reply + "\" to PING";
  return false;
}

ClamdReply ClamdClient::ScanBytes(const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  size_t left = size;
  return ScanStream([&](char* buffer, int capacity) {
    int take = static_cast<int>(left < static_cast<size_t>(capacity) ? left : static_cast<size_t>(capacity));
    memcpy(buffer, at, take);
    at += take;
    left -= take;
    return take;
  });
}

ClamdReply ClamdClient::ScanStream(const std::function<int(char*, int)>& read) {
  Connection connection;
  ClamdReply reply;
  if (!connection.Open(host_, port_, timeout_ms_, &reply.detail)) {
    reply.status = ClamdStatus::kNoEngine;
    return reply;
  }
  StreamBuffers buffers;
  return StreamOver(&connection, timeout_ms_, read, nullptr, &buffers);
}

ClamdSession::ClamdSession(std::string host, int port, int timeout_ms)
    : host_(std::move(host)), port_(port), timeout_ms_(timeout_ms), buffers_(new StreamBuffers()) {
  WSADATA data;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

ClamdSession::~ClamdSession() {
  if (connection_) connection_->Send("zEND", 5);
  connection_.reset();
  if (winsock_) WSACleanup();
}

ClamdReply ClamdSession::ScanFile(const std::wstring& path) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    ClamdReply reply;
    reply.status = ClamdStatus::kReadFailed;
    reply.detail = "cannot open the file (error " + std::to_string(GetLastError()) + ")";
    return reply;
  }
  auto read = [&](char* buffer, int capacity) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, static_cast<DWORD>(capacity), &got, nullptr)) return -1;
    return static_cast<int>(got);
  };
  for (int attempt = 0;; ++attempt) {
    bool reused = connection_ != nullptr;
    ClamdReply reply;
    if (!connection_) {
      connection_.reset(new Connection());
      if (!connection_->Open(host_, port_, timeout_ms_, &reply.detail) ||
          !connection_->Send("zIDSESSION", 11)) {
        connection_.reset();
        reply.status = ClamdStatus::kNoEngine;
        if (reply.detail.empty()) reply.detail = "clamd closed the connection before the session";
        return reply;
      }
    }
    bool answered = false;
    reply = StreamOver(connection_.get(), timeout_ms_, read, &answered, buffers_.get());
    if (reply.status == ClamdStatus::kClean || reply.status == ClamdStatus::kFound ||
        reply.status == ClamdStatus::kOverLimits)
      return reply;
    connection_.reset();  // after anything else the session is not trusted
    // clamd ends an idle session by itself: a kept connection that took the
    // stream without a word is tried once more on a new one.
    LARGE_INTEGER start = {};
    if (!reused || answered || attempt > 0 || reply.status == ClamdStatus::kReadFailed ||
        reply.status == ClamdStatus::kTimeout || !SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
      return reply;
  }
}

}  // namespace kov
