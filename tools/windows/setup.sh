#!/usr/bin/env bash
# Prepares what the 64-bit Windows build of the VST3 module and its tests under wine need, from
# Debian's archive only, in .deps/windows (the Linux build's .deps/juce stays as it is):
#   mingw/    mingw-w64 12 headers and import libraries: trixie's mingw-w64-x86-64-dev and
#             mingw-w64-common, downloaded and unpacked through a private apt state (nothing
#             from trixie is installed, the machine's apt sources stay as they are)
#   codecs/   static Windows zlib (bookworm's libz-mingw-w64-dev), libpng and libjpeg-turbo
#             (bookworm's upstream sources, cross-built here)
#   juce/     a copy of .deps/juce/root with tools/juce-patches/*.patch (the fixes both modules
#             carry) and then tools/windows/juce-patches/*.patch applied
#   vst3sdk/  base, pluginterfaces and public.sdk of trixie's vst3sdk source package, for
#             Steinberg's validator
# Build tools come from bookworm with apt-get. Every download is checked against its sha256.
# Idempotent: a second run with the same patches and pins only checks. Run as root (or with sudo
# for apt-get), after tools/setup.sh and tools/setup-juce.sh. Prints the folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Build and test tools from bookworm: the cross compiler, wine 8 (wine 10 needs a newer glibc),
# and Bitstream Vera Sans, the typeface JUCE asks for by default under wine (wine-env.sh puts it
# into the prefix).
PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
          ttf-bitstream-vera xvfb xauth dpkg-dev)
MINGW_VERSION=12.0.0-5
VST3SDK_VERSION=3.7.10.14+~4.13.3-4
PNG_ORIG=libpng1.6_1.6.39.orig.tar.gz
JPEG_ORIG=libjpeg-turbo_2.1.5.orig.tar.gz
declare -A SHA256=(
    [mingw-w64-x86-64-dev_12.0.0-5_all.deb]=0bf89cf7454cccb49cd2a46a6f7b33896f6ae3a1a2fe33e02c40be6155bbb385
    [mingw-w64-common_12.0.0-5_all.deb]=97dce5d0d8aff1cade4786ad4ef5078345477a598829afcac2e7f2fbc5399990
    [libpng1.6_1.6.39.orig.tar.gz]=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
    [libjpeg-turbo_2.1.5.orig.tar.gz]=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
    [vst3sdk_3.7.10.14+~4.13.3.orig-base.tar.gz]=b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb
    [vst3sdk_3.7.10.14+~4.13.3.orig-pluginterfaces.tar.gz]=fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a
    [vst3sdk_3.7.10.14+~4.13.3.orig-public-sdk.tar.gz]=ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335
)

