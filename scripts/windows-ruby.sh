#!/usr/bin/env bash
# Cross-builds a Windows Ruby 3.1 from Debian's own source package with Debian's mingw-w64
# compilers, for the Windows builds of the plug-in to link and to run under Wine:
#   scripts/windows-ruby.sh [--link-only] TRIPLET DIR
# The source is the newest ruby3.1 of the machine's release in its main, updates and security
# suites. TRIPLET is i686-w64-mingw32 (32-bit Windows, the host's) or x86_64-w64-mingw32. DIR
# becomes a link to the finished build, whose prefix/ holds the installed Ruby:
#   bin/<name>.dll, lib/lib<name>.dll.a, include/ruby-3.1.0 (with <arch>/ruby/config.h),
#   lib/ruby/3.1.0 (with <arch>/ for the compiled extensions and encodings),
#   lib/pkgconfig/ruby-3.1.pc, and ruby-version.txt, which names the Ruby's version, its patch
#   level, its platform and the Debian source version it was built from,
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
recipe=4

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

# The source to build is the newest ruby3.1 in the main, updates and security suites of the
# machine's release. apt knows a suite's sources only through a source ("deb-src") entry: for
# each of these suites that has a binary entry and no source entry, this script keeps one in a
# file of its own, made from the binary entry (the same archive, components and keyring).
# Source entries bring no binary package, and no other suite is looked at.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || die "/etc/os-release names no release (VERSION_CODENAME)"
suites=("$release" "$release-updates" "$release-security")
own_deb822=/etc/apt/sources.list.d/windows-ruby-source.sources
own_oneline=/etc/apt/sources.list.d/windows-ruby-source.list

