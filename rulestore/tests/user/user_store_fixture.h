// A UserRuleStore over a small "VnUser.db" made from the schema in a fresh
// data folder, and sinks that keep what the store hands out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture_db.h"
#include "kov/user_rule_store_api.h"
#include "kov_test/temp_dir.h"

namespace kov_test {

struct StoreRelease {
  void operator()(kov::UserRuleStore* store) const {
    if (store) store->Release();
  }
};
using UserStorePtr = std::unique_ptr<kov::UserRuleStore, StoreRelease>;

// A new user store from the library's factory, not yet opened.
UserStorePtr NewUserStore();

// Keeps the texts handed to a sink of texts (white-list module names).
class TextSink final : public kov::RecordSink {
 public:
  void Add(const void* record) override { texts.emplace_back(static_cast<const char*>(record)); }
  std::vector<std::string> texts;
};

// Each test gets its own product folders, a "VnUser.db" from the schema plus
// the rows it asks for, and an opened store over it.
class UserStoreTest : public ::testing::Test {
 protected:
  // Makes the database with `rows_sql` and opens a store over it.
  void OpenWith(const std::string& rows_sql = "");
  std::string DbPath() const { return folders_.DataFile("VnUser.db"); }
  long long Count(const std::string& sql) const { return QueryInt(DbPath(), sql); }
  std::string Text(const std::string& sql) const { return QueryText(DbPath(), sql); }

  ProductFolders folders_;
  UserStorePtr store_;
};

// CRC of the ASCII-upper-cased text, as the store computes it for names.
std::uint32_t UpperCrc(std::string text);

}  // namespace kov_test
