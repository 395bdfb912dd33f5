#!/usr/bin/env bash
# Puts JUCE 8.0.6 into .deps/juce for find_package(JUCE CONFIG).
#
# Debian 12 only packages JUCE 7, so this takes juce-modules-source and
# juce-modules-source-data 8.0.6 from Debian's trixie suite through a private apt state (the
# machine's apt sources stay as they are and nothing from trixie is installed: the packages
# are downloaded and unpacked here), makes the CMake package relocatable, and builds juceaide
# from the Debian source package, because the packaged binary needs a newer glibc.
#
# The pinned version with our own checksums comes first. When trixie no longer serves it, the
# newest 8.0.x it serves is taken instead (tools/choose-juce-version.sh, which says so in one
# line); apt checks those files against the suite's signed index.
# Our own fixes to JUCE code that ships inside the module are tools/juce-patches/*.patch (the
# README there says why each one exists): they are applied to a copy, .deps/juce/patched, which is
# made anew only when the patches or JUCE change; root/ stays as Debian packages it.
# Idempotent: a second run only checks. Prints the JUCE_DIR to use (in the patched copy) on its
# last line.
set -euo pipefail
cd "$(dirname "$0")/.."

PINNED=8.0.6+ds-2
declare -A SHA256=(
    [juce-modules-source_8.0.6+ds-2_amd64.deb]=a57ea8fd7b7c9e213b04737c8f28cee7a4fdb0930fce16dae28f822965a5872e
    [juce-modules-source-data_8.0.6+ds-2_all.deb]=ecc4a578b6927a59b7805839a955697242a4848a66fbe9ac99c9405cb7df3b91
    [juce_8.0.6+ds.orig.tar.xz]=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
)

DEST="$PWD/.deps/juce"
ROOT="$DEST/root"
JUCEAIDE="$ROOT/usr/lib/x86_64-linux-gnu/juce/juceaide"

die() { echo "setup-juce: $*" >&2; exit 1; }
say() { echo "setup-juce: $*" >&2; }

# Makes the patched copy of root/ if it is missing or stale, and prints its JUCE_DIR.
patched_config_dir() {
    local patches=("$PWD"/tools/juce-patches/*.patch)
    local key copy="$DEST/patched"
    key=$( { cat "${patches[@]}"; ls "$DEST"/ready-*; } | sha256sum | cut -c1-16)
    if [ ! -f "$copy/patched-$key" ]; then
        say "patching a copy of JUCE"
        rm -rf "$copy" "$copy.new"
        cp -a "$ROOT" "$copy.new"
        # git apply keeps JUCE's CRLF line endings as they are. The ceiling keeps it from taking a
        # repository above .deps for its own (inside one it would skip these paths without a word).
        local p src="$copy.new/usr/share/juce"
        for p in "${patches[@]}"; do
            ( cd "$src" && GIT_CEILING_DIRECTORIES="$(dirname "$src")" git apply -p1 --whitespace=nowarn "$p" ) \
                || die "$(basename "$p") does not apply"
        done
        mv "$copy.new" "$copy"
        touch "$copy/patched-$key"
    fi
    local dir
    dir=$(config_dir "$1")
    echo "$copy/${dir#"$ROOT/"}"
}

# JUCE's own version inside a Debian version: 8.0.6 in 8.0.6+ds-2.
upstream() {
    local v=${1%-*}
    echo "${v%%+*}"
}
config_dir() { echo "$ROOT/usr/lib/x86_64-linux-gnu/cmake/JUCE-$(upstream "$1")"; }
ready() {
    [ -f "$DEST/ready-$1" ] && [ -f "$(config_dir "$1")/JUCEConfig.cmake" ] \
        && "$JUCEAIDE" version 2>/dev/null | grep -q "JUCE v$(upstream "$1")\$"
}

# The pinned version first, then whatever an earlier run had to fall back to.
for stamp in "$DEST/ready-$PINNED" "$DEST"/ready-*; do
    version=${stamp##*/ready-}
    if [ "$version" != "*" ] && ready "$version"; then
        patched_config_dir "$version"
        exit 0
    fi
done

[ "$(dpkg --print-architecture)" = amd64 ] || die "only amd64 is handled"
command -v apt-get >/dev/null || die "apt-get is needed"

# The Debian mirror this machine already uses.
mirror=$(bash tools/debian-mirror.sh) || die "cannot fetch without a mirror"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/parts" "$work/cache/archives/partial"
printf 'Types: deb deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" > "$work/parts/trixie.sources"
APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/lists"
     -o Dir::Cache="$work/cache" -o Dir::State::status=/dev/null -o APT::Sandbox::User=root)

say "reading trixie's package index into a private apt state"
apt-get "${APT[@]}" update -q >/dev/null
DEBIAN_VERSION=$(apt-cache "${APT[@]}" madison juce-modules-source juce-modules-source-data \
                 | bash tools/choose-juce-version.sh "$PINNED") || die "no JUCE to set up"
VERSION=$(upstream "$DEBIAN_VERSION")

