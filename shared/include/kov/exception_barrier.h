// The barrier at every operation a module exports: no C++ exception (an
// allocation failure included) leaves it. The host process (Office, Notes,
// Explorer) gets the operation's failure result instead, and the debug log
// says where and what.
#pragma once

#include <exception>
#include <new>

#include "kov/debug_log.h"

namespace kov {

// Runs `body` and returns its result, or `failure` when it throws.
template <typename Result, typename Body>
Result Guarded(const char* where, Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    LogPrintLevel(kLogFatal, "%s: stopped by an exception (%s)", where, error.what());
  } catch (...) {
    LogPrintLevel(kLogFatal, "%s: stopped by an unknown exception", where);
  }
  return failure;
}

// The same for operations without a result.
template <typename Body>
void GuardedVoid(const char* where, Body&& body) noexcept {
  Guarded(where, 0, [&] {
    body();
    return 0;
  });
}

// The same for the handler of a function-try-block, where the barrier spans a
// whole operation: logs the exception being handled and returns `failure`.
//   int __stdcall Object::Operation(...) try { ... } catch (...) {
//     return GuardedFailure("Object::Operation", kFailure);
//   }
template <typename Result>
Result GuardedFailure(const char* where, Result failure) noexcept {
  return Guarded(where, failure, []() -> Result { throw; });
}

}  // namespace kov
