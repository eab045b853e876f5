# Installs the Windows package ZIP as an author would, under the Wine prefix WINEPREFIX, and runs
# the Pascal test host HOST (host/PascalHost.pas) there with WINE, the host's way of loading the
# plug-in: by its path, with the runtime folder beside it and no WINEPATH.
#   C:\zorRuby-pascal\Program\PascalHost.exe
#   C:\zorRuby-pascal\PlugIns\zorRuby.nbr, zorRuby.ini, zorRuby-ruby\...
#   C:\zorRuby-pascal\Publication\companion.dll (COMPANION, for action 3; the current folder)
# The host prints a line for every failed check and exits with 0 only when all passed.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstall.cmake)
zor_install_package(zorRuby-pascal)
file(COPY_FILE ${HOST} ${root}/Program/PascalHost.exe)
file(COPY_FILE ${COMPANION} ${root}/Publication/companion.dll)

execute_process(
  COMMAND ${WINE} ${native}\\Program\\PascalHost.exe ${native}\\PlugIns\\zorRuby.nbr
    ${native}\\Publication\\companion.dll
  WORKING_DIRECTORY ${root}/Publication OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REPLACE "\r" "" text "${out}${err}")
if(NOT rc STREQUAL "0" OR NOT text MATCHES "PascalHost: every check passed\n")
  message(FATAL_ERROR "PascalHost exited with ${rc}:\n${text}")
endif()
message("${text}")
