// The records that cross into the suite's outside components (configuration
// manager, scan middle layer, communication hub) keep the layout those
// components were built with. The shipped target is i686; records without
// pointers are the same on every target.
#include <cstddef>

#include "kov/appmgr.h"
#include "kov/commhub.h"

namespace kov {

static_assert(sizeof(EnvDescriptor) == 16, "EnvDescriptor is four words");
static_assert(sizeof(VNScanResult) == 8 && offsetof(VNScanResult, virus_field) == 4 &&
                  offsetof(VNScanResult, result_kind) == 6,
              "VNScanResult layout");
static_assert(sizeof(ScanNotice) == 264 && offsetof(ScanNotice, host_path) == 4, "ScanNotice layout");
static_assert(sizeof(IHubSink) == sizeof(void*) && sizeof(ICommObject) == sizeof(void*) &&
                  sizeof(IVNObject) == sizeof(void*),
              "interface objects are one table pointer");

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(VNClientPair) == 8 && offsetof(VNClientPair, client) == 4,
              "VNClientPair layout on i686");
static_assert(sizeof(VNScanTarget) == 16 && offsetof(VNScanTarget, wide) == 4 &&
                  offsetof(VNScanTarget, byte_length) == 8 && offsetof(VNScanTarget, path) == 12,
              "VNScanTarget layout on i686");
#endif

}  // namespace kov
