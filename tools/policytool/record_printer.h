// A RecordSink that hands each record, typed, to a function: the reports print
// or count the records of an enumeration with it.
#pragma once

#include <utility>

#include "kov/policy_common.h"

namespace kov {

template <typename Record, typename Function>
class RecordPrinter final : public RecordSink {
 public:
  explicit RecordPrinter(Function function) : function_(std::move(function)) {}
  void Add(const void* record) override { function_(*static_cast<const Record*>(record)); }

 private:
  Function function_;
};

template <typename Record, typename Function>
RecordPrinter<Record, Function> MakePrinter(Function function) {
  return RecordPrinter<Record, Function>(std::move(function));
}

}  // namespace kov
