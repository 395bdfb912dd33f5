#!/usr/bin/env bash
# Cross-builds the VST3 module for 64-bit Windows with MinGW-w64 (tools/windows/ says how) into
# build/windows/module, in the Windows bundle layout:
#   Boravel Room Reverb Free Demo.vst3/Contents/x86_64-win/Boravel Room Reverb Free Demo.vst3
# and checks the result: the bundle layout, that the module imports system DLLs only, and its
# version resource. With --test it then runs the Windows tests under wine on a virtual X display
# (tools/windows/test.sh). Nothing is installed into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=build
case "${1:-}" in
    "") ;;
    --test) mode="test" ;;
    *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

bash tools/setup.sh
juce_dir=$(bash tools/setup-juce.sh | tail -1)
font_file=$(bash tools/setup-font.sh | tail -1)
deps=$(bash tools/windows/setup.sh | tail -1)
win_juce="$deps/juce/${juce_dir#"$PWD/.deps/juce/patched/"}"  # the same package folder in the patched copy
jobs=${BRR_JOBS:-$(nproc)}  # BRR_JOBS limits parallel compiles on a shared machine

source tools/windows/wine-env.sh
wine_prefix_ready

dir=build/windows/module
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRR_TESTS=OFF -DBRR_BENCH=OFF \
    -DJUCE_DIR="$win_juce" -DBRR_FONT_FILE="$font_file"
cmake --build "$dir" -j "$jobs" --target BoravelRoom_VST3
bundle="$dir/processor/BoravelRoom_artefacts/Release/VST3/Boravel Room Reverb Free Demo.vst3"
bash tools/windows/check-module.sh "$bundle"
echo "built $bundle"

if [ "$mode" = test ]; then
    bash tools/windows/test.sh "$bundle"
fi
