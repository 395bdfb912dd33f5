#!/usr/bin/env bash
# Chooses the Debian version of JUCE that tools/setup-juce.sh unpacks, from what the suite serves.
#
# Usage: apt-cache madison juce-modules-source juce-modules-source-data | choose-juce-version.sh PINNED
# (from an apt state with both deb and deb-src entries for the suite)
#
# Prints PINNED when both packages and their source are served at that version. Otherwise the newest 8.0.x, not
# older than PINNED's JUCE, that both packages are served at, with one line on stderr saying so:
# its files have no checksums of ours, apt checks them against the suite's signed index. Fails
# when neither is served.
set -euo pipefail
export LC_ALL=C

pinned=${1:?usage: choose-juce-version.sh PINNED < apt-cache madison output}

# madison lines: "package | version | where ... Packages" for the binary packages and, with
# deb-src, "juce | version | where ... Sources" for the source package they are built from.
listing=$(awk -F' *[|] *' 'NF >= 3 { sub(/^ +/, "", $1); n = split($3, w, " "); print $1, $2, w[n] }')
served() { awk -v p="$1" -v kind="$2" '$1 == p && $3 == kind { print $2 }' <<<"$listing" | sort -u; }

# Versions at which both packages and their source (for juceaide) are served: they must match.
both=$(comm -12 <(served juce-modules-source Packages) <(served juce-modules-source-data Packages) \
       | comm -12 - <(served juce Sources))

if grep -qxF -- "$pinned" <<<"$both"; then
    echo "$pinned"
    exit 0
fi

oldest=${pinned%%[+~-]*} # the JUCE release the code is written for
newest=""
while read -r v; do
    [[ "$v" =~ ^8\.0\.[0-9]+[+~-] ]] || continue
    dpkg --compare-versions "$v" ge "$oldest" || continue
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then
        newest=$v
    fi
done <<<"$both"

if [ -z "$newest" ]; then
    echo "setup-juce: the suite serves neither JUCE $pinned nor a later JUCE 8.0.x (served: $(echo ${both:-nothing}))" >&2
    exit 1
fi
echo "setup-juce: JUCE $pinned is no longer served; using $newest, checked by apt against the suite's signed index" >&2
echo "$newest"
