#!/bin/sh
# Builds the Windows program from Debian: build-windows/noktavel.exe and the
# portable zip dist/noktavel-windows-x86_64.zip.
#
# The first run on a machine cross-builds a static Qt from Debian's own
# qt6-base source with MinGW-w64 into a cache folder outside the tree (about
# 20 minutes on 2 cores); later runs reuse it while its configure options stay
# the same.
#
#   scripts/build-windows.sh           Qt (once), the program and the zip
#   scripts/build-windows.sh --qt      only the static Qt
#   scripts/build-windows.sh --tests   also the tests, to run under Wine
#
# NOKTAVEL_CACHE chooses the cache folder (default ~/.cache/noktavel).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
mode=${1:-}

qt_version=6.4.2
cache=${NOKTAVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/noktavel}
qt_prefix=$cache/qt6-mingw-$qt_version
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake

scripts/deps.sh --windows

# Everything that decides what the static Qt holds; a change rebuilds it.
qt_options="-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
 -DQT_HOST_PATH=/usr -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo
 -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DFEATURE_static_runtime=ON
 -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
 -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
 -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
 -DFEATURE_xml=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
 -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
 -DFEATURE_zstd=OFF"
stamp_text="qtbase $qt_version+dfsg
$(cat "$toolchain")
$qt_options"

build_qt() {
    if [ -f "$qt_prefix/.stamp" ] && [ "$(cat "$qt_prefix/.stamp")" = "$stamp_text" ]; then
        echo "Static Qt $qt_version for Windows: reusing $qt_prefix"
        return
    fi
    echo "Static Qt $qt_version for Windows: building into $qt_prefix"
    echo "(once per machine; about 20 minutes on 2 cores)"
    start=$(date +%s)

    # Debian's source package, fetched through a sources list of our own, so
    # the machine's apt configuration is never changed.
    src=$cache/src
    apt_dir=$cache/apt
    mkdir -p "$src" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        >"$apt_dir/sources.list"
    # Lists and caches of our own too, so no root is needed; apt checks the
    # files against the signed index all the same.
    set -- -o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
    # As root, apt would hand the download to its own user, who cannot write here.
    [ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
    orig=$(ls "$src"/qt6-base_"$qt_version"+dfsg.orig.tar.xz 2>/dev/null || true)
    if [ -z "$orig" ]; then
        echo "Downloading Debian's qt6-base source"
        apt-get "$@" -qq update
        (cd "$src" && apt-get "$@" -qq source --download-only "qt6-base=$qt_version+dfsg-10" \
            || apt-get "$@" -qq source --download-only qt6-base)
        orig=$(ls "$src"/qt6-base_"$qt_version"+dfsg.orig.tar.xz)
    fi
    work=$cache/qtbase-work
    rm -rf "$work"
    mkdir -p "$work"
    echo "Unpacking $(basename "$orig")"
    tar -xJf "$orig" -C "$work"
    srcdir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)

    rm -rf "$qt_prefix"
    # shellcheck disable=SC2086 # the options are words on purpose
    cmake -S "$srcdir" -B "$work/build" $qt_options \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" >"$work/configure.log" 2>&1 \
        || { tail -n 40 "$work/configure.log"; echo "Qt configure failed: $work/configure.log"; exit 1; }
    echo "Compiling Qt (log: $work/build.log)"
    cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 \
        || { tail -n 40 "$work/build.log"; echo "Qt build failed: $work/build.log"; exit 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1
    printf '%s' "$stamp_text" >"$qt_prefix/.stamp"
    rm -rf "$work"
    echo "Static Qt built in $(( ($(date +%s) - start) / 60 )) min"
}

build_qt
[ "$mode" = "--qt" ] && exit 0

# The program, with Qt's own toolchain file: it finds the static Qt and loads
# ours (the MinGW compilers) before itself.
build=$root/build-windows
# The test build points the maker's site at the tests' local server, as the
# Linux test build does; otherwise the default (reserved example) host.
set -- -DNOKTAVEL_BUILD_TESTS=OFF -UNOKTAVEL_MAKER_HOST -UNOKTAVEL_SITE_ADDRESS
tests=OFF
if [ "$mode" = "--tests" ]; then
    tests=ON
    set -- -DNOKTAVEL_BUILD_TESTS=ON -DNOKTAVEL_MAKER_HOST=127.0.0.1:38517 -UNOKTAVEL_SITE_ADDRESS
fi
echo "Configuring the Windows program in $build (tests: $tests)"
start=$(date +%s)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    "$@" >"$build/configure.log" 2>&1 \
    || { tail -n 40 "$build/configure.log"; echo "Configure failed: $build/configure.log"; exit 1; }
echo "Compiling"
cmake --build "$build" --parallel "$jobs"

exe=$build/noktavel.exe
before=$(( $(stat -c %s "$exe") / 1024 ))
x86_64-w64-mingw32-strip "$exe"
after=$(( $(stat -c %s "$exe") / 1024 ))
if [ "$before" -ne "$after" ]; then
    echo "noktavel.exe: $after KiB stripped ($before KiB before)"
else
    echo "noktavel.exe: $after KiB, stripped"
fi

# Nothing but Windows' own DLLs may be needed beside it.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "It imports: $(echo "$dlls" | tr '\n' ' ')"
for dll in $dlls; do
    case "$(echo "$dll" | tr '[:upper:]' '[:lower:]')" in
        kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll \
            | comdlg32.dll | imm32.dll | winmm.dll | ws2_32.dll | version.dll | netapi32.dll | userenv.dll \
            | uxtheme.dll | dwmapi.dll | shcore.dll | shlwapi.dll | setupapi.dll | wtsapi32.dll | msvcrt.dll | mpr.dll \
            | authz.dll | d3d9.dll | d3d11.dll | dxgi.dll | dwrite.dll | d2d1.dll | comctl32.dll | crypt32.dll \
            | bcrypt.dll | secur32.dll | iphlpapi.dll | winspool.drv | api-ms-win-*.dll) ;;
        *) echo "noktavel.exe needs $dll, which is not part of Windows"; exit 1 ;;
    esac
done

# The portable folder: the program keeps fass.ini and ba.mp3 beside itself.
zip=$root/dist/noktavel-windows-x86_64.zip
stage=$build/zip
rm -rf "$stage" "$zip"
mkdir -p "$stage" "$root/dist"
cp "$exe" "$root/resources/ba.mp3" "$root/resources/fass.ini" "$stage/"
(cd "$stage" && zip -q -X "$zip" noktavel.exe ba.mp3 fass.ini)
echo "Built $exe and $zip in $(( $(date +%s) - start )) s"
