# The 32-bit Windows plug-in, the host's own kind.
set(ZORRUBY_WINDOWS_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
