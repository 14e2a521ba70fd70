/*
 * Reads and writes configuration items through the application manager's interfaces. Initialize
 * loads the manager, points it at a file and accepts the file only if a check item reads well.
 * After that each get or set opens its node through ReadWriteItem and releases it on return.
 * ReadWriteItem also leaves the environment it created in environment_, which FindEnvObject relies
 * on. Objects are released before the library that holds their code.
 */
#include "kov/cfg_manager.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "kov/app_manager_loader.h"
#include "kov/debug_log.h"

namespace kov {

CVnCfgManager g_CfgMamanger;

namespace {

constexpr uint32_t kCheckNode[] = {1, 3, 0};
constexpr uint32_t kCheckItem = 3;

// Copies `text` (null = empty) when it fits with its terminator.
bool CopyIfFits(const char* text, char* buffer, int size) {
  // A text of exactly size characters is refused, since its terminator would not fit; on refusal
  // the buffer is left as it was.
  size_t length = text ? strlen(text) : 0;
  if (!buffer || size <= 0 || length >= static_cast<size_t>(size)) return false;
  memcpy(buffer, text ? text : "", length + 1);
  return true;
}

// Releases a node when it goes out of scope.
class NodeHolder {
 public:
  // Takes over the caller's reference; null is allowed and makes the holder test false.
  explicit NodeHolder(IVNConfigNode* node) : node_(node) {}
  ~NodeHolder() {
    if (node_) node_->Release();
  }
  NodeHolder(const NodeHolder&) = delete;
  NodeHolder& operator=(const NodeHolder&) = delete;
  IVNConfigNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  IVNConfigNode* node_;
};

}  // namespace

CVnCfgManager::CVnCfgManager() = default;

// The global reader is destroyed while its module unloads, when the manager's
// library may already be gone: callers uninitialise it themselves before
// that, and anything left is given back with the process.
CVnCfgManager::~CVnCfgManager() { library_.Release(); }

void CVnCfgManager::CopyDefaultDescriptor() {
  for (int i = 0; i < 8; ++i) descriptor_[i] = i < 4 ? 0xFFFFFFFF : 0;
}

// Initialize overwrites the descriptor, so a caller's own words must be set after it. Null keeps
// the current ones.
void CVnCfgManager::SetDescriptor(const uint32_t* words) {
  if (words) memcpy(descriptor_, words, sizeof(descriptor_));
}

int CVnCfgManager::LoadManager(const char* config_file) {
  // The old manager must be released before LoadAppManager resets library_, because its code lives
  // in that library.
  if (app_mgr_) app_mgr_->Release();
  app_mgr_ = nullptr;
  int loaded = LoadAppManager(manager_folder_, &library_, &app_mgr_, nullptr);
  switch (loaded) {
    case kLoadOk:
      break;
    case kLoadNoObject:
      LogPrint("Create IVNAppMgr instance failed.");
      return loaded;
    case kLoadNoInterface:
      LogPrint("Query IVNAppMgr version failed.");
      return loaded;
    default:
      LogPrint("GetVnModule Failed!");
      return kLoadNoModule;
  }
  int result = app_mgr_->SetConfigFile(config_file);
  // The top bit marks a file failure: a result of 5 becomes 0x80000005, which Initialize tells
  // apart from the load codes and may answer by trying the other file.
  return result == 0 ? 0 : static_cast<int>(static_cast<uint32_t>(result) | 0x80000000u);
}

int CVnCfgManager::Initialize(const char* name, int fallback, const char* manager_folder) {
  if (!name) return 0;
  // Kept as a copy because the retry at the end needs the same folder again.
  std::string folder = manager_folder ? manager_folder : "";
  Uninitialize();
  snprintf(manager_folder_, sizeof(manager_folder_), "%s", folder.c_str());
  // A name with a backslash is taken as a file path, any other as a product whose file lies in its
  // data folder.
  std::string file = strchr(name, '\\') ? std::string(name) : ProductConfigFile(name);

  int loaded = LoadManager(file.c_str());
  char check[260] = "";
  if (loaded == 0) {
    // Set only for the check read: without it GetItemString would return the default and never
    // open the node.
    initialized_ = true;
    CopyDefaultDescriptor();
    GetItemString(kCheckNode, kCheckItem, "", check, sizeof(check));
    memset(descriptor_, 0, sizeof(descriptor_));
    initialized_ = false;
  } else if (loaded != kLoadNoModule && loaded != kLoadNoObject && loaded != kLoadNoInterface) {
    LogPrint("SetConfigFile(%s) failed. ret=%08X\n", file.c_str(), loaded);
  } else {
    return 0;  // no manager: another file would not help
  }
  // With fallback, an empty check text goes on to the copy beside the program. Without it, the
  // check text alone decides here.
  if (loaded == 0 && (!fallback || check[0] != 0)) {
    // The first byte must be plain ASCII: 'A' (65) passes, 0 and 0xC3 (195) do not. A byte above
    // 127 ends with 0 even when fallback is set.
    unsigned char first = static_cast<unsigned char>(check[0]);
    initialized_ = first >= 1 && first <= 127;
    if (initialized_) CopyDefaultDescriptor();
    return initialized_ ? 1 : 0;
  }
  if (!fallback) return 0;
  // The file is unusable or holds no check text: the copy beside the program.
  Uninitialize();
  // Passing fallback as 0 limits the retry to one level.
  return Initialize(ProgramConfigFile().c_str(), 0, folder.empty() ? nullptr : folder.c_str());
}

// Safe order matters here: the environment and the manager go first, the library last, as
// releasing them runs code in it. Repeated calls find null pointers and do nothing more.
int CVnCfgManager::Uninitialize() {
  if (environment_) environment_->Release();
  environment_ = nullptr;
  if (app_mgr_) app_mgr_->Release();
  app_mgr_ = nullptr;
  library_.Reset();
  memset(descriptor_, 0, sizeof(descriptor_));
  initialized_ = false;
  return 1;
}

// Opens the node at a zero-ended path and returns it with a reference the caller must release, or
// null after any failure. The environment is replaced on each call and stays in environment_ after
// the return.
IVNConfigNode* CVnCfgManager::ReadWriteItem(const uint32_t* path, uint32_t flags) {
  if (environment_) environment_->Release();
  environment_ = nullptr;
  if (!app_mgr_ || !path) return nullptr;
  int result = app_mgr_->CreateAppEnv(&environment_, path[0], 0, descriptor_);
  if (!environment_) {
    LogPrint("AppEnv not created. ret=%08X\n", result);
    return nullptr;
  }
  IVNCfgInfo* root = environment_->GetConfig();
  if (!root) {
    LogPrint("Get pCfgInfoRoot Object Failed!");
    return nullptr;
  }
  void* cfg = nullptr;
  result = root->QueryInterface(VNIID_IVNCfgMgr, &cfg);
  if (!cfg) {
    LogPrint("Create CfgMgr Object Failed! ret=%08X\n", result);
    return nullptr;
  }
  IVNCfgMgr* cfg_mgr = static_cast<IVNCfgMgr*>(cfg);
  IVNConfigNode* node = nullptr;
  // Goes in as the wanted access and comes back with flags telling what OpenNode did, so the
  // caller's value is kept apart.
  uint32_t granted = flags;
  result = cfg_mgr->OpenNode(path, &granted, descriptor_, &node);
  cfg_mgr->Release();
  if (result != 0 || !node) {
    // A node may be handed out along with an error code and still has to be released.
    if (node) node->Release();
    LogPrint("Create Node Failed! ret=%08X\n", result);
    return nullptr;
  }
  // A node that did not exist before is marked as created by a client.
  if (granted & (kNodeCreated | kNodeCreatedLegacy)) {
    uint32_t origin = kOriginCreatedByClient;
    node->SetItemAttribute(0, kAttrOrigin, &origin, sizeof(origin));
  }
  return node;
}

// Every failure gives def, so a caller cannot tell a missing item from one that holds the default
// value.
int CVnCfgManager::GetItemInt(const uint32_t* path, uint32_t item, int def) {
  if (!initialized_) return def;
  NodeHolder node(ReadWriteItem(path, kItemReaderAccess));
  if (!node) return def;
  // Starts as def, though the value counts only when ReadInt returns 0.
  int32_t value = def;
  uint32_t size = sizeof(value);
  if (node->ReadInt(item, &value, &size) != 0) return def;
  return value;
}

int CVnCfgManager::SetItemInt(const uint32_t* path, uint32_t item, int value) {
  if (!initialized_) return 0;
  NodeHolder node(ReadWriteItem(path, kItemReaderAccess));
  if (!node) return 0;
  // Any result that is not negative counts as written, whereas the reads accept only 0.
  return node->WriteInt(item, value) >= 0 ? 1 : 0;
}

// Returns the text length for a stored item, 1 when the default was used, and 0 when the node
// cannot be opened or no default applies. Before initialisation the answer is 1, with an empty
// text if the default does not fit.
int CVnCfgManager::GetItemString(const uint32_t* path, uint32_t item, const char* def, char* buffer,
                                 int size) {
  if (!buffer || size <= 0) return 0;
  if (!initialized_) {
    if (!CopyIfFits(def, buffer, size)) buffer[0] = 0;
    return 1;
  }
  NodeHolder node(ReadWriteItem(path, kItemReaderAccess));
  if (!node) {
    buffer[0] = 0;  // a failure leaves no stale text for a caller that ignores the answer
    return 0;
  }
  uint32_t bytes = static_cast<uint32_t>(size);
  if (node->ReadString(item, buffer, &bytes) == 0) return static_cast<int>(strlen(buffer));
  if (def && *def && CopyIfFits(def, buffer, size)) return 1;
  return 0;
}

int CVnCfgManager::SetItemString(const uint32_t* path, uint32_t item, const char* text) {
  if (!initialized_ || !text) return 0;
  NodeHolder node(ReadWriteItem(path, kItemReaderAccess));
  if (!node) return 0;
  // The length passed on leaves out the terminator.
  uint32_t length = static_cast<uint32_t>(strlen(text));
  return node->WriteString(item, text, &length) >= 0 ? 1 : 0;
}

// The size is in bytes, not characters: with two-byte characters, 20 bytes hold 9 and the
// terminator. Unlike GetItemString it returns 1 for a stored item, not a length.
int CVnCfgManager::GetItemWString(const uint32_t* path, uint32_t item, const wchar_t* def, wchar_t* buffer,
                                  int size) {
  if (!buffer || size < static_cast<int>(sizeof(wchar_t))) return 0;
  const size_t chars = static_cast<size_t>(size) / sizeof(wchar_t);
  // Includes the terminator, so L"ab" takes 6 bytes; 0 stands for no default or an empty one.
  size_t def_bytes = def && *def ? (wcslen(def) + 1) * sizeof(wchar_t) : 0;
  if (!initialized_) {
    if (def_bytes && def_bytes <= static_cast<size_t>(size)) {
      memcpy(buffer, def, def_bytes);
    } else {
      buffer[0] = 0;
    }
    return 1;
  }
  NodeHolder node(ReadWriteItem(path, kItemReaderAccess));
  if (!node) {  // as GetItemString: 0, not the default, when the node cannot be opened
    buffer[0] = 0;
    return 0;
  }
  uint32_t bytes = static_cast<uint32_t>(size);
  if (node->ReadRaw(item, buffer, &bytes) == 0) {
    // Raw data need not end in a terminator: end it within the buffer.
    size_t read = bytes / sizeof(wchar_t);
    // In a buffer of 4 characters, 2 read without a zero are ended at index 2; 4 read fill it, so
    // the last is overwritten at index 3.
    if (wmemchr(buffer, 0, read) == nullptr) buffer[read < chars ? read : chars - 1] = 0;
    return 1;
  }
  if (!def_bytes) {
    buffer[0] = 0;
    return 1;
  }
  if (def_bytes < static_cast<size_t>(size)) {
    memcpy(buffer, def, def_bytes);
    return 1;
  }
  return 0;
}

void* CVnCfgManager::FindEnvObject(const uint32_t* path) {
  if (!path) return nullptr;
  // Called only for its side effect: opening the node leaves the environment for this path in
  // environment_. The value is ignored.
  GetItemInt(path, 0, 0);
  if (!environment_) return nullptr;
  IVNCfgInfo* root = environment_->GetConfig();
  void* cfg = nullptr;
  if (!root || root->QueryInterface(VNIID_IVNCfgMgr, &cfg) != 0 || !cfg) return nullptr;
  IVNCfgMgr* cfg_mgr = static_cast<IVNCfgMgr*>(cfg);
  uint32_t root_path[kNodePathWords] = {};
  uint32_t count = kNodePathWords;
  int result = cfg_mgr->GetPath(root_path, &count);
  cfg_mgr->Release();
  // The environment must belong to the same first path word, or its handles would answer for
  // another tree.
  if (result != 0 || root_path[0] != path[0]) return nullptr;
  uintptr_t found = 0;
  // Asks for each word from the third on and keeps the last object found. For {1, 3, 7, 0} only 7
  // is looked up; {1, 3, 0} gives null.
  for (int i = 2; i < kNodePathWords - 1 && path[i - 1] != 0 && path[i] != 0; ++i) {
    uintptr_t object = environment_->GetObjectHandle(path[i], 0);
    if (object) found = object;
  }
  return reinterpret_cast<void*>(found);
}

}  // namespace kov
