// The suite's debug log. One call turns one message into one line and sends it
// to the log file, the debugger output and the debug viewer window (class
// "VN_DEBUG_VIEW"), as section "DEBUG" of KOV.INI in the suite's data folder
// says. Without KOV.INI nothing is written.
#pragma once

namespace kov {

// How a deliverable uses the log. Every program or DLL that calls the log
// defines its profile once, in one of its own sources:
//   const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};
struct LogProfile {
  enum NullText {
    kNullTextAsEmpty,      // a null text is logged as an empty message
    kNullTextRefreshOnly,  // a null text writes nothing; with all other arguments 0 it re-reads KOV.INI at once
  };
  unsigned refresh_interval_ms;  // KOV.INI is re-read at most this often
  NullText null_text;
  bool always_bounded_format;    // never hand "%S" formats to wvsprintfA
};
extern const LogProfile kLogProfile;

// The profiles of the suite's deliverables, for example
//   const kov::LogProfile kov::kLogProfile = kov::kKovGuardLogProfile;
// A 10 000 ms deliverable treats a null text as a refresh request; the others
// log it as an empty message. KovIdle.exe and KovTrust.dll never hand "%S"
// formats to the system formatter.
constexpr LogProfile kKovIdleLogProfile = {60000, LogProfile::kNullTextAsEmpty, true};
constexpr LogProfile kKovPanelLogProfile = {60000, LogProfile::kNullTextAsEmpty, false};
constexpr LogProfile kNoteSiftLogProfile = {60000, LogProfile::kNullTextAsEmpty, false};
constexpr LogProfile kVnDocGuardLogProfile = {10000, LogProfile::kNullTextRefreshOnly, false};
constexpr LogProfile kKovTrustLogProfile = {10000, LogProfile::kNullTextRefreshOnly, true};
constexpr LogProfile kKovGuardLogProfile = {10000, LogProfile::kNullTextRefreshOnly, false};

// Levels with a tag in the line.
enum LogLevel : unsigned {
  kLogFatal = 1,      // "[FATAL]"
  kLogAlert = 4,      // "[ALERT]"
  kLogWarning = 8,    // "[WAINNING]"
  kLogAction = 64,    // "[ACTION]"
  kLogDetail = 128,   // "[DETAIL]"
};

// The core: `text` is the finished message. A non-zero `output_override`
// replaces the output mask of KOV.INI, a non-null `file_override` the log file.
void LogWrite(const char* text, unsigned level, unsigned category, unsigned output_override,
              const char* file_override);

// The compiler checks the arguments of the printf-style entries against their
// format ("%S" takes a wide text), so a wrong argument type fails the build.
#if defined(__GNUC__)
#define KOV_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define KOV_PRINTF_FORMAT(format_index, first_argument)
#endif

// printf-style entries; the message is cut to 2047 characters.
void LogPrint(const char* format, ...) KOV_PRINTF_FORMAT(1, 2);                       // level 64, category 1
void LogPrintLevel(unsigned level, const char* format, ...) KOV_PRINTF_FORMAT(2, 3);  // category 1
void LogPrintEx(unsigned level, unsigned category, const char* format, ...) KOV_PRINTF_FORMAT(3, 4);

}  // namespace kov
