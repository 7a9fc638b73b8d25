#!/bin/sh
# Builds Noktavel and installs it for the current user under ~/.local (or
# $PREFIX): the program folder ~/.local/lib/noktavel with a starter fass.ini
# when it holds none yet, the launcher ~/.local/bin/noktavel, the menu entry,
# the icon and the AppStream data. BUILD_DIR names the build folder
# (build-install by default); with --no-build it installs what that folder
# already holds. The build folder keeps the list of the files installed
# (install_manifest.txt) and of the folders the install made
# (install_folders.txt), which scripts/uninstall.sh removes again.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-install}
prefix=${PREFIX:-$HOME/.local}
if [ "${1:-}" != --no-build ]; then
    scripts/deps.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOKTAVEL_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)"
fi

# The folders the install will make: a staged install first shows every folder
# it writes into, and those not there yet are new. Folders recorded by an
# earlier install stay on the list while they exist.
stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
folders="$build/install_folders.txt"
{
    [ ! -f "$folders" ] || while IFS= read -r folder || [ -n "$folder" ]; do
        if [ -d "$folder" ]; then printf '%s\n' "$folder"; fi
    done < "$folders"
    find "$stage" -mindepth 1 -type d | while IFS= read -r staged; do
        folder=${staged#"$stage"}
        if [ ! -d "$folder" ]; then printf '%s\n' "$folder"; fi
    done
} | LC_ALL=C sort -ru > "$folders.new"
rm -rf -- "$stage"

cmake --install "$build" --prefix "$prefix"
mv -- "$folders.new" "$folders"
