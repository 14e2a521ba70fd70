// The suite's communication hub (CommHub.dll): the interface that the hub and
// its clients share. A client loads the library, calls the export
// "CreateCommunicationObject" and talks through the object it gets; messages
// for it arrive at its sink, on a thread of the hub's.
//
// Calling conventions on i686: the export, the object's operations, the sink
// and the client filter are all stdcall (the object as first argument). The
// hub is the suite's own component and this interface is the suite's choice;
// every caller is built from this header.
#pragma once

#include <windows.h>

namespace kov {

// The client's receiver. The hub calls OnHubMessage for every message that
// reaches the client; the data lives only during the call.
class IHubSink {
 public:
  virtual int __stdcall OnHubMessage(unsigned message, const void* data, int length) = 0;
};

// Called once per client name by ICommObject::EnumClients; return 0 to stop.
typedef int(__stdcall* HubClientFilter)(const char* client_name, void* context);

// A client's connection to the hub. Operations keep this order.
class ICommObject {
 public:
  // Sends a message to one connection (a client name) and waits until its
  // sink has handled it; returns the sink's answer. A message is either
  // delivered and reported so, or not delivered at all: -1 when no client of
  // that name is connected or none took the message within the wait (30 s;
  // its sink busy all that time), kHubNoAnswer when it was delivered but the
  // sink gave no answer within the wait.
  virtual int __stdcall SendToConnection(unsigned message, const void* data, int length,
                                         const char* connection) = 0;
  // Posts a message to the clients named in `connections` (names joined with
  // ";"); it is queued at each receiver, never waiting for their sinks.
  // Returns the number of clients that took it.
  virtual int __stdcall PostToConnection(const char* connections, unsigned message, const void* data,
                                         int length) = 0;
  // Posts a message to every client of the program `program` (the name it
  // joined with, compared case-insensitively), or to every other client for
  // "*", without waiting for their sinks. A client that does not take it
  // (its process hung) delays the others by a bounded time only (about 10 s).
  // Returns kHubSent (0) when at least one client took the message (it will
  // reach its sink), kHubNoSuchClient when nobody joined under that name,
  // kHubNotSent when no client took it.
  virtual int __stdcall SendToProgram(const char* program, unsigned message, const void* data, int length) = 0;
  // Leaves the hub and destroys the object. Called on another thread while
  // the sink runs, it waits for the sink and meanwhile handles messages sent
  // to the calling thread (a sink may send a window message to it).
  virtual void __stdcall Release() = 0;
  // Non-zero while the link to the hub is up.
  virtual int __stdcall IsConnected() = 0;
  // Calls `filter` with the name of every client currently joined (clients
  // that joined with a sink; a process that died is no longer listed) and
  // returns how many names it passed.
  virtual int __stdcall EnumClients(HubClientFilter filter, void* context) = 0;
};

// Results of SendToProgram.
constexpr int kHubSent = 0;
constexpr int kHubNoSuchClient = 1;  // nobody joined under that name
constexpr int kHubNotSent = 2;       // bad arguments, or no client took the message

// SendToConnection: delivered, but the sink did not answer within the wait.
constexpr int kHubNoAnswer = -2;

// Data is at most 65535 bytes; a sink gets null data for a length of 0. A
// data length of -1 means a zero-terminated text: the hub sends it with its
// terminator, cut to 65534 characters when longer.
constexpr int kHubTextLength = -1;

// CreateCommunicationObject(out object, sink or null, client name, 1).
// Answers kHubJoined with an object on success, 0 otherwise.
typedef int(__stdcall* CreateCommunicationObjectFn)(ICommObject** object, IHubSink* sink, const char* client_name,
                                                    int flags);
constexpr int kHubJoined = 3;
constexpr char kHubLibrary[] = "CommHub.dll";
constexpr char kHubFactoryExport[] = "CreateCommunicationObject";

// Messages of the suite.
enum HubMessage : unsigned {
  kMsgSuiteNotice = 200,   // suite-wide notification, data is its name (e.g. "LanguageChange")
  kMsgStopService = 110,   // to "KOVGUARDD.EXE": stop
  kMsgScanStart = 505,     // to "KOVGUARDD.EXE": a scanner started (ScanNotice)
  kMsgScanEnd = 506,       // to "KOVGUARDD.EXE": a scanner ended (ScanNotice)
  kMsgRulesChanged = 219,  // settings or rules of a monitor changed: two equal words
  kMsgStopIdleScan = 100,  // tells the idle scanner to stop
};

#pragma pack(push, 4)
// Data of messages 505 and 506: 264 bytes.
struct ScanNotice {
  unsigned one;             // always 1
  char host_path[260];      // the scanning host program's path
};
#pragma pack(pop)
static_assert(sizeof(ScanNotice) == 264, "ScanNotice is 264 bytes on the wire");

}  // namespace kov