mkdir -p "$DEST/debs" "$DEST/src"
( cd "$DEST/debs" && apt-get "${APT[@]}" download -q "juce-modules-source=$DEBIAN_VERSION" "juce-modules-source-data=$DEBIAN_VERSION" >/dev/null )
( cd "$DEST/src" && apt-get "${APT[@]}" source -q --download-only "juce=$DEBIAN_VERSION" >/dev/null )
ORIG="$DEST/src/juce_${DEBIAN_VERSION%-*}.orig.tar.xz"
for f in "$DEST/debs/juce-modules-source_${DEBIAN_VERSION}_amd64.deb" \
         "$DEST/debs/juce-modules-source-data_${DEBIAN_VERSION}_all.deb" "$ORIG"; do
    name=$(basename "$f")
    [ -f "$f" ] || die "$name was not downloaded"
    if [ "$DEBIAN_VERSION" = "$PINNED" ]; then
        echo "${SHA256[$name]}  $f" | sha256sum -c --quiet - || die "checksum mismatch: $name"
    fi
done

say "unpacking"
rm -rf "$ROOT.new"
mkdir -p "$ROOT.new"
for f in "$DEST"/debs/juce-modules-source*_"$DEBIAN_VERSION"_*.deb; do dpkg-deb -x "$f" "$ROOT.new"; done
rm -rf "$DEST/src/JUCE-$VERSION"
tar -C "$DEST/src" -xJf "$ORIG" \
    "JUCE-$VERSION/extras/Build/juceaide" "JUCE-$VERSION/extras/Build/juce_build_tools"

# The packaged CMake files name /usr directly; point them at wherever this folder lies.
config="$ROOT.new/usr/lib/x86_64-linux-gnu/cmake/JUCE-$VERSION"
sed -i -e 's|^set(PACKAGE_PREFIX_DIR "/usr")$|get_filename_component(PACKAGE_PREFIX_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../.." ABSOLUTE)|' \
       -e 's|"/usr/lib/x86_64-linux-gnu/juce/|"${PACKAGE_PREFIX_DIR}/lib/x86_64-linux-gnu/juce/|' \
       -e 's|/usr/share/juce/modules|${PACKAGE_PREFIX_DIR}/share/juce/modules|g' \
       -e "s|\"/usr/lib/x86_64-linux-gnu/cmake/JUCE-$VERSION/|\"\${CMAKE_CURRENT_LIST_DIR}/|g" "$config/JUCEConfig.cmake"
sed -i 's|"/usr/lib/x86_64-linux-gnu/juce/|"${CMAKE_CURRENT_LIST_DIR}/../../juce/|g' \
    "$config/VST3_HELPER-none.cmake" "$config/LV2_HELPER-none.cmake"
if grep -n '"/usr/\(lib/x86_64\|share/juce\)' "$config"/*.cmake; then
    die "absolute /usr paths are left in the CMake package"
fi

say "building juceaide $VERSION"
aide="$DEST/juceaide-build"
rm -rf "$aide"
mkdir -p "$aide"
cat > "$aide/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
# JUCE's targets take their version from the project's (JUCE_WANTED comes from the command line).
project(juceaide_for_this_host VERSION ${JUCE_WANTED} LANGUAGES C CXX)
set(JUCE_EXTRAS_BUILD "" CACHE PATH "extras/Build of the JUCE sources")
set(JUCE_WANTED "" CACHE STRING "JUCE version of the unpacked package")
find_package(JUCE ${JUCE_WANTED} EXACT CONFIG REQUIRED)
juce_add_module("${JUCE_EXTRAS_BUILD}/juce_build_tools" ALIAS_NAMESPACE juce)
juce_add_console_app(juceaide _NO_RESOURCERC)
target_sources(juceaide PRIVATE "${JUCE_EXTRAS_BUILD}/juceaide/Main.cpp")
target_compile_definitions(juceaide PRIVATE JUCE_DISABLE_JUCE_VERSION_PRINTING=1 JUCE_USE_CURL=0)
target_link_libraries(juceaide PRIVATE juce::juce_build_tools juce::juce_recommended_config_flags)
CMAKE
cmake -S "$aide" -B "$aide/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$config" -DJUCE_WANTED="$VERSION" \
      -DJUCE_EXTRAS_BUILD="$DEST/src/JUCE-$VERSION/extras/Build" > "$aide/configure.log" 2>&1 \
    || { tail -30 "$aide/configure.log" >&2; die "juceaide configure failed"; }
cmake --build "$aide/build" > "$aide/build.log" 2>&1 || { tail -30 "$aide/build.log" >&2; die "juceaide build failed"; }
bin="$ROOT.new/usr/lib/x86_64-linux-gnu/juce"
mv "$bin/juceaide" "$bin/juceaide.trixie"
install -m 755 "$aide/build/juceaide_artefacts/Release/juceaide" "$bin/juceaide"
"$bin/juceaide" version | grep -q "JUCE v$VERSION" || die "the built juceaide does not report $VERSION"

rm -rf "$ROOT" "$DEST/patched" "$aide/build" "$DEST"/ready-*
mv "$ROOT.new" "$ROOT"
touch "$DEST/ready-$DEBIAN_VERSION"
say "JUCE $VERSION ready"
patched_config_dir "$DEBIAN_VERSION"
