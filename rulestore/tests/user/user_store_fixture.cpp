/*
 * Builds the database for a user-store test and opens a store over it. The database comes first
 * and the macro table is reloaded before the store is created and opened.
 */
#include "user_store_fixture.h"

#include "name_crc.h"
#include "path_macros.h"
#include "user_rule_store.h"

namespace kov_test {

UserStorePtr NewUserStore() { return UserStorePtr(kov::NewUserRuleStore()); }

void UserStoreTest::OpenWith(const std::string& rows_sql) {
  ASSERT_TRUE(MakeUserDatabase(DbPath(), rows_sql));
  // The macro table follows this test's product folders.
  kov::ReloadPathMacros();
  store_ = NewUserStore();
  ASSERT_TRUE(store_);
  ASSERT_EQ(1, store_->OpenDatabase());
}

std::uint32_t UpperCrc(std::string text) {
  kov::UpperAscii(&text);
  return kov::NameCrc(text);
}

}  // namespace kov_test
