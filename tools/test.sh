#!/usr/bin/env bash
# Builds and runs all tests. With --sanitize: the reverb core's and the processor's tests once more,
# built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
case "${1:-}" in
    "") ;;
    --sanitize) mode=sanitize ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac

bash tools/setup.sh
juce_dir=$(bash tools/setup-juce.sh)
jobs=$(nproc)

if [ "$mode" = sanitize ]; then
    dir=build/sanitize
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRR_SANITIZE=ON -DBRR_BENCH=OFF -DJUCE_DIR="$juce_dir"
    cmake --build "$dir" -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$dir" -L "core|processor" --output-on-failure -j "$jobs"
else
    dir=build/test
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$juce_dir"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
fi
