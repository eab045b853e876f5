# Builds the Windows plug-in with Debian's mingw-w64 cross compiler for ZORRUBY_WINDOWS_TRIPLET
# (set by win32.cmake or win64.cmake), against a Windows Ruby installed under ZORRUBY_WIN32_RUBY
# (by default build-folder/ruby/prefix, where scripts/build-ruby.sh links it). Tests and the
# demo host run under Wine when this machine can run the build's programs.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${ZORRUBY_WINDOWS_TRIPLET})
# The compilers with POSIX threads, which the C++ library's threads and locks need.
set(CMAKE_C_COMPILER ${ZORRUBY_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORRUBY_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORRUBY_WINDOWS_TRIPLET}-windres)
# The compiler's own run-time libraries, the threads library among them, are linked in: a
# program or library needs nothing but the system's libraries and the interpreter's.
set(runtime "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${runtime}")

if(NOT ZORRUBY_WIN32_RUBY)
  set(ZORRUBY_WIN32_RUBY ${CMAKE_BINARY_DIR}/ruby/prefix)
endif()
set(ZORRUBY_WIN32_RUBY ${ZORRUBY_WIN32_RUBY} CACHE PATH "Prefix of the Windows Ruby")

set(CMAKE_FIND_ROOT_PATH /usr/${ZORRUBY_WINDOWS_TRIPLET} ${ZORRUBY_WIN32_RUBY})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Wine runs a 64-bit program by itself; a 32-bit one needs its 32-bit side, which needs a
# kernel that executes i386 programs. Where that is missing, the programs are built and what
# can be checked without running them is tested.
if(ZORRUBY_WINDOWS_TRIPLET MATCHES "^x86_64")
  find_program(ZORRUBY_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ZORRUBY_WINE wine64)
  set(runnable ON)
else()
  find_program(ZORRUBY_WINE wine)
  execute_process(COMMAND /lib/ld-linux.so.2 --version RESULT_VARIABLE native_i386 OUTPUT_QUIET ERROR_QUIET)
  if(native_i386 EQUAL 0 AND ZORRUBY_WINE)
    set(runnable ON)
  else()
    set(runnable OFF)
  endif()
endif()
set(ZORRUBY_WINDOWS_RUN ${runnable} CACHE BOOL "Run the Windows programs under Wine")

if(ZORRUBY_WINDOWS_RUN)
  if(NOT ZORRUBY_WINE)
    message(FATAL_ERROR "Wine is needed to run the Windows programs")
  endif()
  # Every program runs under Wine, in a prefix of the build's own, and finds the interpreter
  # library in the Ruby's bin folder.
  set(ZORRUBY_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ZORRUBY_WINEPREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= WINEPATH=Z:${ZORRUBY_WIN32_RUBY}/bin ${ZORRUBY_WINE})
endif()
