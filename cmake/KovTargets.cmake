# Helpers shared by the modules' CMakeLists.

# Warnings for the project's own code (not for dependencies).
function(kov_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KOV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# SQLite amalgamation and GoogleTest, built for this target by scripts/setup.sh.
set(KOV_TRIPLE_DEPS_SQLITE ${KOV_DEPS}/sqlite/${KOV_TRIPLE})
add_library(kov_sqlite3 STATIC IMPORTED GLOBAL)
set_target_properties(kov_sqlite3 PROPERTIES
  IMPORTED_LOCATION ${KOV_TRIPLE_DEPS_SQLITE}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOV_TRIPLE_DEPS_SQLITE}/include)

set(KOV_TRIPLE_DEPS_GTEST ${KOV_DEPS}/gtest/${KOV_TRIPLE})
add_library(kov_gtest STATIC IMPORTED GLOBAL)
set_target_properties(kov_gtest PROPERTIES
  IMPORTED_LOCATION ${KOV_TRIPLE_DEPS_GTEST}/lib/libgtest.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOV_TRIPLE_DEPS_GTEST}/include)

# zlib for mingw, linked statically (Debian's libz-mingw-w64-dev).
add_library(kov_zlib STATIC IMPORTED GLOBAL)
set_target_properties(kov_zlib PROPERTIES IMPORTED_LOCATION /usr/${KOV_TRIPLE}/lib/libz.a)

include(GoogleTest)

# kov_add_test(name SOURCES a.cpp b.cpp LIBS x y [CODEPAGE_936] [TIMEOUT s])
# A GoogleTest program with the project's test main (crash filter, Wine
# helpers). Tests are registered only where they can run (the x86_64 build
# with the Wine emulator); elsewhere the program is only built.
function(kov_add_test name)
  cmake_parse_arguments(T "CODEPAGE_936" "TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kov_test_main kov_gtest ${T_LIBS})
  kov_warnings(${name})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 300)
    endif()
    set(env "")
    if(T_CODEPAGE_936)  # the program runs with the Chinese ANSI code page
      set(env ENVIRONMENT KOV_CODEPAGE=936)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT ${T_TIMEOUT} ${env} ${T_PROPERTIES})
  endif()
endfunction()

# kov_dll_def(target basename): link the export table <basename>.i686.def on
# i686 (decorated stdcall names) or <basename>.x64.def on x86_64, from the
# target's source folder.
function(kov_dll_def target basename)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${basename}.x64.def)
  else()
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${basename}.i686.def)
  endif()
  target_sources(${target} PRIVATE ${def})
endfunction()

# kov_per_call_library(target): a DLL that hosts load and unload once per call
# (the configuration manager, the common library, the hub client, the log
# library, each loaded for every Office document). Its file is written
# without debug information, with its sections at page boundaries in the
# file: the loader then maps them from the file instead of reading them into
# fresh memory at every load. Measured under Wine, load + unload of
# VNAPPMGR.DLL: 28 ms with debug information, 7 ms without, about a third of
# that again with the page-aligned file (VnLog.dll: 9 ms -> 1.2 ms).
function(kov_per_call_library target)
  target_link_options(${target} PRIVATE "LINKER:--strip-debug" "LINKER:--file-alignment=0x1000")
endfunction()
