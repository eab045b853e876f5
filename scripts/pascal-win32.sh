#!/usr/bin/env bash
# Builds a Free Pascal cross compiler for 32-bit Windows (i386-win32) and its run-time library
# from Debian's own Free Pascal source, for the Pascal test host (host/PascalHost.pas):
#   scripts/pascal-win32.sh DIR
# DIR becomes a link to the finished build:
#   bin/fpc-win32           the compiler command: takes the usual Free Pascal arguments and
#                           makes i386-win32 programs with the units below, ignoring fpc.cfg
#   bin/ppcross386          the compiler itself
#   units/i386-win32/rtl/   system, objpas, sysutils, windows, classes, math, ... (.ppu, .o)
# The compiler assembles and links by itself (its internal assembler and linker), so no
# mingw binutils are needed. Debian's source package lacks two things the build needs: the
# compiler's message files (taken from the installed compiler, whose version is the same) and
# the i386 make dependency list; the compiler is called directly here, so no make files are
# involved, and the messages' include file is made from the English message file.
#
# Finished builds are kept outside the checkout, in $ZORRUBY_CACHE (default /var/cache/zorRuby),
# in fpc-win32-VERSION-HASH, HASH naming what the build was made from and how; a kept build is
# used only when its stamp names the same recipe and every file still matches its manifest.
set -euo pipefail

me=pascal-win32
die() { echo "$me: $*" >&2; exit 1; }

