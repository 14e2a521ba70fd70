/*
 * Reports an environment's root path as a zero-terminated id list and opens nodes from such lists,
 * leaving the open itself to OpenConfigNode.
 */
#include "cfg_mgr.h"

#include "app_environment.h"
#include "config_tree.h"
#include "kov/exception_barrier.h"

namespace kov {

int __stdcall CfgMgr::QueryInterface(uint32_t iid, void** out) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (iid != VNIID_IVNCfgMgr) return kCfgErrNoInterface;
  AddRef();
  *out = static_cast<IVNCfgMgr*>(this);
  return kCfgOk;
}

int __stdcall CfgMgr::GetPath(uint32_t* path, uint32_t* count) {
  const uint32_t root[] = {kSuiteApplication, 2, application_};
  const uint32_t ids = sizeof(root) / sizeof(root[0]);
  if (!path || !count) return kCfgErrInvalidArg;
  // The capacity must cover the ending 0: a count of 3 comes back as 4 with kCfgMoreData, while
  // success reports 3, without the 0. Asking for the size still takes a non-null path.
  if (*count < ids + 1) {
    *count = ids + 1;
    return kCfgMoreData;
  }
  for (uint32_t i = 0; i < ids; ++i) path[i] = root[i];
  path[ids] = 0;
  *count = ids;
  return kCfgOk;
}

int __stdcall CfgMgr::OpenNode(const uint32_t* path, uint32_t* flags, const uint32_t* /*descriptor*/,
                               IVNConfigNode** out) try {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  NodePath node;
  int result = ReadNodePath(path, &node);
  if (result != kCfgOk) return result;
  return OpenConfigNode(store_, node, flags, out);
} catch (...) {
  return GuardedFailure("CfgMgr::OpenNode", kCfgErrInternal);
}

}  // namespace kov
