#!/usr/bin/env bash
# Checks a built Windows VST3 bundle: the Windows bundle layout, that the module imports nothing
# but DLLs every 64-bit Windows has (the MinGW runtimes must be linked in statically), and the
# fixed part of its version resource. Usage: check-module.sh BUNDLE.vst3
set -euo pipefail
bundle=$1
name=$(basename "$bundle" .vst3)
module="$bundle/Contents/x86_64-win/$name.vst3"
fail() { echo "check-module: $*" >&2; exit 1; }

[ -f "$module" ] || fail "no module at $module"
x86_64-w64-mingw32-objdump -f "$module" | grep -q "file format pei-x86-64" || fail "$module is not a 64-bit Windows DLL"

# System DLLs only; names compare without case, as Windows does.
SYSTEM_DLLS="advapi32 comctl32 comdlg32 crypt32 d2d1 d3d11 dbghelp dcomp dwmapi dwrite dxgi gdi32 imm32 kernel32
             msvcrt ole32 oleaut32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version windowscodecs wininet
             winmm ws2_32 wsock32"
imports=$(x86_64-w64-mingw32-objdump -p "$module" | awk '/DLL Name:/ { print $3 }')
[ -n "$imports" ] || fail "no imports found in $module"
for dll in $imports; do
    base=$(echo "${dll%.[dD][lL][lL]}" | tr '[:upper:]' '[:lower:]')
    case " $(echo $SYSTEM_DLLS) " in
        *" $base "*) ;;
        *) fail "$module imports $dll, which is not a Windows system DLL" ;;
    esac
done
echo "check-module: imports $(echo $imports | tr '\n' ' ')"

# The exported entry points a VST3 host calls.
exports=$(x86_64-w64-mingw32-objdump -p "$module")
for symbol in GetPluginFactory InitDll ExitDll; do
    grep -q "\b$symbol\b" <<< "$exports" || fail "$module does not export $symbol"
done

# The version resource as Windows shows it, read back with windres; the version comes from the
# project's CMakeLists.txt.
version=$(sed -n 's/^project(BoravelRoomReverb VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
binary="$(echo "$version" | sed 's/\./, /g'), 0"
rc=$(x86_64-w64-mingw32-windres -J coff -i "$module" -O rc 2>/dev/null) || fail "cannot read the resources of $module"
expected=(
    " FILEVERSION $binary"
    " PRODUCTVERSION $binary"
    "      VALUE \"CompanyName\", \"Quellin\""
    "      VALUE \"FileDescription\", \"$name\""
    "      VALUE \"FileVersion\", \"$version\""
    "      VALUE \"InternalName\", \"$name.dll\""
    "      VALUE \"LegalCopyright\", \"Copyright (c) Quellin\""
    "      VALUE \"ProductName\", \"$name\""
    "      VALUE \"ProductVersion\", \"$version\""
    "    BLOCK \"040904E4\""
    "    VALUE \"Translation\", 0x409, 1252"
)
for line in "${expected[@]}"; do
    grep -qxF "$line" <<< "$rc" || fail "version resource lacks: $line"
done
[ "$(grep -c VERSIONINFO <<< "$rc")" = 1 ] || fail "expected exactly one version resource"
echo "check-module: version resource $version ($binary), language 0x409, code page 1252"
