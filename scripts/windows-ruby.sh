#!/usr/bin/env bash
# Cross-builds a Windows Ruby 3.1 from Debian's own source package with Debian's mingw-w64
# compilers, for the Windows builds of the plug-in to link and to run under Wine:
#   scripts/windows-ruby.sh [--link-only] TRIPLET DIR
# TRIPLET is i686-w64-mingw32 (32-bit Windows, the host's) or x86_64-w64-mingw32. DIR becomes
# a link to the finished build, whose prefix/ holds the installed Ruby:
#   bin/<name>.dll, lib/lib<name>.dll.a, include/ruby-3.1.0 (with <arch>/ruby/config.h),
#   lib/ruby/3.1.0 (with <arch>/ for the compiled extensions and encodings),
#   lib/pkgconfig/ruby-3.1.pc,
# where <name> is msvcrt-ruby310 or x64-msvcrt-ruby310 and <arch> i386-mingw32 or x64-mingw32.
# The DLL finds its library relative to itself: it has to stay in bin/, next to lib/.
#
# --link-only makes just what a build links against, for a machine that cannot run the
# programs: the headers and package description of a configured (not compiled) source, and an
# import library made from the export list of the same version's full x86_64 build (the same
# source, so the same exported names), which must have been made first.
#
# Finished builds are kept outside the checkout, in $ZORRUBY_CACHE (default
# /var/cache/zorRuby), one folder per source version, triplet and configuration; a kept build
# is used only when its stamp names the same configuration and every installed file still
# matches the manifest written when it was made.
set -euo pipefail

me=windows-ruby
die() { echo "$me: $*" >&2; exit 1; }

link_only=no
if [ "${1:-}" = --link-only ]; then
  link_only=yes
  shift
fi
[ $# -eq 2 ] || die "usage: $0 [--link-only] TRIPLET DIR"
triplet=$1
# The link's own path, not what an earlier link points to.
link=$(realpath -m -s "$2")
case $triplet in
  i686-w64-mingw32) arch=i386-mingw32 name=msvcrt-ruby310 ;;
  x86_64-w64-mingw32) arch=x64-mingw32 name=x64-msvcrt-ruby310 ;;
  *) die "unknown triplet $triplet" ;;
esac
cache=${ZORRUBY_CACHE:-/var/cache/zorRuby}
baseruby=/usr/bin/ruby
# Raised whenever the steps below change what a build holds, so that kept builds are redone.
recipe=2

# Extensions left out: those needing libraries the cross compiler has none of (OpenSSL, zlib,
# readline, libffi), and the test-only ones, which are never installed. "+" keeps the
# platform's own exclusions (pty, syslog). The interpreter links libgcc statically by itself;
# the extensions do so only when told, else some of them (bigdecimal's 64-bit divisions)
# need the compiler's libgcc DLL at run time. Line tables are all the debugging data kept:
# the installed files are stripped anyway, and full macro-level data doubles the compile.
configure_args=(
  --with-baseruby="$baseruby"
  --enable-shared
  --disable-install-doc
  --with-out-ext='+,fiddle,openssl,readline,zlib,-test-/*'
  LDFLAGS=-static-libgcc
  debugflags=-g1
)

[ "$(id -u)" -eq 0 ] || die "must run as root (it installs packages and an apt source entry)"
export DEBIAN_FRONTEND=noninteractive
exec </dev/null
started=$(date +%s)

# apt-get update at most once per run.
updated=no
apt_update() {
  if [ "$updated" = no ]; then
    apt-get update -q >/dev/null
    updated=yes
  fi
}
installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

# Debian packages the build needs.
tool_arch=${triplet%%-*}
tool_arch=${tool_arch/_/-}
needed=(make xz-utils dpkg-dev bison ruby "gcc-mingw-w64-$tool_arch" "binutils-mingw-w64-$tool_arch"
  "mingw-w64-$tool_arch-dev")
