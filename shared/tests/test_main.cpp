// Main of every GoogleTest program of the project.
#include <gtest/gtest.h>

#include "kov_test/crash_exit.h"

int main(int argc, char** argv) {
  kov_test::InstallCrashFilter();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
