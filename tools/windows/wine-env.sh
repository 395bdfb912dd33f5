# shellcheck shell=bash
# Sourced by the Windows build and test scripts: one wine prefix of the build's own, quiet, and
# without the Mono and Gecko installers that a new prefix would otherwise offer.
export WINEPREFIX="${BRR_WINEPREFIX:-$PWD/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="

# Under wine JUCE draws text in the default typeface "Bitstream Vera Sans" (on Windows it is
# Verdana), which a new prefix lacks: without it the algorithm box shows no name. The prefix
# gets it in its own Fonts folder, from Debian's ttf-bitstream-vera (tools/windows/setup.sh),
# whatever fonts the machine itself offers.
BRR_WINE_FONT=/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf

wine_prefix_ready() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine: creating the prefix $WINEPREFIX" >&2
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot --init >"$(dirname "$WINEPREFIX")/wineboot.log" 2>&1 || true
        wineserver --wait
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine: cannot create $WINEPREFIX" >&2; return 1; }
    fi
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [ ! -f "$fonts/Vera.ttf" ]; then
        [ -f "$BRR_WINE_FONT" ] || { echo "wine: $BRR_WINE_FONT is missing (ttf-bitstream-vera)" >&2; return 1; }
        mkdir -p "$fonts"
        cp "$BRR_WINE_FONT" "$fonts/Vera.ttf.new"
        # On a fresh machine the first start of a new prefix has once failed to take the entry;
        # a few tries, each with the server restarted, and what wine said if all of them fail.
        local log="$WINEPREFIX/font-registration.log" try
        for try in 1 2 3; do
            if wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "Bitstream Vera Sans (TrueType)" \
                /t REG_SZ /d Vera.ttf /f >"$log" 2>&1; then
                break
            fi
            echo "wine: registering the font failed (try $try of 3)" >&2
            wineserver -k >/dev/null 2>&1 || true
            wineserver --wait
            if [ "$try" = 3 ]; then
                sed 's/^/wine: | /' "$(dirname "$WINEPREFIX")/wineboot.log" "$log" >&2
                echo "wine: cannot register the font" >&2
                return 1
            fi
            sleep 2
        done
        wineserver --wait
        mv "$fonts/Vera.ttf.new" "$fonts/Vera.ttf"
    fi
}
