#!/usr/bin/env bash
# Builds the Windows build's dependencies from Debian's own source packages with mingw-w64:
# Tcl/Tk 8.6.13 (DLLs and their script libraries) and ICU 72 (static, its common library only).
# The result goes into a cache folder named after the versions and the recipe, so that a machine
# builds it once.
# Prints the cache folder (the prefix: bin/, lib/, include/) as its last line.
#   deps.sh            build when missing
#   deps.sh --check    exit 1 when the cache is missing (nothing built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}

# Its messages go to stderr: the last line of the output is the cache folder.
bash "$here/../deps.sh" win >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

version_of() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version: / && !v { v = $2 } END { print v }'; }
# A fresh machine has no source lines: add Debian's for the release it runs, once.
if [ -z "$(version_of tcl8.6)" ]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "Adding Debian's source lines for $codename" >&2
    "${sudo[@]}" tee /etc/apt/sources.list.d/kelbrin-debian-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${sudo[@]}" apt-get update -qq
fi
tcl_v=$(version_of tcl8.6) tk_v=$(version_of tk8.6) icu_v=$(version_of icu)
# The folder name changes with the versions and with how they are built (this recipe's number).
recipe=2
prefix=${KELBRIN_WIN_DEPS:-$HOME/.cache/kelbrin/win64-tcl$tcl_v-tk$tk_v-icu$icu_v-r$recipe}
prefix=${prefix//+/_}
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" = --check ] && { echo "missing: $prefix" >&2; exit 1; }

# Each library is installed into $out and marked done there, so an interrupted build resumes.
out=$prefix.partial
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelbrin-win-deps.XXXXXX")
cd "$work"
echo "Building the Windows dependencies in $work into $prefix" >&2
cc=("CC=$host-gcc-posix" "CXX=$host-g++-posix" "AR=$host-ar" "RANLIB=$host-ranlib" "RC=$host-windres")
build() { nice -n 10 make -s -j"$jobs" "$@" >/dev/null; }

if [ ! -f "$out/.tcl" ]; then
    apt-get source -qq "tcl8.6=$tcl_v" >/dev/null 2>&1
    (cd tcl8.6-*/win
     ./configure -q --host=$host --prefix="$out" --enable-64bit --enable-threads "${cc[@]}"
     build
     make -s install >/dev/null)
    touch "$out/.tcl"
fi
if [ ! -f "$out/.tk" ]; then
    apt-get source -qq "tk8.6=$tk_v" >/dev/null 2>&1
    (cd tk8.6-*/win
     ./configure -q --host=$host --prefix="$out" --enable-64bit --enable-threads \
         --with-tcl="$out/lib" "${cc[@]}"
     build
     make -s install >/dev/null)
    touch "$out/.tk"
fi

# ICU: the common library only, static, with ICU's empty stub in place of its data: the
# character properties that Kelbrin uses are compiled into the common library, and Windows
# converts code pages itself. A cross build asks for a native build's tool settings; with no
# data to build, a settings file that names none stands in for that build.
if [ ! -f "$out/.icu" ]; then
    apt-get source -qq "icu=$icu_v" >/dev/null 2>&1
    icu_src=$(cd icu-*/source && pwd)
    native=$work/icu-native
    mkdir -p "$native/config"
    printf '%s\n' "CROSS_ICU_VERSION=${icu_v%%-*}" "TOOLEXEEXT=" >"$native/config/icucross.mk"
    : >"$native/config/icucross.inc"
    mkdir icu-cross
    (cd icu-cross
     "$icu_src/configure" -q --host=$host \
         --with-cross-build="$native" --prefix="$out" --disable-tests --disable-samples \
         --disable-extras --disable-layoutex --disable-icuio --disable-tools --enable-static \
         --disable-shared --with-data-packaging=static "${cc[@]}" >/dev/null
     mkdir -p lib
     build -C stubdata
     build -C common
     make -s -C common install >/dev/null
     cp stubdata/libsicudt.a "$out/lib/libsicudt.a")
    touch "$out/.icu"
fi

touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
rm -rf "$work"
echo "$prefix"
