/*
 * Finds VNCOMMON.DLL in one of two folders, loads it on first use and passes requests for objects
 * on to its exports. GetObject goes through Load, which keeps the library in library_, so one
 * successful load serves later calls and a failed one is tried again at the next request. An
 * object goes back through ReleaseObject together with its type.
 */
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/ui/vncommon_plug.h"

#include "kov/debug_log.h"
#include "kov/language_service.h"
#include "kov/paths.h"
#include "kov/ui/host_program.h"

namespace kov::ui {
namespace {

// The log takes texts in the ANSI code page; these are written in UTF-8.
std::string Ansi(const char* utf8) {
  // The length -1 makes both conversions treat the input as zero-terminated and count the
  // terminator in their result.
  int wide_length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (wide_length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wide_length);
  int length = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
  // Drops the counted terminator: "abc" converts with length 4 and ends up as 3 characters.
  text.resize(static_cast<size_t>(length) - 1);
  return text;
}

std::string InstallFolder() {
  char path[MAX_PATH] = {};
  return GetInstallPath("Kov", path, sizeof(path)) ? std::string(path) : std::string();
}

constexpr unsigned kLevelMiss = 33;
constexpr unsigned kLevelFound = 96;

}  // namespace

VnCommonPlug::VnCommonPlug() : VnCommonPlug(FolderOf(HostProgramPath()), InstallFolder()) {}

VnCommonPlug::VnCommonPlug(std::string first_folder, std::string second_folder)
    : folders_{std::move(first_folder), std::move(second_folder)} {}

bool VnCommonPlug::Load() {
  if (library_) return true;
  // The first folder wins; an empty one, as InstallFolder gives when no path is found, is skipped.
  for (std::string folder : folders_) {
    if (folder.empty()) continue;
    library_ = LoadSuiteLibrary(folder, "VNCOMMON.DLL");
    if (library_) return true;
  }
  return false;
}

void* VnCommonPlug::GetObject(int type, int argument) {
  if (!Load()) {
    LogPrintLevel(kLevelMiss, "%s", Ansi(u8"VnCommonPlug -- 未找到相应通用动态链接库").c_str());
    return nullptr;
  }
  LogPrintLevel(kLevelFound, "%s", Ansi(u8"VnCommonPlug -- 找到相应通用动态链接库").c_str());
  auto get_object = GetExport<GetDLLObjectFn>(library_, "GetDLLObject");
  if (!get_object) {
    LogPrintLevel(kLevelFound, "%s", Ansi(u8"VnCommonPlug -- 获得相应通用动态链接库接口失败").c_str());
    return nullptr;
  }
  LogPrintLevel(kLevelFound, (Ansi(u8"VnCommonPlug -- 获得相应通用动态链接库 接口 ") + "%x").c_str(),
                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(get_object)));
  void* object = get_object(type, argument);
  if (object) {
    LogPrintLevel(kLevelFound,
                  (Ansi(u8"VnCommonPlug -- 运行相应接口 接口类型 ") + "%d" + Ansi(u8" 获得 ") + "%x").c_str(),
                  type, static_cast<unsigned>(reinterpret_cast<UINT_PTR>(get_object)));
  } else {
    LogPrintLevel(kLevelMiss, (Ansi(u8"VnCommonPlug -- 尝试获得接口失败 ") + "%d ").c_str(), type);
  }
  return object;
}

int VnCommonPlug::ReleaseObject(int type, void* object) {
  // Never loads the library: without library_ no object can have come from here, so the answer is
  // 0.
  if (!library_ || !object) return 0;
  auto release = GetExport<ReleaseDLLObjectFn>(library_, "ReleaseDLLObject");
  return release ? release(type, object) : 0;
}

VnCommonPlug& CommonPlug() {
  // Built at the first call, so the folders are worked out then and not at program start.
  static VnCommonPlug plug;
  return plug;
}

}  // namespace kov::ui
