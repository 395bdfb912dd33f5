#!/usr/bin/env bash
# The Windows module's tests, after tools/build-windows.sh has built it. Builds what they need:
#   build/windows/linux            the Linux module, whose output is the reference
#   build/windows/tests-linux      tests/windows natively (checks the Linux module, writes the reference)
#   build/windows/tests            tests/windows cross-built (runs under wine)
#   build/windows/validator-linux  Steinberg's validator, natively
#   build/windows/validator        Steinberg's validator, cross-built (runs under wine)
# then runs them all on one virtual X display (tools/windows/run-tests.sh).
# Usage: test.sh WINDOWS_BUNDLE.vst3
set -euo pipefail
windows_bundle=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")/../.."

juce_dir=$(bash tools/setup-juce.sh | tail -1)
font_file=$(bash tools/setup-font.sh | tail -1)
deps=$(bash tools/windows/setup.sh | tail -1)
jobs=${BRR_JOBS:-$(nproc)}
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows/mingw-w64-x86_64.cmake")
win_juce="$deps/juce/${juce_dir#"$PWD/.deps/juce/patched/"}"
source tools/windows/wine-env.sh
wine_prefix_ready

build() { # DIR SOURCE [cmake options...]
    local dir=$1 source=$2
    shift 2
    cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > "$dir.configure.log" 2>&1 \
        || { tail -40 "$dir.configure.log" >&2; echo "windows: configuring $dir failed" >&2; return 1; }
}
mkdir -p build/windows

build build/windows/linux . -DBRR_TESTS=OFF -DBRR_BENCH=OFF -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
cmake --build build/windows/linux -j "$jobs" --target BoravelRoom_VST3
build build/windows/tests-linux tests/windows -DJUCE_DIR="$juce_dir"
cmake --build build/windows/tests-linux -j "$jobs"
build build/windows/tests tests/windows "${toolchain[@]}" -DJUCE_DIR="$win_juce"
cmake --build build/windows/tests -j "$jobs"
build build/windows/validator-linux tools/windows/vst3-validator -DVST3_SDK="$deps/vst3sdk"
cmake --build build/windows/validator-linux -j "$jobs"
build build/windows/validator tools/windows/vst3-validator "${toolchain[@]}" -DVST3_SDK="$deps/vst3sdk"
cmake --build build/windows/validator -j "$jobs"

linux_bundle="$PWD/build/windows/linux/processor/BoravelRoom_artefacts/Release/VST3/Boravel Room Reverb Free Demo.vst3"
xvfb-run -a -s "-screen 0 1024x768x24" bash tools/windows/run-tests.sh "$linux_bundle" "$windows_bundle"
