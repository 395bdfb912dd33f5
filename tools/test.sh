#!/usr/bin/env bash
# Builds and runs all tests, after checking the code format. With --sanitize: the reverb core's,
# the processor's, the plug-in's and the editor's tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. With --tsan: the thread tests, built with ThreadSanitizer. With
# --debug: every test in a Debug build, where a JUCE assertion or leak report stops the test.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
case "${1:-}" in
    "") ;;
    --sanitize) mode=sanitize ;;
    --tsan) mode=tsan ;;
    --debug) mode=debug ;;
    *) echo "usage: $0 [--sanitize|--tsan|--debug]" >&2; exit 2 ;;
esac

bash tools/setup.sh
juce_dir=$(bash tools/setup-juce.sh)
font_file=$(bash tools/setup-font.sh | tail -1)
jobs=${BRR_JOBS:-$(nproc)}  # BRR_JOBS limits parallel compiles on a shared machine

if [ "$mode" = sanitize ]; then
    dir=build/sanitize
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRR_SANITIZE=ON -DBRR_BENCH=OFF -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
    cmake --build "$dir" -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$dir" -L "core|processor|plugin|editor" --output-on-failure -j "$jobs"
elif [ "$mode" = tsan ]; then
    dir=build/tsan
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRR_TSAN=ON -DBRR_BENCH=OFF -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
    cmake --build "$dir" -j "$jobs" --target brr_thread_tests brr_hosted_thread_tests
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
    ctest --test-dir "$dir" -L threads --output-on-failure -j "$jobs"
elif [ "$mode" = debug ]; then
    dir=build/debug
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRR_JUCE_ASSERTIONS_FAIL=ON -DBRR_BENCH=OFF -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
else
    # One code format (.clang-format) for every C++ file in the repository.
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    dir=build/test
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
fi
