#!/usr/bin/env bash
# Builds Ruby 3.3 from Debian's own source package: for this machine (x86-64 Linux), and
# cross-built with Debian's mingw-w64 compilers for the Windows builds of the plug-in to link
# and to run under Wine:
#   scripts/build-ruby.sh [--link-only] TARGET DIR
# The source is the newest ruby3.3 of Debian 13 (trixie) in its main, updates and security
# suites, fetched through source entries only: no binary package of that release is installed.
# TARGET is native (this machine's own Ruby 3.3, which the cross builds need to run their tools
# and the plug-in's second x86-64 build links), i686-w64-mingw32 (32-bit Windows, the host's)
# or x86_64-w64-mingw32. DIR becomes a link to the finished build, whose prefix/ holds the
# installed Ruby:
#   bin/ruby (native) or bin/<name>.dll (Windows), include/ruby-3.3.0 (with
#   <arch>/ruby/config.h), lib/ruby/3.3.0 (with <arch>/ for the compiled extensions and
#   encodings), lib/pkgconfig/ruby-3.3.pc, and ruby-version.txt, which names the Ruby's version,
#   its patch level, its platform and the Debian source version it was built from,
# where <name> is msvcrt-ruby330 or x64-msvcrt-ruby330 and <arch> i386-mingw32 or x64-mingw32.
# A Windows build also holds lib/lib<name>.dll.a. The DLL finds its library relative to itself:
# it has to stay in bin/, next to lib/. The native ruby finds its library through its run path.
#
# A full Windows build has zlib, psych (YAML), openssl and fiddle, which RubyGems needs to
# build, check and install gems (fiddle reads the network settings from the registry for
# resolv, which its fetcher loads), with zlib, libyaml, OpenSSL's libraries and libffi linked
# in statically: Debian has none of them for mingw, so they are built here, from the newest
# source of the same suites whose files the archive gives.
#
# --link-only makes just what a Windows build links against, for a machine that cannot run the
# programs: the headers and package description of a configured (not compiled) source, and an
# import library made from the export list of the same version's full x86_64 build (the same
# source, so the same exported names), which must have been made first.
#
# Finished builds are kept outside the checkout, in $ZORRUBY_CACHE (default
# /var/cache/zorRuby), one folder per source version, target and configuration; a kept build is
# used only when its stamp names the same configuration and every installed file still matches
# the manifest written when it was made.
set -euo pipefail

me=build-ruby
die() { echo "$me: $*" >&2; exit 1; }

link_only=no
if [ "${1:-}" = --link-only ]; then
  link_only=yes
  shift
fi
[ $# -eq 2 ] || die "usage: $0 [--link-only] native|i686-w64-mingw32|x86_64-w64-mingw32 DIR"
target=$1
# The link's own path, not what an earlier link points to.
link=$(realpath -m -s "$2")
# The Ruby series, its library's API version and the Debian release whose source is built.
series=3.3
api=3.3.0
package=ruby$series
release=trixie
suites=("$release" "$release-updates" "$release-security")
case $target in
  native)
    [ "$(dpkg --print-architecture)" = amd64 ] || die "the native build is made on x86-64 machines only"
    [ "$link_only" = no ] || die "--link-only is for the Windows targets"
    triplet=x86_64-linux-gnu arch=x86_64-linux name=ruby ;;
  i686-w64-mingw32) triplet=$target arch=i386-mingw32 name=msvcrt-ruby${api//./} ;;
  x86_64-w64-mingw32) triplet=$target arch=x64-mingw32 name=x64-msvcrt-ruby${api//./} ;;
  *) die "unknown target $target" ;;
esac
cache=${ZORRUBY_CACHE:-/var/cache/zorRuby}
# Raised whenever the steps below change what a build holds, so that kept builds are redone.
recipe=1