# The suites that have entries of TYPE (deb or deb-src), this script's own file left out.
suites_with() { # TYPE
  apt-get indextargets --format '$(RELEASE) $(SOURCESENTRY)' "Target-Of: $1" |
    awk -v a="$own_deb822:" -v b="$own_oneline:" 'index($2, a) != 1 && index($2, b) != 1 { print $1 }' |
    sort -u
}
# Source entries for the suites named in WANTED (one per line): each binary entry's copy, with
# only the wanted suites it has, the first entry of a suite winning. deb822 files first, then
# one-line files for what they left.
source_entries_deb822() { # WANTED
  local files=()
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$own_deb822" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v wanted="$1" 'BEGIN { RS = ""; FS = "\n"; n = split(wanted, w, "\n"); for (i = 1; i <= n; i++) want[w[i]] = 1 }
       {
         types = ""; list = ""; off = 0
         for (i = 1; i <= NF; i++) {
           if ($i ~ /^Types:/) types = $i
           if ($i ~ /^Suites:/) list = $i
           if ($i ~ /^Enabled:[[:space:]]*no/) off = 1
         }
         if (types !~ /[: ]deb( |$)/ || off) next
         m = split(list, s, " "); chosen = ""
         for (j = 2; j <= m; j++)
           if (want[s[j]]) { chosen = chosen " " s[j]; delete want[s[j]] }
         if (chosen == "") next
         printf "%sTypes: deb-src\nSuites:%s\n", (printed++ ? "\n" : ""), chosen
         for (i = 1; i <= NF; i++)
           if ($i !~ /^#/ && $i !~ /^(Types|Suites):/) print $i
       }' "${files[@]}"
}
source_entries_oneline() { # WANTED
  local files=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$own_oneline" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v wanted="$1" 'BEGIN { n = split(wanted, w, "\n"); for (i = 1; i <= n; i++) want[w[i]] = 1 }
       $1 == "deb" {
         n = 2
         if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
         if (!want[$(n + 1)]) next
         delete want[$(n + 1)]
         $1 = "deb-src"; print
       }' "${files[@]}"
}
# Writes TEXT into FILE, or removes FILE for no text; says so when that changes anything.
keep_entries() { # FILE TEXT
  if [ -z "$2" ]; then
    [ ! -f "$1" ] || { echo "$me: removing $1" >&2; rm -f "$1"; }
  elif [ "$(cat "$1" 2>/dev/null)" != "$2" ]; then
    echo "$me: writing $1" >&2
    printf '%s\n' "$2" >"$1"
  fi
}

binary=$(suites_with deb)
sourced=$(suites_with deb-src)
wanted=
for s in "${suites[@]}"; do
  if ! grep -qx -- "$s" <<<"$binary"; then
    echo "$me: warning: this machine has no entry for suite $s; its sources are not looked at" >&2
  elif ! grep -qx -- "$s" <<<"$sourced"; then
    wanted+="$s"$'\n'
  fi
done
wanted=${wanted%$'\n'}
deb822_entries=
[ -z "$wanted" ] || deb822_entries=$(source_entries_deb822 "$wanted")
left=$(grep -vxF -f <(awk '/^Suites:/ { for (i = 2; i <= NF; i++) print $i }' <<<"$deb822_entries") <<<"$wanted" || true)
oneline_entries=
[ -z "$left" ] || oneline_entries=$(source_entries_oneline "$left")
keep_entries "$own_deb822" "$deb822_entries"
keep_entries "$own_oneline" "$oneline_entries"
# The lists are brought up to date on every run, even after an update for the packages above,
# so that the source entries just written and a new release are seen; without the network the
# lists on hand are used.
apt-get update -q >/dev/null 2>&1 || echo "$me: warning: apt-get update failed; using the package lists on hand" >&2

# The source versions of those suites, newest first, each with its suite.
source_versions() {
  local lines=() line i j
  mapfile -t lines < <(apt-cache madison ruby3.1 | awk -F' *[|] *' -v want=" ${suites[*]} " '
    $3 ~ / Sources$/ { split($3, w, " "); s = w[2]; sub(/\/.*/, "", s); if (index(want, " " s " ")) print $2, s }')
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

# Source: fetched once per version and unpacked with Debian's patches, one run at a time.
# Those patches change configure.ac (for x32 Linux, the tool-prefixed pkg-config and unknown
# macOS architectures), none of it in a way a mingw build sees, so the release's own configure
# stays valid: its time is set after the patches', and make does not ask for autoconf to
# regenerate it. Fails, leaving nothing behind, when the archive does not give the files.
fetch_source() {
  src=$cache/source/ruby3.1-${version//[:~]/_}
  mkdir -p "$cache/source"
  exec 8>"$src.lock"
  flock 8
  [ "$(cat "$src/ruby/.unpacked" 2>/dev/null)" != "$version" ] || return 0
  rm -rf "$src"
  mkdir -p "$src"
  if ! (cd "$src" && apt-get -q -o APT::Sandbox::User=root source --download-only "ruby3.1=$version" \
    >fetch.log 2>&1); then
    grep '^E:' "$src/fetch.log" | head -3 >&2
    rm -rf "$src"
    return 1
  fi
  # apt has checked the files against the archive's signed index; dpkg-source's own look at
  # the uploader's signature needs a keyring that is not installed, so its chatter is kept
  # in a log.
  dpkg-source -x "$src/ruby3.1_${version#*:}.dsc" "$src/ruby" >"$src/unpack.log" 2>&1 ||
    { tail -20 "$src/unpack.log" >&2; die "unpacking the source failed"; }
  touch "$src/ruby/configure"
  echo "$version" >"$src/ruby/.unpacked"
}

# The newest version whose build is kept or whose source the archive gives. An archive may
# list a version in its index without serving its files; then the next older one is built,
# and the note beside DIR says so, for the test command's summary.
mode=full
[ "$link_only" = yes ] && mode=link
mapfile -t candidates < <(source_versions)
[ ${#candidates[@]} -gt 0 ] || die "no ruby3.1 source package in suites ${suites[*]}"
newest=${candidates[0]}
version=
for candidate in "${candidates[@]}"; do
  read -r version version_suite <<<"$candidate"
  folder=$(build_folder "$triplet" "$mode")
  if sound "$folder" "$triplet" "$mode" || fetch_source; then
    break
  fi
  echo "$me: warning: the archive lists ruby3.1 $version in $version_suite but does not give its source" >&2
  version=
done
[ -n "$version" ] || die "the archive gives the source of no ruby3.1 version in suites ${suites[*]}"
note="ruby3.1 $version ($version_suite)"
[ "$candidate" = "$newest" ] ||
  note+="; NOT THE NEWEST: ${newest% *} (${newest#* }) is listed, but its source could not be fetched"
echo "$me: building from $note" >&2

prefix=$folder/prefix
mkdir -p "$cache/windows-ruby"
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
# A kept build found unsound needs the source after all.
fetch_source || die "the source of ruby3.1 $version could not be fetched"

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
  # What the build holds, for the package to say: the Ruby's version and patch level as the
  # interpreter reports them (RUBY_VERSION, RUBY_PATCHLEVEL), and the source it came from.
  rbconfig=$prefix/lib/ruby/3.1.0/$arch/rbconfig.rb
  config() { sed -n "s/^ *CONFIG\[\"$1\"\] = \"\(.*\)\"\$/\1/p" "$rbconfig"; }
  ruby_version=$(config MAJOR).$(config MINOR).$(config TEENY)
  patchlevel=$(config PATCHLEVEL)
  [[ $ruby_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ && $patchlevel =~ ^[0-9]+$ ]] ||
    die "no version or patch level in $rbconfig"
  printf 'Ruby: %s\nPatch level: %s\nPlatform: %s\nDebian source: ruby3.1 %s\n' \
    "$ruby_version" "$patchlevel" "$arch" "$version" >"$prefix/ruby-version.txt"
  required=("bin/$name.dll" "lib/ruby/3.1.0/rubygems.rb" "lib/ruby/3.1.0/$arch/rbconfig.rb"
    "lib/ruby/3.1.0/$arch/enc/windows_1252.so" "lib/ruby/3.1.0/$arch/enc/trans/single_byte.so"
    ruby-version.txt)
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
