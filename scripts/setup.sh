#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever the builds need and the machine lacks:
#   scripts/setup.sh demo   # the x86-64 plug-in and the demo host
#   scripts/setup.sh test   # every build and test of the test command (the default)
set -euo pipefail

profile=${1:-test}
demo=(cmake g++ make pkg-config ruby ruby-dev)
test=(
  "${demo[@]}" clang-format locales-all valgrind clang-14 libclang-rt-14-dev libgtest-dev libbenchmark-dev
  gcc-multilib g++-multilib ruby3.1-dev:i386 libgtest-dev:i386 qemu-user
  gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest dpkg-dev bison wine64
  fp-compiler fpc-source
)
case $profile in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac

export DEBIAN_FRONTEND=noninteractive
updated=no
install() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "setup: installing ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    updated=no
  fi
  if [ "$updated" = no ]; then
    apt-get update -q </dev/null
    updated=yes
  fi
  apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

install "${packages[@]}"
# Wine's 32-bit side runs only where the kernel executes i386 programs; the i386 loader, which
# the multilib packages bring, is such a program. ZORRUBY_WITHOUT_I386=yes acts as if it could
# not run (scripts/test.sh --without-i386).
if [ "$profile" = test ] && [ "${ZORRUBY_WITHOUT_I386:-no}" != yes ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  install wine wine32:i386
fi
