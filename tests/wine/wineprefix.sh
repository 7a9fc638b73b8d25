#!/bin/sh
# Makes the Wine prefix the Windows tests run in, once per build tree: a
# prefix of the tree's own, so no test touches the user's ~/.wine.
#   wineprefix.sh <prefix folder>
set -eu
prefix=$1
ready=$prefix/.noktavel-ready
[ -f "$ready" ] && exit 0
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Making the Wine prefix $prefix"
wineboot -i
wineserver -w
touch "$ready"
