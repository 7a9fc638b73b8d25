#!/bin/sh
# Removes what scripts/install.sh installed (same PREFIX and BUILD_DIR). The
# settings file fass.ini is the user's data: it stays, and so does the folder
# holding it; only the starter, still exactly as installed, goes with the rest.
set -eu
cd "$(dirname "$0")/.."
manifest=${BUILD_DIR:-build-install}/install_manifest.txt
[ -f "$manifest" ] || { echo "nothing to uninstall: $manifest is missing" >&2; exit 1; }
while IFS= read -r file; do
    if [ -e "$file" ] || [ -L "$file" ]; then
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
    rmdir "$folder" 2>/dev/null || true
fi