[ $# -eq 1 ] || die "usage: $0 DIR"
# The link's own path, not what an earlier link points to.
link=$(realpath -m -s "$1")
cache=${ZORRUBY_CACHE:-/var/cache/zorRuby}
# Raised whenever the steps below change what a build holds, so that kept builds are redone.
recipe=1
# How the compiler and the library are compiled.
compiler_options=(-O2 -Xs -di386 -dGDB -dBROWSERLOG)
# Release units (-Ur): a program is never made to recompile them.
rtl_options=(-n -Twin32 -Pi386 -O2 -Ur)

[ "$(id -u)" -eq 0 ] || die "must run as root (it installs packages)"
export DEBIAN_FRONTEND=noninteractive
exec </dev/null
started=$(date +%s)

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
missing=()
for p in fp-compiler fpc-source; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$me: installing ${missing[*]}" >&2
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
command -v fpc >/dev/null || die "fpc not found after installing fp-compiler"

version=$(fpc -iV)
src=/usr/share/fpcsrc/$version
[ -d "$src/compiler" ] && [ -d "$src/rtl" ] || die "no Free Pascal $version source in $src"
# The installed compiler's message files, of the same version.
messages=$(dpkg -L "fp-compiler-$version" 2>/dev/null | grep '/msg/errore\.msg$' | head -1 || true)
[ -n "$messages" ] || messages=$(find /usr/lib/*/fpc/"$version" "$src" -path '*/msg/errore.msg' 2>/dev/null | head -1 || true)
[ -n "$messages" ] || die "the compiler's message files (msg/errore.msg) of Free Pascal $version were not found"
messages=$(dirname "$messages")

build_key() {
  printf 'fpc %s\nfp-compiler %s\nfpc-source %s\nhost %s\ncompiler %s\nrtl %s\nrecipe %s\n' "$version" \
    "$(dpkg-query -W -f='${Version}' "fp-compiler-$version")" "$(dpkg-query -W -f='${Version}' "fpc-source-$version")" \
    "$(fpc -iSP)-$(fpc -iSO)" "${compiler_options[*]}" "${rtl_options[*]}" "$recipe"
}
folder=$cache/fpc-win32-$version-$(build_key | sha256sum | cut -c1-12)
sound() {
  [ -f "$folder/stamp" ] && [ "$(cat "$folder/stamp")" = "$(build_key)" ] &&
    (cd "$folder" && sha256sum --check --quiet --strict manifest.sha256 >/dev/null 2>&1)
}
# DIR is replaced by the link; a path inside the kept builds is refused.
point_link() {
  case $link/ in "$cache"/*) die "$link is inside $cache" ;; esac
  mkdir -p "$(dirname "$link")"
  if [ -e "$link" ] && [ ! -L "$link" ]; then rm -rf "$link"; fi
  ln -sfn "$folder" "$link"
}

mkdir -p "$cache"
# One build of a folder at a time; a second run waits and then finds it made.
exec 9>"$folder.lock"
flock 9
if sound; then
  point_link
  echo "$me: Free Pascal $version for i386-win32 kept in $folder" >&2
  exit 0
fi

echo "$me: building Free Pascal $version for i386-win32 in $folder" >&2
rm -rf "$folder"
work=$folder/work
mkdir -p "$work" "$folder/bin" "$folder/units/i386-win32/rtl"
cp -r "$src/compiler" "$src/rtl" "$work/"
chmod -R u+w "$work"

# The messages: the compiler holds the English ones, made into include files by its own tool.
mkdir -p "$work/compiler/msg"
cp "$messages"/*.msg "$work/compiler/msg/"
cd "$work/compiler/utils"
fpc -v0 -FE. msg2inc.pp >msg2inc.log 2>&1 || { cat msg2inc.log >&2; die "msg2inc failed"; }
cd "$work/compiler"
./utils/msg2inc msg/errore.msg msg msg >msg2inc.log 2>&1 || { cat msg2inc.log >&2; die "making the messages failed"; }

# The cross compiler, compiled by the installed one.
mkdir -p units
fpc -v0 "${compiler_options[@]}" -Fui386 -Fux86 -Fusystems -Fii386 -Fix86 -FUunits -FE. -oppcross386 pp.pas \
  >compile.log 2>&1 || { tail -40 compile.log >&2; die "compiling the compiler failed, see $work/compiler/compile.log"; }
cp ppcross386 "$folder/bin/"

# The run-time library: system, objpas, then everything the library's build unit names.
ppc=("$folder/bin/ppcross386" "${rtl_options[@]}" "-FU$folder/units/i386-win32/rtl" "-Fu$folder/units/i386-win32/rtl"
  -Fi../inc -Fi../i386 -Fi../x86 -Fi../win -Fu../inc -Fu../i386 -Fu../win -Fu../objpas)
cd "$work/rtl/win32"
{
  "${ppc[@]}" -Us -Sg system.pp &&
    "${ppc[@]}" -I../objpas ../objpas/objpas.pp &&
    "${ppc[@]}" -Fi../objpas/sysutils -Fi../objpas/classes -I../objpas -I../win/wininc -Fu../win/wininc -I../inc buildrtl.pp
} >rtl.log 2>&1 || { grep -E 'Error|Fatal' rtl.log | head -20 >&2; die "compiling the run-time library failed, see $work/rtl/win32/rtl.log"; }

cat >"$folder/bin/fpc-win32" <<'EOF'
#!/bin/sh
# Free Pascal for i386-win32 with its own run-time library; fpc.cfg is not read.
here=$(dirname "$(readlink -f "$0")")
exec "$here/ppcross386" -n -Twin32 -Pi386 "-Fu$here/../units/i386-win32/rtl" "$@"
EOF
chmod +x "$folder/bin/fpc-win32"

# A Delphi-mode program with the units a host uses must come out as a 32-bit Windows program.
mkdir -p "$work/check"
cd "$work/check"
cat >"$work/check/check.pas" <<'EOF'
program check;
{$mode delphi}
uses Windows, SysUtils;
begin
  if GetCurrentProcessId <> 0 then WriteLn(Format('%s %x', ['ok', Get8087CW]));
end.
EOF
"$folder/bin/fpc-win32" -v0 "-FE$work/check" "$work/check/check.pas" >"$work/check/log" 2>&1 ||
  { cat "$work/check/log" >&2; die "the new compiler cannot build a program"; }
[ "$(head -c 2 "$work/check/check.exe")" = MZ ] || die "the new compiler made no Windows program"
[ "$(od -An -tx1 -j"$(($(od -An -tu4 -j60 -N4 "$work/check/check.exe")))" -N6 "$work/check/check.exe" | tr -d ' ')" = 504500004c01 ] ||
  die "the new compiler's program is no i386 PE file"

# The work tree goes; the stamp, written last, marks the folder finished.
cd "$folder"
rm -rf "$work"
find bin units -type f -print0 | sort -z | xargs -0 sha256sum >manifest.sha256
build_key >stamp
point_link
echo "$me: Free Pascal $version for i386-win32 in $folder ($(($(date +%s) - started)) s)" >&2
