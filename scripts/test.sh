#!/usr/bin/env bash
# Sets up the machine, checks the formatting, builds the x86-64 target against Debian's Ruby 3.1
# and against Ruby 3.3 (built from Debian 13's source, kept outside the checkout), the i386
# target and an x86-64 build under AddressSanitizer and UndefinedBehaviorSanitizer (Ruby 3.1),
# all with warnings as errors, runs every test of each and the end-to-end and start-up failure
# tests under valgrind too, runs the fuzz targets, then builds the Windows plug-in for 64-bit
# and 32-bit Windows with Ruby 3.3 and runs their tests under Wine where this machine can. Each
# step reports how long it took; whatever could not run here is named at the end.
#   scripts/test.sh                  # everything this machine can run
#   scripts/test.sh --without-i386   # as on a kernel that cannot execute i386 programs: the
#                                    # i386 tests under qemu-i386, the 32-bit Windows programs
#                                    # built and checked but not run
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  "") without_i386=no ;;
  --without-i386) without_i386=yes ;;
  *) echo "usage: $0 [--without-i386]" >&2; exit 2 ;;
esac
export ZORRUBY_WITHOUT_I386=$without_i386

timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test: $name took $((SECONDS - start)) s"
}

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DZORRUBY_WERROR=ON -DZORRUBY_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure </dev/null
}

memcheck() {
  ctest --test-dir build -T memcheck -R '^(PlugIn\.|EveryStep/FailedStartupStep\.|zorhost\.(Eval|Run|Call|Exec)$)' -j"$jobs" \
    --output-on-failure </dev/null
}

# The interpreter scans the machine stack for live values, so no fake stacks; it never frees
# its start-up allocations, which the suppression file (limited to its library) lets pass.
sanitized() {
  ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$@"
}

# Wine makes its prefix on first use; made once here, before tests use it in parallel.
wine_prefix() { # BUILD-DIR WINE WINEARCH
  WINEPREFIX=$PWD/$1/wine WINEARCH=$3 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$2" wineboot --init </dev/null
  WINEPREFIX=$PWD/$1/wine /usr/lib/wine/wineserver --wait
}

skipped=()

timed setup scripts/setup.sh test
jobs=$(nproc)
# Whether the kernel executes i386 programs: the i386 loader, which the multilib packages
# bring, is one.
if [ "$without_i386" = no ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  i386_native=yes
else
  i386_native=no
fi

# One checked-in style for every C++ source.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

timed x86-64 build build
# The end-to-end tests and the start-up's failed steps once more under valgrind's memcheck.
timed memcheck memcheck
# The same suite against Ruby 3.3, this machine's own build of the source the Windows Rubies
# are built from (and their base Ruby).
timed "Ruby 3.3 x86-64" scripts/build-ruby.sh native build-ruby3.3/ruby
timed "x86-64 Ruby 3.3" build build-ruby3.3 -DZORRUBY_RUBY_PREFIX="$PWD/build-ruby3.3/ruby/prefix"
if [ "$i386_native" = yes ]; then
  i386_emulated=OFF
else
  i386_emulated=ON
  skipped+=("i386 tests of the time limit and of Open3 under qemu-i386, where the interpreter itself crashes (a trap run for a signal sent from another thread; a lock after a fork)")
fi
timed i386 build build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DZORRUBY_I386_EMULATED=$i386_emulated
timed sanitizers sanitized build build-asan -DZORRUBY_SANITIZE=ON -DZORRUBY_BENCHMARKS=OFF
# The fuzz targets, built with clang's libFuzzer, each run for a bounded time.
CC=clang-14 CXX=clang++-14 timed fuzzing sanitized build build-fuzz -DZORRUBY_FUZZ=ON -DZORRUBY_TESTS=OFF \
  -DZORRUBY_BENCHMARKS=OFF

# The Windows plug-in and its packages, against Windows Rubies 3.3 built from the same source
# (kept outside the checkout once built). The 64-bit one runs under Wine's 64-bit
# side, which needs nothing of the kernel; the 32-bit one, the host's kind, needs Wine's 32-bit
# side and a kernel that executes i386 programs. Without those it is built, its exports and
# imports checked, and its package's contents checked.
timed "Windows Ruby x86-64" scripts/build-ruby.sh x86_64-w64-mingw32 build-win64/ruby
timed "Windows Ruby i686" scripts/build-ruby.sh i686-w64-mingw32 build-win32/ruby
if [ "$i386_native" = yes ] && command -v wine >/dev/null; then
  win32_run=ON
else
  win32_run=OFF
  if [ "$without_i386" = yes ]; then why="--without-i386 acts as if this kernel could not execute i386 programs"
  else why="this kernel cannot execute i386 programs"; fi
  skipped+=("32-bit Windows plug-in, package and Pascal test host under Wine: $why, which Wine's 32-bit side needs (the plug-in built; exports, imports and the package's contents checked)")
fi
timed "Wine prefix x86-64" wine_prefix build-win64 /usr/lib/wine/wine64 win64
timed "Windows x86-64" build build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/win64.cmake -DZORRUBY_BENCHMARKS=OFF
if [ "$win32_run" = ON ]; then
  timed "Wine prefix i686" wine_prefix build-win32 wine win32
  # The Pascal test host's compiler: Free Pascal for i386-win32, built from Debian's source.
  timed "Free Pascal i386-win32" scripts/pascal-win32.sh build-win32/fpc
fi
timed "Windows i686" build build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/win32.cmake -DZORRUBY_BENCHMARKS=OFF \
  -DZORRUBY_WINDOWS_RUN=$win32_run

# What each build's interpreter was made from.
debian_ruby() { # ARCH
  echo "Debian's package libruby3.1:$1 $(dpkg-query -W -f='${Version}' "libruby3.1:$1")"
}
echo "test: interpreter of x86-64, sanitizers, fuzzing: $(debian_ruby "$(dpkg --print-architecture)")"
echo "test: interpreter of x86-64 (build-ruby3.3): built from Debian's source $(cat build-ruby3.3/ruby-source.txt)"
if [ "$i386_emulated" = ON ]; then
  echo "test: interpreter of i386 (its tests under qemu-i386): $(debian_ruby i386)"
else
  echo "test: interpreter of i386: $(debian_ruby i386)"
fi
echo "test: interpreter of Windows x86-64: built from Debian's source $(cat build-win64/ruby-source.txt)"
echo "test: interpreter of Windows i686: built from Debian's source $(cat build-win32/ruby-source.txt)"

if [ ${#skipped[@]} -eq 0 ]; then
  echo "test: all passed"
else
  for what in "${skipped[@]}"; do echo "test: NOT RUN on this machine: $what"; done
  echo "test: all passed that this machine can run; ${#skipped[@]} part(s) not run, named above"
fi
