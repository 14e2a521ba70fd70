// The suite's application manager (VNAPPMGR.DLL): the interfaces that the
// manager and its clients share. A client loads the library, calls the export
// "_GetVNModule@0" for the module object and walks a chain of
// reference-counted objects down to configuration nodes:
//
//   module -> CreateObject(2) -> QueryInterface(1) = IVNAppMgr
//   IVNAppMgr -> SetConfigFile(VnConfig.cfg), CreateAppEnv(application)
//   environment -> GetConfig() = configuration root (borrowed)
//   configuration root -> QueryInterface(0xFFFF0002) = IVNCfgMgr
//   IVNCfgMgr -> OpenNode(node path) = IVNConfigNode
//
// Every object has QueryInterface and Release; an object handed out through
// an out argument belongs to the caller, who releases it. A null out object
// is a failure whatever the result code says. Results are 0 on success,
// kCfgMoreData for a size query, and negative codes (bit 31 set) for errors.
//
// Calling conventions on i686: the export is stdcall, as its decorated name
// "_GetVNModule@0" shows, and so are the operations of every object (the
// object as first argument). The manager is the suite's own component and
// this interface is the suite's choice; every caller is built from this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

// ---- ids ------------------------------------------------------------------

// Class ids of IVNModule::CreateObject.
constexpr uint32_t VNID_ScanClient = 1;
constexpr uint32_t VNID_VNAppMgr = 2;
// Interface ids of QueryInterface.
constexpr uint32_t VNIID_IVNAppMgr = 1;            // on the object of class 2
constexpr uint32_t VNIID_IVNScanClient = 1;        // on the object of class 1
constexpr uint32_t VNIID_IVNCfgMgr = 0xFFFF0002;   // on the configuration root
constexpr uint32_t VNIID_IVNCfgInfo = 0xFFFF0001;  // the configuration root itself
constexpr uint32_t VNIID_IVNConfigNode = 0xFFFF0003;
constexpr uint32_t VNIID_IVNScanMiddle = 0x4001;

// Environment objects: GetObjectHandle(kEnvScanEngineHandle, 0), then
// CreateEnvObject(kEnvScanMiddleLayer, handle) for the scan middle layer.
constexpr uint32_t kEnvScanEngineHandle = 0x4018;
constexpr uint32_t kEnvScanMiddleLayer = 0x4001;

// The application id that stands for the suite itself (and, first in a node
// path, for the suite's shared nodes).
constexpr uint32_t kSuiteApplication = 0xFFFFFFFF;

// ---- result codes ----------------------------------------------------------

constexpr int kCfgOk = 0;
// A read found a value larger than the buffer (or no buffer): the in/out size
// now holds the bytes the value needs, the buffer is untouched.
constexpr int kCfgMoreData = 0x10004;
constexpr int kCfgErrNoFile = static_cast<int>(0x8004C001);        // no configuration file set, or missing
constexpr int kCfgErrBadFile = static_cast<int>(0x8004C002);       // damaged or foreign configuration file
constexpr int kCfgErrBadPath = static_cast<int>(0x8004C003);       // node path empty, or no 0 within 65 words
constexpr int kCfgErrNoNode = static_cast<int>(0x8004C004);        // node not in the file
constexpr int kCfgErrNoItem = static_cast<int>(0x8004C005);        // item not in the node
constexpr int kCfgErrType = static_cast<int>(0x8004C006);          // item holds another type
constexpr int kCfgErrLocked = static_cast<int>(0x8004C007);        // item locked (attribute 3 has bit 0x4)
constexpr int kCfgErrAccess = static_cast<int>(0x8004C008);        // node not opened for this access
constexpr int kCfgErrTooLarge = static_cast<int>(0x8004C009);      // value larger than kCfgMaxValueSize
constexpr int kCfgErrWrite = static_cast<int>(0x8004C00A);         // the file could not be written
constexpr int kCfgErrInvalidArg = static_cast<int>(0x8004C00B);    // null or malformed argument
constexpr int kCfgErrNoInterface = static_cast<int>(0x8004C00C);   // QueryInterface: id not offered
constexpr int kCfgErrNotAvailable = static_cast<int>(0x8004C00D);  // object not offered by this manager
constexpr int kCfgErrBusy = static_cast<int>(0x8004C00E);          // another process held the file too long
constexpr int kCfgErrInternal = static_cast<int>(0x8004C00F);      // stopped by an internal failure (out of
                                                                    // memory); nothing was changed

