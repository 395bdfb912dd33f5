#!/usr/bin/env bash
# Puts DM Sans Regular (version 4.004, SIL Open Font License 1.1) into .deps/fonts for the
# editor's label font, which the build compiles into the module (-DBRR_FONT_FILE=...).
#
# The TrueType file comes from the npm package @expo-google-fonts/dm-sans at a fixed version:
# the package tarball is fetched with `npm pack` and unpacked with tar (nothing is installed),
# and the file is checked against its known checksum. Idempotent: a file already in place with
# the right checksum is kept. Prints the font's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE=@expo-google-fonts/dm-sans
VERSION=0.4.2
MEMBER=package/400Regular/DMSans_400Regular.ttf
SHA256=20ccb90498d8ca511bb0be31a74eccd5f29fbe1161852ef72781b703929e98ec

DEST="$PWD/.deps/fonts"
FONT="$DEST/DMSans-Regular.ttf"

die() { echo "setup-font: $*" >&2; exit 1; }
good() { [ -f "$1" ] && echo "$SHA256  $1" | sha256sum -c --quiet - >/dev/null 2>&1; }

if good "$FONT"; then
    echo "$FONT"
    exit 0
fi

command -v npm >/dev/null || die "npm is needed (bash tools/setup.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "setup-font: fetching $PACKAGE@$VERSION" >&2
tarball=$(cd "$work" && npm pack --silent --ignore-scripts "$PACKAGE@$VERSION" | tail -1) \
    || die "npm pack $PACKAGE@$VERSION failed"
[ -f "$work/$tarball" ] || die "npm pack gave no tarball"
tar -C "$work" -xzf "$work/$tarball" "$MEMBER" || die "$MEMBER is missing from $tarball"
good "$work/$MEMBER" || die "checksum mismatch: $MEMBER of $PACKAGE@$VERSION"

mkdir -p "$DEST"
install -m 644 "$work/$MEMBER" "$FONT.new"
mv "$FONT.new" "$FONT"
echo "$FONT"
