# Gathers what the installer ships into one staging folder and writes the
# file lists the installer script includes (files.nsh). Run by the build:
#   cmake -DBIN=<build bin> -DSOURCE=<source root> -DSTAGE=<folder> -DSTRIP=<strip>
#         -P installer/stage.cmake
# Every program and library of the build's bin folder is shipped but the test
# programs, benchmarks and probes; the programs of the optional components are
# listed by name in KovSetup.nsi and are left out of the core list here.
cmake_minimum_required(VERSION 3.20)
foreach(var BIN SOURCE STAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "stage.cmake: ${var} is not set")
  endif()
endforeach()

# Programs that belong to an optional component (KovSetup.nsi installs them).
set(component_files VnDocGuard.dll NoteSift.dll KovIdle.exe)

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/programs")

file(GLOB binaries RELATIVE "${BIN}" "${BIN}/*.exe" "${BIN}/*.EXE" "${BIN}/*.dll" "${BIN}/*.DLL")
list(SORT binaries)
set(core "")
foreach(name ${binaries})
  string(TOLOWER "${name}" lower)
  # Tests, benchmarks, lane programs and what only they or the screenshot
  # scripts use are not shipped.
  if(lower MATCHES "_tests\\.exe$|_bench\\.exe$|probe|_lane\\.exe$|^planted_library\\.dll$|^windowpress\\.exe$")
    continue()
  endif()
  file(COPY "${BIN}/${name}" DESTINATION "${STAGE}/programs")
  if(STRIP)
    execute_process(COMMAND "${STRIP}" --strip-debug "${STAGE}/programs/${name}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "stage.cmake: ${STRIP} failed on ${name}")
    endif()
  endif()
  if(NOT name IN_LIST component_files)
    list(APPEND core "${name}")
  endif()
endforeach()
foreach(name ${component_files})
  if(NOT EXISTS "${STAGE}/programs/${name}")
    message(FATAL_ERROR "stage.cmake: the build made no ${name}")
  endif()
endforeach()

# Data shipped with the programs.
set(data_files KnownApps.xml UpVnMon.dat UpVnUser.dat VnMon.db1 VnUser.db1)
file(MAKE_DIRECTORY "${STAGE}/data")
foreach(name ${data_files})
  if(NOT EXISTS "${BIN}/${name}")
    message(FATAL_ERROR "stage.cmake: the build made no ${name}")
  endif()
  file(COPY "${BIN}/${name}" DESTINATION "${STAGE}/data")
endforeach()
foreach(folder LANGUAGE skin)
  if(NOT IS_DIRECTORY "${BIN}/${folder}")
    message(FATAL_ERROR "stage.cmake: the build made no ${folder} folder")
  endif()
  file(COPY "${BIN}/${folder}" DESTINATION "${STAGE}/data")
endforeach()
file(COPY "${SOURCE}/suite/signatures/" DESTINATION "${STAGE}/data/Signatures")
configure_file("${SOURCE}/suite/vnappmgr/default-config.txt" "${STAGE}/data/VnConfig.txt" COPYONLY)

# files.nsh: one line per core program, for installing, for removing, and for
# removing the debug log each program writes beside itself.
set(install_lines "")
set(remove_lines "")
set(log_lines "")
foreach(name ${core})
  string(APPEND install_lines "  !insertmacro KovPlaceProgram \"${name}\"\n")
  string(APPEND remove_lines "  Delete /REBOOTOK \"$INSTDIR\\${name}\"\n  Delete \"$INSTDIR\\${name}.old\"\n")
endforeach()
foreach(name ${binaries})
  string(TOLOWER "${name}" lower)
  if(lower MATCHES "\\.exe$" AND NOT lower MATCHES "_tests\\.exe$|_bench\\.exe$|probe|_lane\\.exe$")
    string(APPEND log_lines "  Delete \"$INSTDIR\\${name}.log\"\n")
  endif()
endforeach()
list(LENGTH core core_count)
file(WRITE "${STAGE}/files.nsh"
  "; Made by stage.cmake from the build's bin folder: ${core_count} core programs and libraries.\n"
  "!macro KovInstallCorePrograms\n${install_lines}!macroend\n"
  "!macro KovRemoveCorePrograms\n${remove_lines}!macroend\n"
  "!macro KovRemoveProgramLogs\n${log_lines}!macroend\n")
message(STATUS "staged ${core_count} core programs and libraries in ${STAGE}")
