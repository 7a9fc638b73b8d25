#!/bin/sh
# Compiles the Windows-only sources with the MinGW-w64 cross compiler of the
# Windows build (posix threads), syntax only, inside the Linux suite: every
# *_win32.cpp in the source tree (found at run time, so a new file is checked
# without touching this test) and platform/power/rebootsystem.cpp, where any warning
# fails. scripts/build-windows.sh builds and links them for real, against a
# static Qt for Windows, later in the test command.
#
# The Qt headers used here are the Linux ones, read by the MinGW compiler (so
# _WIN32 and Q_OS_WIN are defined and <windows.h> is MinGW's); Qt's headers are
# included as system headers, so their own dllimport quirks under this mix
# stay quiet, while any warning in our code fails the check.
#
#   check_win32.sh <source root> <build dir> <Qt include dirs, ;-separated>
set -u

root=$1
build=$2
qt_includes=$3
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "SKIP: $cxx is not installed (Debian package g++-mingw-w64-x86-64-posix)"
    exit 77
fi

set -- -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CONTEXTLESS_CONNECT -DQT_NO_FOREACH -DQT_NO_KEYWORDS \
    -I"$root"
old_ifs=$IFS
IFS=';'
seen=";"
for dir in $qt_includes; do
    # The host's own C library headers would shadow MinGW's, and the Linux
    # mkspec describes the wrong platform: only Qt's module folders are kept.
    case "$dir" in
        "" | /usr/include | /usr/local/include | /usr/include/*-linux-gnu | */mkspecs/*) continue ;;
    esac
    case "$seen" in *";$dir;"*) continue ;; esac
    seen="$seen$dir;"
    set -- "$@" -isystem "$dir"
done
IFS=$old_ifs

files=$(find "$root" \( -name .git -o -name 'build*' -o -path "$build" \) -prune -o \
    -type f -name '*_win32.cpp' -print | sort)
files="$files
$root/platform/power/rebootsystem.cpp"

status=0
count=0
for f in $files; do
    [ -n "$f" ] || continue
    count=$((count + 1))
    if "$cxx" "$@" "$f"; then
        echo "ok   ${f#"$root"/}"
    else
        echo "FAIL ${f#"$root"/}"
        status=1
    fi
done
[ "$count" -gt 1 ] || { echo "FAIL: found no *_win32.cpp under $root"; status=1; }
exit $status