# The configure options of a TARGET's build, one per line. Common to every target: no
# documents, no YJIT (it needs a Rust compiler, which would make the build depend on what the
# machine happens to have), no test-only extensions (never installed). Line tables are all the
# debugging data kept: full macro-level data doubles the compile.
#  - native: Debian's Ruby 3.1 runs the build's tools; the library is found through the run
#    path.
#  - Windows: the tools run with a Ruby of the same version, the native build (given apart, as
#    its folder's name depends on these options), and zlib, libyaml, OpenSSL and libffi are
#    the ones built here (given apart too). Left out: readline, whose library the cross
#    compiler has not (reline, in Ruby, stands in); "+" keeps the platform's own exclusions
#    (pty, syslog). The interpreter links libgcc statically by itself;
#    the extensions do so only when told, else some of them (bigdecimal's 64-bit divisions)
#    need the compiler's libgcc DLL at run time. The stack protector's library (Ruby 3.3 builds
#    with the protector on Windows too) is linked in, not needed as a DLL.
configure_options() { # TARGET
  printf '%s\n' --enable-shared --disable-install-doc --disable-yjit debugflags=-g1
  if [ "$1" = native ]; then
    printf '%s\n' --with-baseruby=/usr/bin/ruby --enable-rpath '--with-out-ext=-test-/*'
  else
    printf '%s\n' '--with-out-ext=+,readline,-test-/*' LDFLAGS=-static-libgcc \
      LIBS=-l:libssp.a
  fi
}
mapfile -t configure_args < <(configure_options "$target")

[ "$(id -u)" -eq 0 ] || die "must run as root (it installs packages and an apt source entry)"
export DEBIAN_FRONTEND=noninteractive
exec </dev/null
started=$(date +%s)

installed() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

# Debian packages the build needs: for the native build the libraries of the extensions a
# complete Ruby has (OpenSSL, zlib, libyaml, libffi, GMP).
needed=(make xz-utils dpkg-dev bison ruby)
if [ "$target" = native ]; then
  native_arch=$(dpkg --print-architecture)
  needed+=(gcc "libssl-dev:$native_arch" "zlib1g-dev:$native_arch" "libyaml-dev:$native_arch"
    "libffi-dev:$native_arch" "libgmp-dev:$native_arch")
else
  tool_arch=${triplet%%-*}
  tool_arch=${tool_arch/_/-}
  needed+=("gcc-mingw-w64-$tool_arch" "binutils-mingw-w64-$tool_arch" "mingw-w64-$tool_arch-dev" cmake perl
    autoconf automake libtool libltdl-dev)
fi
missing=()
for p in "${needed[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$me: installing ${missing[*]}" >&2
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$target" = native ] || command -v "$triplet-gcc" >/dev/null || die "$triplet-gcc not found"