// ---- node paths, descriptors, access -----------------------------------------

// A node path: up to 64 node ids followed by 0 (65 words at most).
constexpr int kNodePathWords = 65;
// Environment descriptor: 0xFFFFFFFF three times, then the application id.
struct EnvDescriptor {
  uint32_t words[4];
};

// Access flags of OpenNode (in/out).
constexpr uint32_t kNodeRead = 0x1;
constexpr uint32_t kNodeWrite = 0x2;
constexpr uint32_t kNodeCreate = 0x10000000;  // create the node when the file lacks it
// Deferred writes (opt-in): the node's changes wait, per calling thread, until
// a CommitNode of a node opened so on that thread writes every change the
// thread queued (of any node of the file) in one commit. Each change is
// checked when queued and again at the commit, where any failure writes
// nothing; reads of such a node see the thread's queued changes. A node the
// file still lacks writes at once. Changes never committed are dropped when
// the file is closed.
constexpr uint32_t kNodeDeferWrites = 0x20000000;
// Set by the manager on the way out: the node did not exist and this open
// created it. Clients mark such a node (attribute kAttrOrigin of item 0).
constexpr uint32_t kNodeCreated = 0x4;
constexpr uint32_t kNodeCreatedLegacy = 0x1000000;  // older managers' spelling of kNodeCreated
// What the item reader always asks for.
constexpr uint32_t kItemReaderAccess = 0x120000FB;

// Item attributes (32-bit words, SetItemAttribute / GetItemAttribute).
constexpr uint32_t kAttrOrigin = 2;    // item 0: 7 = node created by a client at run time
constexpr uint32_t kAttrFlags = 3;     // flag word of an item
constexpr uint32_t kAttrLocked = 0x4;  // bit of kAttrFlags: locked by an administrator
constexpr uint32_t kOriginCreatedByClient = 7;

// Largest value of one item: texts with their terminator, raw data.
constexpr uint32_t kCfgMaxValueSize = 0x10000;

// ---- interfaces ------------------------------------------------------------

class IVNObject {
 public:
  // Hands out interface `iid` of this object (one more reference) in *out.
  virtual int __stdcall QueryInterface(uint32_t iid, void** out) = 0;
  // Gives back one reference; the object goes with the last one.
  virtual int __stdcall Release() = 0;

 protected:
  ~IVNObject() = default;
};

// The module object "_GetVNModule@0" returns. It lives as long as the library.
class IVNModule : public IVNObject {
 public:
  // class_id VNID_VNAppMgr or VNID_ScanClient; outer must be null.
  virtual int __stdcall CreateObject(uint32_t class_id, void* outer, IVNObject** out) = 0;

 protected:
  ~IVNModule() = default;
};
typedef IVNModule*(__stdcall* GetVNModuleFn)();
constexpr char kAppMgrLibrary[] = "VNAPPMGR.DLL";
constexpr char kAppMgrModuleExport[] = "_GetVNModule@0";

// A client of the scan engine (class 1, interface 1); attached to an environment.
class IVNScanClient : public IVNObject {
 protected:
  ~IVNScanClient() = default;
};

// One configuration node: items by 32-bit id, each an integer, a text or raw
// bytes, with attribute words. Writes go to the configuration file at once.
class IVNConfigNode : public IVNObject {
 public:
  // Reads an integer item; *size (optional) is at least 4 and becomes 4.
  virtual int __stdcall ReadInt(uint32_t item, int32_t* value, uint32_t* size) = 0;
  // Reads a text item with its terminator; *size is the buffer's size in
  // bytes and becomes the bytes copied (terminator included).
  virtual int __stdcall ReadString(uint32_t item, char* buffer, uint32_t* size) = 0;
  // Reads any item as bytes (an integer as 4 bytes, a text with its
  // terminator). With no buffer, or one too small, answers kCfgMoreData and
  // puts the size into *size.
  virtual int __stdcall ReadRaw(uint32_t item, void* buffer, uint32_t* size) = 0;
  virtual int __stdcall WriteInt(uint32_t item, int32_t value) = 0;
  // Writes `text`; *length (optional) is the bytes given (the text ends at a
  // 0 within them) and becomes the stored length without terminator.
  virtual int __stdcall WriteString(uint32_t item, const char* text, uint32_t* length) = 0;
  virtual int __stdcall LockItem(uint32_t item) = 0;
  virtual int __stdcall UnlockItem(uint32_t item) = 0;
  // Every write is already in the file (unless opened with kNodeDeferWrites:
  // then the thread's queued changes are written now); commit reports
  // whether the file is still readable.
  virtual int __stdcall CommitNode() = 0;
  // size must be 4. Creates an item without a value when the node lacks it.
  virtual int __stdcall SetItemAttribute(uint32_t item, uint32_t attribute, const void* value,
                                         uint32_t size) = 0;
  // An attribute never set reads as 0. *size is at least 4 and becomes 4.
  virtual int __stdcall GetItemAttribute(uint32_t item, uint32_t attribute, void* value, uint32_t* size) = 0;
  virtual int __stdcall WriteRaw(uint32_t item, const void* data, uint32_t size) = 0;

