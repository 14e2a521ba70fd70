/*
 * Routes waits through an atomically exchanged function pointer that is never null, since a null
 * replacement is stored as SleepWait.
 */
#include "monitor_wait.h"

#include <atomic>

namespace kov {
namespace {

void SleepWait(DWORD milliseconds) { ::Sleep(milliseconds); }

std::atomic<MonitorWaitFunction> g_wait{&SleepWait};

}  // namespace

void MonitorWait(DWORD milliseconds) { g_wait.load()(milliseconds); }

MonitorWaitFunction SetMonitorWaitFunction(MonitorWaitFunction wait) {
  return g_wait.exchange(wait ? wait : &SleepWait);
}

}  // namespace kov
