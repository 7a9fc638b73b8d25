#!/bin/sh
# Builds Noktavel and installs it for the current user under ~/.local:
# the program folder ~/.local/lib/noktavel, the launcher ~/.local/bin/noktavel,
# the menu entry, the icon and the AppStream data.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DNOKTAVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-install -j"$(nproc)"
cmake --install build-install --prefix "${PREFIX:-$HOME/.local}"