 protected:
  ~IVNConfigNode() = default;
};

// The configuration manager of one environment.
class IVNCfgMgr : public IVNObject {
 public:
  // The environment's root path {0xFFFFFFFF, 2, application, 0}: *count is
  // the capacity in words (65) and becomes the number of ids (3).
  virtual int __stdcall GetPath(uint32_t* path, uint32_t* count) = 0;
  // Opens the node at `path` (ids ending in 0, at most 65 words) with the
  // access flags in *flags, which come back as granted (kNodeCreated added
  // when the open created the node).
  virtual int __stdcall OpenNode(const uint32_t* path, uint32_t* flags, const uint32_t* descriptor,
                                 IVNConfigNode** out) = 0;

 protected:
  ~IVNCfgMgr() = default;
};

// The configuration root of an environment (pCfgInfoRoot). Its own items are
// those of the application's node {application} (for the suite itself,
// application 0xFFFFFFFF, the shared settings node {0xFFFFFFFF, 2}); its
// sub-nodes are reached by selector. QueryInterface(VNIID_IVNCfgMgr) gives
// the IVNCfgMgr.
class IVNCfgInfo : public IVNConfigNode {
 public:
  // Opens the child `selector` of the root node ({application, selector},
  // or {0xFFFFFFFF, 2, selector} for the suite) with access `flags`.
  virtual int __stdcall OpenSubNode(uint32_t selector, uint32_t flags, const uint32_t* descriptor,
                                    IVNConfigNode** out) = 0;

 protected:
  ~IVNCfgInfo() = default;
};

// AttachClient's argument: {1, scan client}.
struct VNClientPair {
  uint32_t kind;  // 1
  IVNScanClient* client;
};

// An application environment.
class IVNAppEnv : public IVNObject {
 public:
  // The configuration root; it belongs to the environment (do not release it).
  virtual IVNCfgInfo* __stdcall GetConfig() = 0;
  virtual int __stdcall AttachClient(const VNClientPair* pair) = 0;
  // A handle for CreateEnvObject, or 0.
  virtual uintptr_t __stdcall GetObjectHandle(uint32_t id, uint32_t reserved) = 0;
  virtual int __stdcall CreateEnvObject(uint32_t id, uintptr_t handle, IVNObject** out) = 0;

 protected:
  ~IVNAppEnv() = default;
};

class IVNAppMgr : public IVNObject {
 public:
  // Uses the configuration file at `path` (ANSI). 0, or kCfgErrNoFile /
  // kCfgErrBadFile for a missing, damaged or foreign file.
  virtual int __stdcall SetConfigFile(const char* path) = 0;
  // descriptor: four words (0xFFFFFFFF three times and the application id).
  virtual int __stdcall CreateAppEnv(IVNAppEnv** out, uint32_t application, uint32_t reserved,
                                     const uint32_t* descriptor) = 0;

 protected:
  ~IVNAppMgr() = default;
};

// ---- scan middle layer (provided with the scan engine) -------------------------

#pragma pack(push, 4)
// One target of ScanTargets.
struct VNScanTarget {
  uint16_t kind;         // 1 = file
  uint32_t wide;         // 0: `path` is ANSI, 1: `path` is UTF-16
  uint32_t byte_length;  // of the path, terminator included
  const void* path;
};
#pragma pack(pop)

// What the engine found for one object.
struct VNScanResult {
  uint32_t virus_id;
  uint16_t virus_field;
  uint16_t result_kind;
};