missing=()
for p in "${needed[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$me: installing ${missing[*]}" >&2
  apt_update
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
command -v "$triplet-gcc" >/dev/null || die "$triplet-gcc not found"
case "$("$baseruby" -e 'print RUBY_VERSION')" in
  3.1.*) ;;
  *) die "$baseruby is not Ruby 3.1; the cross build needs a same-version Ruby to run its tools" ;;
esac

# The machine's main Debian archive (not its security archive, which carries no source), as
# a deb822 stanza with "Types: deb-src", or as deb-src lines when the machine only has a
# one-line-style sources.list.
deb822=/etc/apt/sources.list.d/debian.sources
oneline=/etc/apt/sources.list
main_archive_deb822() {
  awk 'BEGIN { RS = ""; FS = "\n" }
       {
         types = ""; suites = ""
         for (i = 1; i <= NF; i++) {
           if ($i ~ /^Types:/) types = $i
           if ($i ~ /^Suites:/) suites = $i
         }
         if (types !~ /[: ]deb( |$)/ || suites ~ /-security/) next
         print "Types: deb-src"
         for (i = 1; i <= NF; i++)
           if ($i !~ /^#/ && $i !~ /^Types:/) print $i
         exit
       }' "$deb822"
}
main_archive_oneline() {
  awk '$1 == "deb" {
         n = 2
         if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
         if ($(n + 1) ~ /-security|\/updates/ || $n ~ /security/) next
         $1 = "deb-src"; print
       }' "$oneline"
}
# The first suite and the first URI of the main archive; the source package to build is the
# one in that suite.
main_field() {
  if [ -f "$deb822" ]; then
    main_archive_deb822 | awk -v f="$1" '!done && $1 == (f == "suite" ? "Suites:" : "URIs:") { print $2; done = 1 }'
  else
    main_archive_oneline | awk -v f="$1" '!done { n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
                                                   print (f == "suite" ? $(n + 1) : $n); done = 1 }'
  fi
}
# Whether any apt source file already has a deb-src entry for URI.
have_deb_src() {
  local uri=${1%/} f
  for f in "$oneline" /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v u="$uri" '$1 == "deb-src" { for (i = 2; i <= NF; i++) { sub(/\/$/, "", $i); if ($i == u) found = 1 } }
                     END { exit !found }' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v u="$uri" 'BEGIN { RS = ""; FS = "\n" }
         { src = 0; has = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Types:/ && $i ~ /[: ]deb-src( |$)/) src = 1
             if ($i ~ /^URIs:/) { n = split($i, w, " "); for (j = 2; j <= n; j++) { sub(/\/$/, "", w[j]); if (w[j] == u) has = 1 } }
           }
           if (src && has) found = 1 }
         END { exit !found }' "$f" && return 0
  done
  return 1
}
ruby_source_version() {
  apt-cache madison ruby3.1 |
    awk -F' *[|] *' -v suite="$suite" '!done && $3 ~ (" " suite "/") && $3 ~ / Sources$/ { print $2; done = 1 }'
}

suite=$(main_field suite)
uri=$(main_field uri)
if [ -z "$suite" ] || [ -z "$uri" ]; then
  die "no main Debian archive found in $deb822 or $oneline"
fi
version=$(ruby_source_version)
if [ -z "$version" ]; then
  if ! have_deb_src "$uri"; then
    if [ -f "$deb822" ]; then
      entry=$(main_archive_deb822)
      file=/etc/apt/sources.list.d/windows-ruby-source.sources
    else
      entry=$(main_archive_oneline)
      file=/etc/apt/sources.list.d/windows-ruby-source.list
    fi
    [ -n "$entry" ] || die "could not derive a deb-src entry"
    echo "$me: adding $file" >&2
    printf '%s\n' "$entry" >"$file"
    updated=no
  fi
  apt_update
  version=$(ruby_source_version)
  [ -n "$version" ] || die "no ruby3.1 source package in suite $suite of $uri"
fi

