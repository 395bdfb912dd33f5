#!/usr/bin/env bash
# Drives rvb-render as a user would: bad arguments are refused with a clear message, renders
# are valid WAV files of the requested length, and renders repeat exactly.
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

expect() { # expected-exit-code message-pattern args...
    local want=$1 pattern=$2
    checks=$((checks + 1))
    shift 2
    "$render" "$@" > "$work/stdout" 2> "$work/stderr"
    local got=$?
    if [ "$got" != "$want" ] || { [ -n "$pattern" ] && ! grep -q -- "$pattern" "$work/stderr"; }; then
        echo "FAIL: rvb-render $* -> exit $got (want $want), stderr: $(head -1 "$work/stderr")"
        failures=$((failures + 1))
    fi
}

expect 2 "missing mode"
expect 2 "unknown mode 'middle'" middle --rate 48000 --room 1 --out "$work/x.wav"
expect 2 "--rate is required" early --room 1 --out "$work/x.wav"
expect 2 "--room is required" early --rate 48000 --out "$work/x.wav"
expect 2 "--out is required" early --rate 48000 --room 1
expect 2 "--rate needs a finite number" early --rate fast --room 1 --out "$work/x.wav"
expect 2 "--room must be above 0" late --rate 48000 --room 0 --out "$work/x.wav"
expect 2 "--decay applies to the late reverb only" early --rate 48000 --room 1 --decay 2 --out "$work/x.wav"
expect 2 "--frames needs a whole number" late --rate 48000 --room 1 --frames 1.5 --out "$work/x.wav"
expect 2 "unknown option '--wet'" late --rate 48000 --room 1 --wet 3 --out "$work/x.wav"
expect 2 "--seed needs a value" late --rate 48000 --room 1 --out "$work/x.wav" --seed
expect 1 "cannot open file" early --rate 48000 --room 1 --in "$work/missing.wav" --out "$work/x.wav"
printf 'RIFF\0\0\0\0WAVEjunk' > "$work/junk.wav"
expect 1 "no format chunk" early --rate 48000 --room 1 --in "$work/junk.wav" --out "$work/x.wav"

# A render: RIFF header, float format, stereo, the rate, and 8 bytes per frame.
expect 0 "" late --rate 44100 --room 0.6 --decay 2 --feedback 0.57 --crossmix 0.2 --lfo1 0.3 \
    --modnoise 0.01 --fbnoise 0.016 --seed 7 --frames 22050 --out "$work/a.wav"
header=$(od -An -tu4 -j24 -N4 "$work/a.wav" | tr -d ' ')
format=$(od -An -tu2 -j20 -N4 "$work/a.wav" | tr -s ' ')
size=$(stat -c %s "$work/a.wav")
checks=$((checks + 1))
if [ "$header" != 44100 ] || [ "$format" != " 3 2" ] || [ "$size" != $((44 + 22050 * 8)) ]; then
    echo "FAIL: render header: rate '$header', format/channels '$format', size $size"
    failures=$((failures + 1))
fi

# The same seed gives the same file; the output can be fed back in as input.
expect 0 "" late --rate 44100 --room 0.6 --decay 2 --feedback 0.57 --crossmix 0.2 --lfo1 0.3 \
    --modnoise 0.01 --fbnoise 0.016 --seed 7 --frames 22050 --out "$work/b.wav"
checks=$((checks + 1))
cmp -s "$work/a.wav" "$work/b.wav" || { echo "FAIL: seeded renders differ"; failures=$((failures + 1)); }
# Unseeded renders repeat as well: the noise generator starts at state 1, as seed 1 does.
expect 0 "" late --rate 44100 --room 0.6 --frames 40000 --out "$work/u1.wav"
expect 0 "" late --rate 44100 --room 0.6 --frames 40000 --out "$work/u2.wav"
expect 0 "" late --rate 44100 --room 0.6 --frames 40000 --seed 1 --out "$work/s1.wav"
expect 0 "" late --rate 44100 --room 0.6 --frames 40000 --seed 7 --out "$work/s7.wav"
checks=$((checks + 1))
if ! cmp -s "$work/u1.wav" "$work/u2.wav" || ! cmp -s "$work/u1.wav" "$work/s1.wav" || cmp -s "$work/u1.wav" "$work/s7.wav"; then
    echo "FAIL: unseeded renders must match each other and --seed 1, and differ from --seed 7"
    failures=$((failures + 1))
fi
expect 0 "" early --rate 44100 --room 0.3 --predelay 20 --in "$work/a.wav" --frames 30000 --out "$work/c.wav"
expect 1 "sample rate is 44100 Hz but --rate is 48000 Hz" early --rate 48000 --room 1 --in "$work/a.wav" --out "$work/x.wav"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
