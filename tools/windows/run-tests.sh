#!/usr/bin/env bash
# Runs the module tests and Steinberg's validator on the Linux module natively and on the Windows
# module under wine, on the current X display (tools/windows/test.sh provides a virtual one), each
# with a hard time limit, and closes with one line "windows: N passed, N failed".
# Usage: run-tests.sh LINUX_BUNDLE.vst3 WINDOWS_BUNDLE.vst3
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
linux_bundle=$1
windows_bundle=$2
source tools/windows/wine-env.sh
# A wine server still running from the build belongs to no display: its desktop would keep the
# windows off this one. Start afresh here.
wineserver --kill 2>/dev/null || true
results="$PWD/build/windows/results"
rm -rf "$results"
mkdir -p "$results/linux" "$results/windows"

passed=0
failed=0
# step NAME SECONDS CHECK COMMAND...: runs the command with a hard time limit, its output in
# results/NAME.log; CHECK judges the exit status and the log.
step() {
    local name=$1 limit=$2 check=$3
    shift 3
    local start=$SECONDS status log="$results/$name.log"
    timeout -k 10 "$limit" "$@" > "$log" 2>&1
    status=$?
    [ $status = 124 ] && echo "timed out after $limit s" >> "$log"
    if "$check" "$status" "$log" >> "$log" 2>&1; then
        passed=$((passed + 1))
        echo "windows: $name passed ($((SECONDS - start)) s)"
    else
        failed=$((failed + 1))
        echo "windows: $name FAILED ($((SECONDS - start)) s), log $log:"
        tail -60 "$log" | sed 's/^/    /'
    fi
}
exit_status() { [ "$1" = 0 ]; }

# Steinberg's validator: everything must pass except "Scan Programs", which rejects the single
# program's empty name (that name is empty on purpose).
validator_result() {
    local status=$1 log=$2
    [ "$status" != 124 ] || return 1
    local summary failures
    summary=$(grep -E "^Result: [0-9]+ tests passed, [0-9]+ tests failed" "$log") || { echo "no validator summary"; return 1; }
    # Each test opens with "[its name]" and closes with "[Succeeded]" or "[XXXXXXX Failed]".
    failures=$(awk '/^\[.*\]$/ { if ($0 ~ / Failed\]$/) print name; else if ($0 != "[Succeeded]") name = $0 }' "$log")
    local unexpected
    unexpected=$(grep -vxF "[Scan Programs]" <<< "$failures" || true)
    if [ -n "$unexpected" ]; then
        echo "unexpected validator failures: $unexpected"
        return 1
    fi
    if grep -qxF "[Scan Programs]" <<< "$failures" && ! grep -q "Program 000: has no name" "$log"; then
        echo "Scan Programs failed for another reason than the empty program name"
        return 1
    fi
    echo "validator: $summary (expected: Scan Programs, the empty program name)"
}
winpath() { winepath -w "$1" 2>/dev/null; }

step linux-module-tests 300 exit_status build/windows/tests-linux/brr_module_tests_artefacts/Release/brr_module_tests \
    "$linux_bundle" "$results/linux"
windows_tests=build/windows/tests/brr_module_tests_artefacts/Release/brr_module_tests.exe
step windows-module-tests 300 exit_status wine "$windows_tests" \
    "$(winpath "$windows_bundle")" "$(winpath "$results/windows")" "$(winpath "$results/linux")" --gtest_filter=-Editor.*
# The editor opens, shows both pages and closes well within this limit; a hang ends here.
step windows-editor 120 exit_status wine "$windows_tests" \
    "$(winpath "$windows_bundle")" "$(winpath "$results/windows")" --gtest_filter=Editor.*
step linux-validator 300 validator_result build/windows/validator-linux/validator "$linux_bundle"
step windows-validator 300 validator_result wine build/windows/validator/validator.exe "$(winpath "$windows_bundle")"

wineserver --kill 2>/dev/null || true
for log in "$results"/*.log; do
    grep "^render \|^validator: \|^\[  PASSED  \]" "$log" | sed "s/^/windows: $(basename "$log" .log): /"
done
echo "windows: $passed passed, $failed failed"
[ $failed = 0 ]
