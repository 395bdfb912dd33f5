#!/usr/bin/env bash
# Builds the product in release mode and installs it: the reverb core's command-line renderer
# goes to ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
juce_dir=$(bash tools/setup-juce.sh)
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRR_TESTS=OFF -DBRR_BENCH=ON -DJUCE_DIR="$juce_dir"
cmake --build "$dir" -j "$(nproc)"
cmake --install "$dir" --prefix "$HOME/.local"
