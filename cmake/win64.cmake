# The 64-bit Windows plug-in: the same code under Wine's 64-bit side, which runs wherever Wine
# does, so that every Windows path is tested on every machine.
set(ZORRUBY_WINDOWS_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