# A kept build's folder: named by what it was made from, so that another version or
# configuration never finds it.
build_key() { # TRIPLET MODE
  printf 'ruby3.1 %s\ntriplet %s\nmode %s\nconfigure %s\nrecipe %s\n' \
    "$version" "$1" "$2" "${configure_args[*]}" "$recipe"
}
build_folder() { # TRIPLET MODE
  echo "$cache/windows-ruby/$1-${version//[:~]/_}-$2-$(build_key "$1" "$2" | sha256sum | cut -c1-12)"
}
# A kept build is sound when its stamp is its key and its files are those it was made with.
sound() { # FOLDER TRIPLET MODE
  [ -f "$1/stamp" ] && [ "$(cat "$1/stamp")" = "$(build_key "$2" "$3")" ] &&
    (cd "$1" && sha256sum --check --quiet --strict manifest.sha256 >/dev/null 2>&1)
}

mode=full
[ "$link_only" = yes ] && mode=link
folder=$(build_folder "$triplet" "$mode")
prefix=$folder/prefix
mkdir -p "$cache/windows-ruby"
# One build of a folder at a time; a second run waits and then finds it made.
exec 9>"$folder.lock"
flock 9

# DIR is replaced by the link (a folder there is what an older layout left); a path inside
# the kept builds is refused.
point_link() {
  case $link/ in "$cache"/*) die "$link is inside $cache" ;; esac
  mkdir -p "$(dirname "$link")"
  if [ -e "$link" ] && [ ! -L "$link" ]; then rm -rf "$link"; fi
  ln -sfn "$folder" "$link"
}
if sound "$folder" "$triplet" "$mode"; then
  point_link
  echo "$me: ruby3.1 $version for $triplet ($mode) kept in $folder" >&2
  exit 0
fi
exports=
if [ "$mode" = link ]; then
  full64=$(build_folder x86_64-w64-mingw32 full)
  sound "$full64" x86_64-w64-mingw32 full ||
    die "--link-only needs the full x86_64-w64-mingw32 build of ruby3.1 $version first"
  exports=$full64/exports.def
fi

# Source: fetched once per version and unpacked with Debian's patches. Those patches change
# configure.ac (for x32 Linux, the tool-prefixed pkg-config and unknown macOS architectures),
# none of it in a way a mingw build sees, so the release's own configure stays valid: its time
# is set after the patches', and make does not ask for autoconf to regenerate it.
src=$cache/source/ruby3.1-${version//[:~]/_}
if [ ! -f "$src/ruby/.unpacked" ] || [ "$(cat "$src/ruby/.unpacked")" != "$version" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  (cd "$src" && apt-get -q -o APT::Sandbox::User=root source --download-only "ruby3.1=$version" >/dev/null)
  # apt has checked the files against the archive's signed index; dpkg-source's own look at
  # the uploader's signature needs a keyring that is not installed, so its chatter is kept
  # in a log.
  dpkg-source -x "$src/ruby3.1_${version#*:}.dsc" "$src/ruby" >"$src/unpack.log" 2>&1 ||
    { tail -20 "$src/unpack.log" >&2; die "unpacking the source failed"; }
  touch "$src/ruby/configure"
  echo "$version" >"$src/ruby/.unpacked"
fi

# A build that was stopped goes on from its configured tree; anything else starts afresh.
obj=$folder/obj
rm -f "$folder/stamp"
if [ "$(cat "$obj/.configured" 2>/dev/null)" != "$(build_key "$triplet" "$mode")" ]; then
  rm -rf "$folder"
  mkdir -p "$obj"
  cd "$obj"
  echo "$me: building ruby3.1 $version for $triplet ($mode) in $folder" >&2
  "$src/ruby/configure" --host="$triplet" --prefix="$prefix" "${configure_args[@]}" >configure.log 2>&1 ||
    { tail -40 configure.log >&2; die "configure failed, see $obj/configure.log"; }
  build_key "$triplet" "$mode" >.configured
else
  echo "$me: going on with ruby3.1 $version for $triplet ($mode) in $folder" >&2
fi
cd "$obj"
rm -rf "$prefix"

if [ "$mode" = full ]; then
  # GNU make also builds the C-API specs' test extensions with the interpreter; pointed at a
  # folder that does not exist, it finds none.
  make -j"$(nproc)" RUBYSPEC_CAPIEXT=no-capi-specs >make.log 2>&1 ||
    { tail -60 make.log >&2; die "make failed, see $obj/make.log"; }
  # The install targets of "make install" without its first step, which downloads the bundled
  # gems (their unpacked copies in the source are installed as they are). The build's tools run
  # under the Linux Ruby, whose Debian defaults would send gems to the system's gem directory;
  # the variable turns those defaults off, so that everything lands under the prefix.
  rm -f .installed.list
  DEBIAN_DISABLE_RUBYGEMS_INTEGRATION=1 make install-local install-ext >install.log 2>&1 ||
    { tail -60 install.log >&2; die "install failed, see $obj/install.log"; }
  outside=$(awk -v p="$prefix/" 'index($0, p) != 1' .installed.list)
  if [ -n "$outside" ]; then
    head -5 <<<"$outside" >&2
    die "files were installed outside $prefix (listed in $obj/.installed.list)"
  fi
  # The interpreter's export list, for the import libraries of builds that only link.
  cp "$name.def" "$folder/exports.def"
  # The installed binaries lose their debugging information.
  find "$prefix" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.so' \) \
    -exec "$triplet-strip" --strip-debug {} +
  # Nothing installed may need a DLL that a Windows system lacks (the compiler's runtime
  # libraries, say), apart from the interpreter's own.
  needs=$(find "$prefix" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.so' \) \
    -exec "$triplet-objdump" -p {} + |
    awk -v own="$name.dll" '/^\/|:[[:space:]]+file format/ { file = $1 }
         $1 == "DLL" && $2 == "Name:" && tolower($3) ~ /^(lib|x64-)/ && tolower($3) != own { print file, $3 }')
  [ -z "$needs" ] || { echo "$needs" >&2; die "installed files need DLLs that are not installed"; }
  required=("bin/$name.dll" "lib/ruby/3.1.0/rubygems.rb" "lib/ruby/3.1.0/$arch/rbconfig.rb"
    "lib/ruby/3.1.0/$arch/enc/windows_1252.so" "lib/ruby/3.1.0/$arch/enc/trans/single_byte.so")
else
  # The headers as an install lays them out, the configured ones under the architecture's
  # folder, the package description, and an import library naming the DLL's exports (the
  # tool gives the 32-bit symbols their leading underscore; the imported names have none).
  make ruby-3.1.pc >make.log 2>&1 || { tail -20 make.log >&2; die "make ruby-3.1.pc failed"; }
  mkdir -p "$prefix/include/ruby-3.1.0/$arch" "$prefix/lib/pkgconfig"
  cp -r "$src/ruby/include/." "$prefix/include/ruby-3.1.0/"
  cp -r ".ext/include/$arch/." "$prefix/include/ruby-3.1.0/$arch/"
  cp ruby-3.1.pc "$prefix/lib/pkgconfig/"
  # The 64-bit list also names the compiler's references to imported data (".refptr."), which
  # are no exports of a 32-bit DLL.
  grep -v '^\.refptr\.' "$exports" >exports.def
  "$triplet-dlltool" --dllname "$name.dll" --input-def exports.def \
    --output-lib "$prefix/lib/lib$name.dll.a" || die "dlltool failed"
  required=()
fi
for f in "${required[@]}" "lib/lib$name.dll.a" include/ruby-3.1.0/ruby.h \
  "include/ruby-3.1.0/$arch/ruby/config.h" lib/pkgconfig/ruby-3.1.pc; do
  [ -e "$prefix/$f" ] || die "missing after install: $prefix/$f"
done

# The build tree goes; the stamp, written last, marks the folder finished.
cd "$folder"
rm -rf "$obj"
find prefix -type f -print0 | sort -z | xargs -0 sha256sum >manifest.sha256
build_key "$triplet" "$mode" >stamp
point_link
echo "$me: ruby3.1 $version for $triplet ($mode) in $folder ($(($(date +%s) - started)) s)" >&2