DEST="$PWD/.deps/windows"
JUCE_ROOT="$PWD/.deps/juce/root"
TOOLCHAIN="$PWD/tools/windows/mingw-w64-x86_64.cmake"
PATCHES=("$PWD"/tools/juce-patches/*.patch "$PWD"/tools/windows/juce-patches/*.patch)

die() { echo "setup-windows: $*" >&2; exit 1; }
say() { echo "setup-windows: $*" >&2; }

bash tools/apt-install.sh setup-windows "${PACKAGES[@]}"
wine --version 2>/dev/null | grep -q '^wine-8\.' || die "wine 8 is needed, found: $(wine --version 2>&1 | head -1)"
[ -f "$JUCE_ROOT/usr/share/juce/modules/juce_core/juce_core.h" ] || die "no JUCE in .deps/juce: run tools/setup-juce.sh first"

# Everything below depends only on these inputs: a change to any of them prepares the folder anew.
key=$( { cat "$0" "$TOOLCHAIN" "${PATCHES[@]}"; ls "$PWD/.deps/juce"/ready-*; } | sha256sum | cut -c1-16)
STAMP="$DEST/ready-$key"
if [ -f "$STAMP" ]; then
    echo "$DEST"
    exit 0
fi

# The Debian mirror this machine already uses.
mirror=$(bash tools/debian-mirror.sh) || die "cannot fetch without a mirror"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/parts" "$work/cache/archives/partial"
printf 'Types: deb deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\nTypes: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$mirror" > "$work/parts/private.sources"
APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/lists"
     -o Dir::Cache="$work/cache" -o Dir::State::status=/dev/null -o APT::Sandbox::User=root)

checked() { [ -f "$1" ] && [ -n "${SHA256[$(basename "$1")]:-}" ] && echo "${SHA256[$(basename "$1")]}  $1" | sha256sum -c --quiet - >/dev/null 2>&1; }
all_checked() { local f; for f in "$@"; do checked "$DEST/downloads/$f" || return 1; done; }

mkdir -p "$DEST/downloads"
mingw_debs=("mingw-w64-x86-64-dev_${MINGW_VERSION}_all.deb" "mingw-w64-common_${MINGW_VERSION}_all.deb")
sdk_tars=()
for part in base pluginterfaces public-sdk; do sdk_tars+=("vst3sdk_${VST3SDK_VERSION%-*}.orig-$part.tar.gz"); done
if ! all_checked "${mingw_debs[@]}" "$PNG_ORIG" "$JPEG_ORIG" "${sdk_tars[@]}"; then
    say "reading trixie's packages and bookworm's sources into a private apt state"
    apt-get "${APT[@]}" update -q >/dev/null
    ( cd "$DEST/downloads"
      all_checked "${mingw_debs[@]}" \
          || apt-get "${APT[@]}" download -q "mingw-w64-x86-64-dev=$MINGW_VERSION" "mingw-w64-common=$MINGW_VERSION" >/dev/null
      # Only the upstream tarballs are used, and each is checked below: the current bookworm
      # revision of a source package brings the same tarball, so security revisions do not break
      # the pin, and a source file that is not used (.dsc, debian.tar.xz) may fail to download.
      all_checked "$PNG_ORIG" || apt-get "${APT[@]}" source -q --download-only libpng1.6/bookworm >/dev/null 2>&1 || true
      all_checked "$JPEG_ORIG" || apt-get "${APT[@]}" source -q --download-only libjpeg-turbo/bookworm >/dev/null 2>&1 || true
      all_checked "${sdk_tars[@]}" || apt-get "${APT[@]}" source -q --download-only "vst3sdk=$VST3SDK_VERSION" >/dev/null 2>&1 || true )
fi
for f in "${mingw_debs[@]}" "$PNG_ORIG" "$JPEG_ORIG" "${sdk_tars[@]}"; do
    checked "$DEST/downloads/$f" || die "missing or checksum mismatch: $f"
done

rm -f "$DEST"/ready-*

say "unpacking mingw-w64 $MINGW_VERSION"
rm -rf "$DEST/mingw"
mkdir -p "$DEST/mingw"
for f in "${mingw_debs[@]}"; do dpkg-deb -x "$DEST/downloads/$f" "$DEST/mingw"; done
[ -f "$DEST/mingw/usr/x86_64-w64-mingw32/include/_mingw.h" ] || die "mingw-w64 headers missing after unpacking"

say "cross-building libpng and libjpeg-turbo"
src="$work/src"
mkdir -p "$src"
tar -C "$src" -xzf "$DEST/downloads/$PNG_ORIG"
tar -C "$src" -xzf "$DEST/downloads/$JPEG_ORIG"
codecs="$DEST/codecs"
rm -rf "$codecs"
mkdir -p "$codecs/include" "$codecs/lib"
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$codecs/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$codecs/lib/"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DBRR_WIN_NO_SYSTEM_LIBS=ON -DCMAKE_BUILD_TYPE=Release)
cmake -S "$src"/libpng-1.6.39 -B "$work/png" "${cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$codecs" -DCMAKE_INSTALL_PREFIX="$codecs" -DSKIP_INSTALL_EXECUTABLES=ON \
      -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON > "$work/png.log" 2>&1 \
    && cmake --build "$work/png" -j 3 >> "$work/png.log" 2>&1 && cmake --install "$work/png" >> "$work/png.log" 2>&1 \
    || { tail -30 "$work/png.log" >&2; die "libpng build failed"; }
jpeg="$src/libjpeg-turbo-2.1.5"
cmake -S "$jpeg" -B "$work/jpeg" "${cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_PREFIX="$codecs" > "$work/jpeg.log" 2>&1 \
    && cmake --build "$work/jpeg" -j 3 --target jpeg-static >> "$work/jpeg.log" 2>&1 \
    || { tail -30 "$work/jpeg.log" >&2; die "libjpeg-turbo build failed"; }
cp "$work/jpeg/libjpeg.a" "$codecs/lib/"
cp "$work/jpeg/jconfig.h" "$jpeg/jpeglib.h" "$jpeg/jmorecfg.h" "$jpeg/jerror.h" "$jpeg/jpegint.h" "$codecs/include/"
# JUCE includes jpeglib.h inside its own namespace after <windows.h> has declared ::boolean
# (rpcndr.h), and then refers to ::boolean: let jconfig.h always declare it (the same type).
sed -i '/#ifndef __RPCNDR_H__/,/#endif/c\typedef unsigned char boolean; /* always: JUCE wraps this header in a namespace */' \
    "$codecs/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$codecs/include/jconfig.h" || die "jconfig.h was not adjusted"

# The patched copy is made anew only when the patches or JUCE change: a new copy gives the patched
# headers new times, and with them every JUCE module would be compiled again.
juce_key=$( { cat "${PATCHES[@]}"; ls "$PWD/.deps/juce"/ready-*; } | sha256sum | cut -c1-16)
juce_src="$DEST/juce/usr/share/juce"
if [ ! -f "$DEST/juce/patched-$juce_key" ]; then
    say "patching a copy of JUCE"
    rm -rf "$DEST/juce"
    cp -a "$JUCE_ROOT" "$DEST/juce"
    # git apply keeps JUCE's CRLF line endings as they are. The ceiling keeps it from taking a
    # repository above .deps for its own (inside one it would skip these paths without a word).
    for p in "${PATCHES[@]}"; do
        ( cd "$juce_src" && GIT_CEILING_DIRECTORIES="$(dirname "$juce_src")" git apply -p1 --whitespace=nowarn "$p" ) \
            || die "$(basename "$p") does not apply"
    done
    grep -q "MinGW is not supported" "$juce_src/modules/juce_core/system/juce_TargetPlatform.h" && die "the JUCE patches were not applied"
    touch "$DEST/juce/patched-$juce_key"
fi

say "unpacking the VST3 SDK for the validator"
rm -rf "$DEST/vst3sdk"
mkdir -p "$DEST/vst3sdk"
for part in base pluginterfaces public-sdk; do
    dir=$part
    [ "$part" = public-sdk ] && dir=public.sdk
    mkdir -p "$DEST/vst3sdk/$dir"
    tar -C "$DEST/vst3sdk/$dir" --strip-components=1 -xzf "$DEST/downloads/vst3sdk_${VST3SDK_VERSION%-*}.orig-$part.tar.gz"
done
[ -f "$DEST/vst3sdk/public.sdk/samples/vst-hosting/validator/source/validator.cpp" ] || die "the validator's sources are missing"

touch "$STAMP"
say "ready"
echo "$DEST"
