/*
 * Keeps one folder text for the whole module; a pointer from MonitorFolder sees later
 * SetMonitorFolder calls.
 */
#include "monitor_folder.h"

#include <windows.h>

#include "bounded_copy.h"

namespace kov {
namespace {

char g_monitor_folder[MAX_PATH] = {};

}  // namespace

const char* MonitorFolder() { return g_monitor_folder; }

void SetMonitorFolder(const char* folder) { CopyBounded(g_monitor_folder, sizeof(g_monitor_folder), folder); }

}  // namespace kov
