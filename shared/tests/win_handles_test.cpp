/*
 * Checks that the owning handle types close what they hold, by keeping a copy of the raw handle
 * and asking Windows about it afterwards.
 */
#include "kov/win_handles.h"

#include <gtest/gtest.h>

namespace {

TEST(ScopedHandle, ClosesOnceAndHandsOverOwnership) {
  HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  {
    kov::ScopedHandle owner(event);
    kov::ScopedHandle moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.Get(), event);
    DWORD flags = 0;
    // The move must not have closed the event; only the end of this scope may.
    EXPECT_TRUE(::GetHandleInformation(event, &flags));
  }
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(event, &flags)) << "the handle should be closed";
}

TEST(ScopedKey, ReceiveClosesTheKeyItHeld) {
  kov::ScopedKey key;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
  HKEY first = key.Get();
  // Nothing is written through the returned pointer, so the key stays empty afterwards.
  key.Receive();
  EXPECT_FALSE(key);
  DWORD count = 0;
  EXPECT_NE(::RegQueryInfoKeyA(first, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS)
      << "the key should have been closed";
}

}  // namespace