# apt knows a suite's sources only through a source ("deb-src") entry: this script keeps the
# entries of the three suites in a file of its own, on the archives this machine's own release
# comes from (Debian's when the machine names none), with Debian's keyring. An earlier version
# of this script kept entries of another release; they go.
own=/etc/apt/sources.list.d/zorruby-ruby-source.sources
rm -f /etc/apt/sources.list.d/windows-ruby-source.sources /etc/apt/sources.list.d/windows-ruby-source.list
machine_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
archive_of() { # SUITE DEFAULT
  local uri
  uri=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' "Target-Of: deb" 2>/dev/null |
    awk -v s="$1" '$1 == s { print $2; exit }')
  echo "${uri:-$2}"
}
main_archive=$(archive_of "$machine_release" http://deb.debian.org/debian/)
security_archive=$(archive_of "$machine_release-security" http://deb.debian.org/debian-security/)
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
entries="Types: deb-src
URIs: ${main_archive%/}
Suites: $release $release-updates
Components: main
Signed-By: $keyring

Types: deb-src
URIs: ${security_archive%/}
Suites: $release-security
Components: main
Signed-By: $keyring"
if [ "$(cat "$own" 2>/dev/null)" != "$entries" ]; then
  echo "$me: writing $own" >&2
  printf '%s\n' "$entries" >"$own"
fi
# The lists are brought up to date on every run, so that the entries just written and a new
# upload are seen; without the network the lists on hand are used.
apt-get update -q >/dev/null 2>&1 || echo "$me: warning: apt-get update failed; using the package lists on hand" >&2

# The source versions of PACKAGE in those suites, newest first, each once with its first suite.
source_versions() { # PACKAGE
  local lines=() line i j
  mapfile -t lines < <(apt-cache madison "$1" | awk -F' *[|] *' -v want=" ${suites[*]} " '
    $3 ~ / Sources$/ { split($3, w, " "); s = w[2]; sub(/\/.*/, "", s); if (index(want, " " s " ") && !seen[$2]++) print $2, s }')
  for ((i = 1; i < ${#lines[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${lines[j]%% *}" gt "${lines[j - 1]%% *}" || break
      line=${lines[j]} lines[j]=${lines[j - 1]} lines[j - 1]=$line
    done
  done
  [ ${#lines[@]} -eq 0 ] || printf '%s\n' "${lines[@]}"
}

# A kept build's folder: named by what it was made from, so that another version or
# configuration never finds it.
build_key() { # TARGET MODE
  printf '%s %s\ntarget %s\nmode %s\nconfigure %s\nrecipe %s\n' \
    "$package" "$version" "$1" "$2" "$(configure_options "$1" | tr '\n' ' ')" "$recipe"
  if [ "$1" != native ]; then printf '%s\n' "${static_sources[@]}"; fi
}
build_folder() { # TARGET MODE
  echo "$cache/ruby/$1-${version//[:~]/_}-$2-$(build_key "$1" "$2" | sha256sum | cut -c1-12)"
}
# A kept build is sound when its stamp is its key and its files are those it was made with.
sound() { # FOLDER TARGET MODE
  [ -f "$1/stamp" ] && [ "$(cat "$1/stamp")" = "$(build_key "$2" "$3")" ] &&
    (cd "$1" && sha256sum --check --quiet --strict manifest.sha256 >/dev/null 2>&1)
}

# Source: fetched once per version and unpacked with Debian's patches, one run at a time. The
# patches do not touch what the release's own configure was made from in a way these builds
# see, so that configure stays valid: its time is set after the patches', and make does not ask
# for autoconf to regenerate it. Fails, leaving nothing behind, when the archive does not give
# the files.
# The Ruby source is unpacked into $src/ruby, another package's into $fetched/PACKAGE.
fetch_source() {
  fetch_package "$package" "$version" ruby && src=$fetched
}
fetch_package() { # PACKAGE VERSION TREE
  fetched=$cache/source/$1-${2//[:~]/_}
  mkdir -p "$cache/source"
  exec 8>"$fetched.lock"
  flock 8
  unpack_package "$@"
  local status=$?
  # An unpacked source is never removed, so the lock is needed only while it is made.
  exec 8>&-
  return $status
}
unpack_package() { # PACKAGE VERSION TREE
  [ "$(cat "$fetched/$3/.unpacked" 2>/dev/null)" != "$2" ] || return 0
  rm -rf "$fetched"
  mkdir -p "$fetched"
  if ! (cd "$fetched" && apt-get -q -o APT::Sandbox::User=root source --download-only "$1=$2" \
    >fetch.log 2>&1); then
    grep '^E:' "$fetched/fetch.log" | head -3 >&2
    rm -rf "$fetched"
    return 1
  fi
  # apt has checked the files against the archive's signed index; dpkg-source's own look at
  # the uploader's signature needs a keyring that is not installed, so its chatter is kept
  # in a log.
  dpkg-source -x "$fetched/${1}_${2#*:}.dsc" "$fetched/$3" >"$fetched/unpack.log" 2>&1 ||
    { tail -20 "$fetched/unpack.log" >&2; die "unpacking the source of $1 failed"; }
  [ ! -f "$fetched/$3/configure" ] || touch "$fetched/$3/configure"
  echo "$2" >"$fetched/$3/.unpacked"
}

# The newest version whose build is kept or whose source the archive gives. An archive may
# list a version in its index without serving its files; then the next older one is built,
# and the note beside DIR says so, for the test command's summary.
mode=full
[ "$link_only" = yes ] && mode=link
# The libraries a full Windows build links in statically (the builds that only link name the
# full build by them too): for each, the newest version whose source is at hand or fetched,
# as "PACKAGE VERSION", and its unpacked source.
static_sources=()
static_note=
declare -A static_src
if [ "$target" != native ]; then
  for library in zlib libyaml openssl libffi; do
    chosen=
    mapfile -t library_candidates < <(source_versions "$library")
    for candidate in "${library_candidates[@]}"; do
      read -r chosen _ <<<"$candidate"
      fetch_package "$library" "$chosen" "$library" && break
      echo "$me: warning: the archive lists $library $chosen but does not give its source" >&2
      chosen=
    done
    [ -n "$chosen" ] || die "the archive gives the source of no $library version in suites ${suites[*]}"
    newest=${library_candidates[0]% *}
    [ "$chosen" = "$newest" ] ||
      static_note+="; $library $chosen, NOT THE NEWEST: $newest is listed, but its source could not be fetched"
    static_sources+=("$library $chosen")
    static_src[$library]=$fetched/$library
  done
fi
mapfile -t candidates < <(source_versions "$package")
[ ${#candidates[@]} -gt 0 ] || die "no $package source package in suites ${suites[*]}"
newest=${candidates[0]}
version=
for candidate in "${candidates[@]}"; do
  read -r version version_suite <<<"$candidate"
  folder=$(build_folder "$target" "$mode")
  if sound "$folder" "$target" "$mode" || fetch_source; then
    break
  fi
  echo "$me: warning: the archive lists $package $version in $version_suite but does not give its source" >&2
  version=
done
[ -n "$version" ] || die "the archive gives the source of no $package version in suites ${suites[*]}"
note="$package $version ($version_suite)"
[ "$candidate" = "$newest" ] ||
  note+="; NOT THE NEWEST: ${newest% *} (${newest#* }) is listed, but its source could not be fetched"
note+=$static_note
echo "$me: building from $note" >&2

prefix=$folder/prefix
mkdir -p "$cache/ruby"
# One build of a folder at a time; a second run waits and then finds it made.
exec 9>"$folder.lock"
flock 9

# DIR is replaced by the link (a folder there is what an older layout left); a path inside
# the kept builds is refused. The note of what was built from lies beside it.
point_link() {
  case $link/ in "$cache"/*) die "$link is inside $cache" ;; esac
  mkdir -p "$(dirname "$link")"
  if [ -e "$link" ] && [ ! -L "$link" ]; then rm -rf "$link"; fi
  ln -sfn "$folder" "$link"
  echo "$note" >"$link-source.txt"
}
if sound "$folder" "$target" "$mode"; then
  point_link
  echo "$me: $package $version for $target ($mode) kept in $folder" >&2
  exit 0
fi
exports=
if [ "$target" != native ]; then
  # The cross build's base Ruby: the native build of the same version, made first when it is
  # not kept (linked beside DIR).
  native=$(build_folder native full)
  if ! sound "$native" native full; then
    "$0" native "$(dirname "$link")/base-ruby" || die "the native build of $package $version failed"
  fi
  sound "$native" native full || die "the native build of $package $version is not $native"
  baseruby=$native/prefix/bin/ruby
  configure_args+=(--with-baseruby="$baseruby")
fi
if [ "$mode" = link ]; then
  full64=$(build_folder x86_64-w64-mingw32 full)
  sound "$full64" x86_64-w64-mingw32 full ||
    die "--link-only needs the full x86_64-w64-mingw32 build of $package $version first"
  exports=$full64/exports.def
fi
# A kept build found unsound needs the source after all.
fetch_source || die "the source of $package $version could not be fetched"

# zlib, libyaml, OpenSSL and libffi, static, into the build's folder for zlib, psych, openssl
# and fiddle to link in; they go with the build tree. zlib's library is its source files
# compiled (Debian's source has no Windows makefile), libyaml's is built with its CMake project,
# OpenSSL's libraries (no programs, no loadable modules or engines) with its own Configure,
# libffi's with its autotools project, made anew (Debian's source has no configure script).
# OpenSSL's configuration folder is Windows' usual one, which only an administrator can write:
# the build's own prefix, a path on this machine, could be any folder of a drive there.
static=$folder/static
build_static_libraries() {
  [ "$mode" = full ] && [ "$target" != native ] || return 0
  # openssl's extension links the stack protector's library by name; found here first, the
  # static one is linked in rather than its DLL.
  mkdir -p "$static/lib"
  cp "$("$triplet-gcc" -print-file-name=libssp.a)" "$static/lib/libssp.a"
  [ ! -f "$static/.built" ] || return 0
  echo "$me: building ${static_sources[*]} for $target" >&2
  find "$static" -mindepth 1 -not -path "$static/lib" -not -path "$static/lib/libssp.a" -delete
  mkdir -p "$static/include" "$static/zlib" "$static/libyaml"
  local zsrc=${static_src[zlib]} ysrc=${static_src[libyaml]} osrc=${static_src[openssl]} c
  local fsrc=${static_src[libffi]}
  # The 32-bit target's assembly comes out position-independent in a way that mingw's
  # assembler cannot represent in COFF: it is built from C alone.
  local ossl_target=(mingw64)
  [ "$target" = x86_64-w64-mingw32 ] || ossl_target=(mingw no-asm)
  (
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
      trees uncompr zutil; do
      "$triplet-gcc" -O2 -c "$zsrc/$c.c" -o "$static/zlib/$c.o" || exit 1
    done
    "$triplet-ar" rcs "$static/lib/libz.a" "$static"/zlib/*.o && cp "$zsrc/zlib.h" "$zsrc/zconf.h" "$static/include/" &&
      cmake -S "$ysrc" -B "$static/libyaml" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$triplet-gcc" \
        -DCMAKE_AR="$(command -v "$triplet-ar")" -DCMAKE_RANLIB="$(command -v "$triplet-ranlib")" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$static" &&
      cmake --build "$static/libyaml" -j"$(nproc)" && cmake --install "$static/libyaml" &&
      mkdir -p "$static/openssl" && cd "$static/openssl" &&
      "$osrc/Configure" "${ossl_target[@]}" --cross-compile-prefix="$triplet-" no-shared no-tests no-docs no-apps \
        no-module no-engine no-legacy --prefix="$static" --libdir=lib \
        "--openssldir=C:/Program Files/Common Files/SSL" &&
      make -j"$(nproc)" build_libs && make install_dev &&
      cp -a "$fsrc" "$static/libffi-source" && cd "$static/libffi-source" && autoreconf -fi &&
      mkdir -p "$static/libffi" && cd "$static/libffi" &&
      "$static/libffi-source/configure" --host="$triplet" --disable-shared --enable-static --disable-docs \
        --prefix="$static" &&
      make -j"$(nproc)" && make install
  ) >"$folder/static.log" 2>&1 ||
    { tail -30 "$folder/static.log" >&2; die "building ${static_sources[*]} failed, see $folder/static.log"; }
  touch "$static/.built"
}
[ "$mode" != full ] || [ "$target" = native ] ||
  configure_args+=(--with-zlib-dir="$static" --with-libyaml-dir="$static" --with-openssl-dir="$static"
    --with-libffi-dir="$static")

# A build that was stopped goes on from its configured tree; anything else starts afresh.
obj=$folder/obj
rm -f "$folder/stamp"
if [ "$(cat "$obj/.configured" 2>/dev/null)" != "$(build_key "$target" "$mode")" ]; then
  rm -rf "$folder"
  mkdir -p "$obj"
  build_static_libraries
  cd "$obj"
  echo "$me: building $package $version for $target ($mode) in $folder" >&2
  host=()
  [ "$target" = native ] || host=(--host="$triplet")
  "$src/ruby/configure" "${host[@]}" --prefix="$prefix" "${configure_args[@]}" >configure.log 2>&1 ||
    { tail -40 configure.log >&2; die "configure failed, see $obj/configure.log"; }
  build_key "$target" "$mode" >.configured
else
  echo "$me: going on with $package $version for $target ($mode) in $folder" >&2
  build_static_libraries
fi
cd "$obj"
rm -rf "$prefix"

rbconfig=$prefix/lib/ruby/$api/$arch/rbconfig.rb
if [ "$mode" = full ]; then
  make -j"$(nproc)" >make.log 2>&1 ||
    { tail -60 make.log >&2; die "make failed, see $obj/make.log"; }
  # The install targets of "make install" without its first step, which downloads the bundled
  # gems (their unpacked copies in the source are installed as they are). The build's tools run
  # under a Ruby whose Debian defaults could send gems to the system's gem directory; the
  # variable turns those defaults off, so that everything lands under the prefix.
  rm -f .installed.list
  DEBIAN_DISABLE_RUBYGEMS_INTEGRATION=1 make install-local install-ext >install.log 2>&1 ||
    { tail -60 install.log >&2; die "install failed, see $obj/install.log"; }
  outside=$(awk -v p="$prefix/" 'index($0, p) != 1' .installed.list)
  if [ -n "$outside" ]; then
    head -5 <<<"$outside" >&2
    die "files were installed outside $prefix (listed in $obj/.installed.list)"
  fi
  if [ "$target" = native ]; then
    "$prefix/bin/ruby" -e 'exit RUBY_VERSION.start_with?(ARGV[0] + ".")' "$series" ||
      die "the installed $prefix/bin/ruby does not run as Ruby $series"
    required=(bin/ruby "lib/libruby.so.$series" "lib/ruby/$api/rubygems.rb" "lib/ruby/$api/$arch/rbconfig.rb"
      "lib/ruby/$api/$arch/openssl.so" "lib/ruby/$api/$arch/psych.so")
  else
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
    required=("bin/$name.dll" "lib/lib$name.dll.a" "lib/ruby/$api/rubygems.rb" "lib/ruby/$api/$arch/rbconfig.rb"
      "lib/ruby/$api/$arch/enc/windows_1252.so" "lib/ruby/$api/$arch/enc/trans/single_byte.so"
      "lib/ruby/$api/$arch/psych.so" "lib/ruby/$api/$arch/zlib.so" "lib/ruby/$api/$arch/openssl.so"
      "lib/ruby/$api/$arch/fiddle.so")
  fi
  # What the build holds, for the package to say: the Ruby's version and patch level as the
  # interpreter reports them (RUBY_VERSION, RUBY_PATCHLEVEL), and the source it came from.
  config() { sed -n "s/^ *CONFIG\[\"$1\"\] = \"\(.*\)\"\$/\1/p" "$rbconfig"; }
  ruby_version=$(config MAJOR).$(config MINOR).$(config TEENY)
  patchlevel=$(config PATCHLEVEL)
  [[ $ruby_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ && $patchlevel =~ ^-?[0-9]+$ ]] ||
    die "no version or patch level in $rbconfig"
  printf 'Ruby: %s\nPatch level: %s\nPlatform: %s\nDebian source: %s %s\n' \
    "$ruby_version" "$patchlevel" "$arch" "$package" "$version" >"$prefix/ruby-version.txt"
  for source in "${static_sources[@]}"; do
    printf 'Debian source of %s: %s\n' "${source%% *}" "$source" >>"$prefix/ruby-version.txt"
  done
  required+=(ruby-version.txt)
else
  # The headers as an install lays them out, the configured ones under the architecture's
  # folder, the package description, and an import library naming the DLL's exports (the
  # tool gives the 32-bit symbols their leading underscore; the imported names have none).
  make "ruby-$series.pc" >make.log 2>&1 || { tail -20 make.log >&2; die "make ruby-$series.pc failed"; }
  mkdir -p "$prefix/include/ruby-$api/$arch" "$prefix/lib/pkgconfig"
  cp -r "$src/ruby/include/." "$prefix/include/ruby-$api/"
  cp -r ".ext/include/$arch/." "$prefix/include/ruby-$api/$arch/"
  cp "ruby-$series.pc" "$prefix/lib/pkgconfig/"
  # The 64-bit list also names the compiler's references to imported data (".refptr."), which
  # are no exports of a 32-bit DLL.
  grep -v '^\.refptr\.' "$exports" >exports.def
  "$triplet-dlltool" --dllname "$name.dll" --input-def exports.def \
    --output-lib "$prefix/lib/lib$name.dll.a" || die "dlltool failed"
  required=("lib/lib$name.dll.a")
fi
for f in "${required[@]}" "include/ruby-$api/ruby.h" "include/ruby-$api/$arch/ruby/config.h" \
  "lib/pkgconfig/ruby-$series.pc"; do
  [ -e "$prefix/$f" ] || die "missing after install: $prefix/$f"
done

# The build tree goes; the stamp, written last, marks the folder finished.
cd "$folder"
rm -rf "$obj" "$static" static.log
find prefix -type f -print0 | sort -z | xargs -0 sha256sum >manifest.sha256
build_key "$target" "$mode" >stamp
point_link
echo "$me: $package $version for $target ($mode) in $folder ($(($(date +%s) - started)) s)" >&2
