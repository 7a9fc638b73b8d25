#!/bin/sh
# Builds Noktavel and installs it for the current user under ~/.local (or
# $PREFIX): the program folder ~/.local/lib/noktavel with a starter fass.ini
# when it holds none yet, the launcher ~/.local/bin/noktavel, the menu entry,
# the icon and the AppStream data. BUILD_DIR names the build folder
# (build-install by default).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-install}
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOKTAVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "${PREFIX:-$HOME/.local}"
