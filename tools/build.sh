#!/usr/bin/env bash
# Builds the product in release mode and installs it: the VST3 module goes to ~/.vst3, where
# Linux hosts look for VST3 modules, and the reverb core's command-line renderer to ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
juce_dir=$(bash tools/setup-juce.sh)
font_file=$(bash tools/setup-font.sh | tail -1)
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRR_TESTS=OFF -DBRR_BENCH=ON -DJUCE_DIR="$juce_dir" -DBRR_FONT_FILE="$font_file"
cmake --build "$dir" -j "${BRR_JOBS:-$(nproc)}"
cmake --install "$dir" --prefix "$HOME/.local"
bundle="Boravel Room Reverb Free Demo.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -r "$dir/processor/BoravelRoom_artefacts/Release/VST3/$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/$bundle"
