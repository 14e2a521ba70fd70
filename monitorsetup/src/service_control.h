// Registration and control of the monitor's Windows services through the
// service control manager. Every helper opens and closes its own handles,
// logs each failure with its last-error code and returns 1 for success, 0 for
// failure. Their waits go through MonitorWait (monitor_wait.h).
#pragma once

#include <windows.h>

namespace kov {

// Creates the service, or reconfigures it when it exists (command line,
// automatic start whatever `start_type` says, group, no dependencies, display
// name; type, error control and account stay).
int CmdInstallServiceForce(const char* command_line, const char* service_name, const char* display_name,
                           DWORD service_type, DWORD start_type, const char* load_order_group);

// Deletes the service.
int CmdRemoveService(const char* service_name);

// Starts the service with the one argument "UPDATE". On failure the last
// error is the service manager's (ERROR_SERVICE_ALREADY_RUNNING...).
int CmdStartService(const char* service_name);

// Sends `control` to a running service and waits (up to 31 s) while it is
// stop-pending. 1 when it ends stopped or already was; 0 for any other state.
int CmdStopService(const char* service_name, DWORD control);

// Registers the kernel driver service for `image_path` (kept unexpanded);
// an existing one is stopped, reconfigured and started. Nothing is changed
// when the expanded image file does not exist.
int InstallDriver(const char* image_path, const char* service_name, DWORD start_type,
                  const char* load_order_group, const char* dependencies);

// Deletes the driver service (as CmdRemoveService).
int UnInstallDriver(const char* service_name);

}  // namespace kov