// The record handed to every callback operation. The i686 offsets are what
// the scanning modules read; x86_64 has the pointer-size equivalent.
struct VNScanEvent {
  uintptr_t size;         // bytes of this record
  const char* container;  // ANSI, may be empty (never null)
  const char* object;     // ANSI path of the scanned object; "archive>>member" inside an archive
  uintptr_t reserved[3];
  VNScanResult* result;  // never null
  int32_t no_question;   // backup events: set when no answer is needed
};
#if defined(_WIN64)
static_assert(offsetof(VNScanEvent, container) == 8 && offsetof(VNScanEvent, object) == 16, "event layout");
static_assert(offsetof(VNScanEvent, result) == 48 && offsetof(VNScanEvent, no_question) == 56,
              "event layout");
#else
static_assert(offsetof(VNScanEvent, container) == 4 && offsetof(VNScanEvent, object) == 8, "event layout");
static_assert(offsetof(VNScanEvent, result) == 24 && offsetof(VNScanEvent, no_question) == 28,
              "event layout");
#endif
static_assert(offsetof(VNScanResult, virus_field) == 4 && offsetof(VNScanResult, result_kind) == 6,
              "virus record layout");

// Event types (VNScanResult::result_kind).
constexpr uint16_t kScanEventVirus = 1;  // OnVirusFound
constexpr uint16_t kScanEventIgnored = 2;
constexpr uint16_t kScanEventCleaned = 3;
constexpr uint16_t kScanEventCleanFailed = 4;  // the callback answers again: delete or ignore
constexpr uint16_t kScanEventDeleted = 5;
constexpr uint16_t kScanEventDeleteFailed = 6;
constexpr uint16_t kScanEventNeedsUnpacking = 15;  // a virus inside an archive
constexpr uint16_t kScanEventOther = 16;           // given up or left undecided
// The engine could not scan the object (too large, engine error or time-out,
// unreadable file, engine unreachable, archive over a limit): no virus and no
// removal for any caller. virus_id is 0 and virus_field holds the reason
// (kNotScanned*). Reported through OnScanResult.
constexpr uint16_t kScanEventNotScanned = 17;
constexpr uint16_t kScanEventBackupFailed = 19;  // OnBackupFailed

// Reasons of kScanEventNotScanned (VNScanResult::virus_field).
constexpr uint16_t kNotScannedTooLarge = 1;           // over the engine's stream or size limit
constexpr uint16_t kNotScannedEngineError = 2;        // the engine answered an error
constexpr uint16_t kNotScannedTimeout = 3;            // the engine did not answer in time
constexpr uint16_t kNotScannedUnreadable = 4;         // the file could not be read
constexpr uint16_t kNotScannedEngineUnreachable = 5;  // no connection to the engine
constexpr uint16_t kNotScannedOverLimits = 6;         // an archive over a member, size or ratio limit

// Reactions the callback returns.
constexpr int kReactNone = 0;
constexpr int kReactIgnore = 256;
constexpr int kReactClean = 257;
constexpr int kReactDelete = 258;
constexpr int kReactGiveUp = 261;
constexpr int kReactRetry = 4096;

// The suite's virus library tag (ScanStart).
constexpr char kVirusLibraryTag[] = "kov";

// The scanner's callback sink, called during ScanTargets.
class IVNScanCallback {
 public:
  virtual int __stdcall OnScanFile(VNScanEvent* event) = 0;
  virtual int __stdcall OnVirusFound(VNScanEvent* event) = 0;
  virtual int __stdcall OnScanResult(VNScanEvent* event) = 0;
  virtual int __stdcall OnReserved4(VNScanEvent* event) = 0;
  virtual int __stdcall OnBackupFailed(VNScanEvent* event) = 0;
  virtual int __stdcall OnReserved6(VNScanEvent* event) = 0;
  virtual int __stdcall OnReserved7(VNScanEvent* event) = 0;
  virtual int __stdcall OnReserved8(VNScanEvent* event) = 0;
  virtual void __stdcall Destroy() = 0;

 protected:
  ~IVNScanCallback() = default;
};

// The scan middle layer (CreateEnvObject 0x4001).
class IVNScanMiddle : public IVNObject {
 public:
  virtual int __stdcall ScanStart(uint32_t reserved, const char* virus_library_tag, uint32_t reserved2) = 0;
  virtual int __stdcall SetScanCallback(IVNScanCallback* callback) = 0;
  virtual int __stdcall ScanTargets(const VNScanTarget* targets, uint32_t count) = 0;
  virtual int __stdcall ScanFinish() = 0;

 protected:
  ~IVNScanMiddle() = default;
};

}  // namespace kov
