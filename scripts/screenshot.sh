#!/bin/sh
# Takes a picture of the main window for the README: starts the built program
# under Xvfb in a throw-away program folder (minutes mode, nothing typed) and
# saves the window with ImageMagick's import.
#   scripts/screenshot.sh [build-dir] [output.png]     defaults: build docs/screenshot.png
# Needs xvfb, xdotool and imagemagick (scripts/deps.sh --test).
set -eu
[ -n "${NK_TRACE:-}" ] && set -x
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshot.png}
[ -x "$build/noktavel" ] || { echo "no $build/noktavel: build the program first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

cp "$build/noktavel" "$work/"
printf '[komp]\r\nedit=1\r\ndatatime=0\r\n' > "$work/fass.ini"

# -displayfd picks a free display and tells its number.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

# The picture needs no power manager: point the system bus nowhere, so the
# program cannot reach the real one whatever it does.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    HOME="$work" XDG_CONFIG_HOME="$work/config" "$work/noktavel" >"$work/app.log" 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ноктавель$' | head -n 1) || true
[ -n "$window" ] || { echo "the main window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1 # let the first paint finish
import -window "$window" "$out"
echo "saved $out ($(identify -format '%wx%h' "$out"))"
