#!/bin/sh
# Removes what scripts/install.sh installed (same PREFIX and BUILD_DIR): every
# file of the install manifest, then the folders the install made, once empty.
# The settings file fass.ini is the user's data: it stays, and so does the
# folder holding it; only the starter, still exactly as installed, goes with
# the rest.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-install}
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || { echo "nothing to uninstall: $manifest is missing" >&2; exit 1; }
# CMake ends the manifest's last line without a line end: read that one too.
while IFS= read -r file || [ -n "$file" ]; do
    if [ -n "$file" ] && { [ -e "$file" ] || [ -L "$file" ]; }; then
        rm -f -- "$file"
        echo "removed $file"
    fi
done < "$manifest"
prefix=${PREFIX:-$HOME/.local}
folder="$prefix/lib/noktavel"
settings="$folder/fass.ini"
if [ -f "$settings" ] && [ ! -L "$settings" ] && cmp -s -- "$settings" resources/fass.ini; then
    rm -f -- "$settings"
    echo "removed $settings (the untouched starter)"
fi
if [ -e "$settings" ] || [ -L "$settings" ]; then
    echo "kept $settings (your settings); delete it by hand if you no longer want it"
else
    rmdir -- "$folder" 2>/dev/null || true
fi
# Deepest first, and only while empty: a folder that holds anything else stays.
folders=$build/install_folders.txt
if [ -f "$folders" ]; then
    while IFS= read -r made || [ -n "$made" ]; do
        if [ -n "$made" ] && rmdir -- "$made" 2>/dev/null; then
            echo "removed $made/"
        fi
    done < "$folders"
    rm -f -- "$folders"
fi
