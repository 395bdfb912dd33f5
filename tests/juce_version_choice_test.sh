#!/usr/bin/env bash
# The choice of JUCE version in tools/setup-juce.sh, against fake suites: a local package index
# read by apt itself into a private state, as the set-up reads trixie's (no network).
# Usage: juce_version_choice_test.sh tools/choose-juce-version.sh
set -euo pipefail

choose=$(realpath "$1")
PINNED=8.0.6+ds-2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# serve "binary-version ..." "source-version ...": binary entries are "package=version".
serve() {
    local repo="$work/repo"
    rm -rf "$repo" "$work/state" "$work/cache" "$work/parts"
    mkdir -p "$repo" "$work/state/lists/partial" "$work/cache/archives/partial" "$work/parts"
    : > "$repo/Packages"
    : > "$repo/Sources"
    local entry
    for entry in $1; do
        local package=${entry%%=*} version=${entry#*=} arch=amd64
        [ "$package" = juce-modules-source-data ] && arch=all
        printf 'Package: %s\nVersion: %s\nArchitecture: %s\nFilename: ./%s_%s_%s.deb\nSize: 1\nDescription: fake\n\n' \
            "$package" "$version" "$arch" "$package" "$version" "$arch" >> "$repo/Packages"
    done
    for entry in $2; do
        printf 'Package: juce\nBinary: juce-modules-source, juce-modules-source-data\nVersion: %s\nDirectory: .\nFiles:\n 0 1 juce_%s.dsc\n\n' \
            "$entry" "$entry" >> "$repo/Sources"
    done
    printf 'Types: deb deb-src\nURIs: file:%s\nSuites: ./\nTrusted: yes\n' "$repo" > "$work/parts/fake.sources"
    APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/state/lists"
         -o Dir::Cache="$work/cache" -o Dir::State::status=/dev/null -o APT::Sandbox::User=root)
    apt-get "${APT[@]}" update -q > "$work/update.log" 2>&1 || { cat "$work/update.log"; exit 1; }
}

# check NAME EXPECTED NOTICE: EXPECTED is the version chosen, or "fail"; NOTICE the number of
# lines on stderr.
check() {
    local name=$1 expected=$2 notice=$3 got status=0
    got=$(apt-cache "${APT[@]}" madison juce-modules-source juce-modules-source-data \
          | bash "$choose" "$PINNED" 2> "$work/stderr") || status=$?
    local lines
    lines=$(wc -l < "$work/stderr")
    if [ "$expected" = fail ]; then
        if [ "$status" = 0 ] || [ "$lines" != 1 ]; then
            echo "FAIL $name: expected one error line and a failure, got '$got' (status $status)"
            cat "$work/stderr"
            failures=$((failures + 1))
            return
        fi
    elif [ "$status" != 0 ] || [ "$got" != "$expected" ] || [ "$lines" != "$notice" ]; then
        echo "FAIL $name: expected $expected with $notice notice line(s), got '$got' (status $status) and:"
        cat "$work/stderr"
        failures=$((failures + 1))
        return
    fi
    echo "ok   $name: ${got:-failed} $(cat "$work/stderr")"
}

both() { for v in "$@"; do printf 'juce-modules-source=%s juce-modules-source-data=%s ' "$v" "$v"; done; }

serve "$(both 8.0.6+ds-2 8.0.8+ds-1)" "8.0.6+ds-2 8.0.8+ds-1"
check "the pinned version while it is served, even beside newer ones" 8.0.6+ds-2 0

serve "$(both 8.0.7+ds-1 8.0.8+ds-1 8.1.0+ds-1 9.0.0+ds-1 7.0.12+ds-1) juce-modules-source=8.0.9+ds-1" \
      "8.0.7+ds-1 8.0.8+ds-1 8.0.9+ds-1 8.1.0+ds-1 9.0.0+ds-1"
check "the newest 8.0.x served for both packages and as source" 8.0.8+ds-1 1

serve "$(both 8.0.10+ds-1 8.0.9+ds-2)" "8.0.10+ds-1 8.0.9+ds-2"
check "versions compared as Debian versions, not as text" 8.0.10+ds-1 1

serve "$(both 8.0.6+ds-3) juce-modules-source=8.0.6+ds-2" "8.0.6+ds-2 8.0.6+ds-3"
check "the pinned version served for one package only" 8.0.6+ds-3 1

serve "$(both 8.0.8+ds-1)" "8.0.7+ds-1"
check "binaries without their source" fail 1

serve "$(both 8.0.4+ds-1 7.0.12+ds-1 8.1.0+ds-1)" "8.0.4+ds-1 7.0.12+ds-1 8.1.0+ds-1"
check "only an older 8.0.x, 7.x and 8.1" fail 1

serve "" ""
check "nothing served" fail 1

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
