#!/bin/sh
# Removes what scripts/install.sh installed. The settings file fass.ini is
# the user's data: it stays, and so does the folder holding it.
set -eu
cd "$(dirname "$0")/.."
manifest=build-install/install_manifest.txt
[ -f "$manifest" ] || { echo "nothing to uninstall: $manifest is missing" >&2; exit 1; }
while IFS= read -r file; do
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "removed $file"
    fi
done < "$manifest"
prefix=${PREFIX:-$HOME/.local}
folder="$prefix/lib/noktavel"
if [ -f "$folder/fass.ini" ]; then
    echo "kept $folder/fass.ini (your settings); delete it by hand if you no longer want it"
else
    rmdir "$folder" 2>/dev/null || true
fi
