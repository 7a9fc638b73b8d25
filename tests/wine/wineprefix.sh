#!/bin/sh
# The Wine prefix the Windows tests run in: a prefix of the build tree's own,
# so no test touches the user's ~/.wine, made once per build tree, and one
# Wine session in it for the whole run.
#   wineprefix.sh <prefix folder>          make the prefix if need be, boot the run's session
#   wineprefix.sh --stop <prefix folder>   end the session
#
# Why the session is booted here and kept up: the first Wine process of a
# session starts wineboot, and the services it starts (services.exe,
# winedevice, explorer, rpcss) keep that process's standard output and error
# open until the session ends. Were that process a test, ctest would wait on
# its output for as long as any other test kept the session busy (a test of a
# tenth of a second took 20 to 38 s so, and one that hung held it too). And a
# session with no program left winds down after a second: a test that starts
# then waits for the wind-down and boots a new one. A persistent wineserver,
# booted here with its output in a log, spares the tests both; the cleanup
# fixture ends it.
set -eu
stop=false
if [ "${1:-}" = --stop ]; then
    stop=true
    shift
fi
prefix=$1
ready=$prefix/.noktavel-ready
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if $stop; then
    [ -d "$prefix" ] && wineserver -k 2>/dev/null || true
    exit 0
fi

# A session left over from a run that was cut short; -w waits until its
# server has let go of the prefix.
[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; wineserver -w; }
if [ ! -f "$ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    echo "Making the Wine prefix $prefix"
    wineboot -i >"$prefix.log" 2>&1
    # The registry reaches its files when the wineserver ends.
    wineserver -w
    touch "$ready"
fi
# -p without a time: the session stays while no program runs, between tests.
# The server puts itself in the background once it takes requests.
wineserver -p </dev/null >>"$prefix.log" 2>&1
started=$(date +%s)
# The boot (services and the desktop window) runs in this first process and
# is done when it ends.
wine cmd /c exit </dev/null >>"$prefix.log" 2>&1
echo "Wine session booted in $(($(date +%s) - started)) s"
