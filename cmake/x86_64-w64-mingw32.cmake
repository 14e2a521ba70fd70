# Cross toolchain: x86_64 Windows through mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KOV_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KOV_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOV_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KOV_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KOV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs of this build run under 64-bit Wine through the project's wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
