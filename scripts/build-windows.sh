#!/bin/sh
# Builds the Windows program from Debian: build-windows/noktavel.exe and the
# portable zip dist/noktavel-windows-x86_64.zip.
#
# The first run on a machine cross-builds a static Qt from Debian's own
# qt6-base source with MinGW-w64 into a cache folder outside the tree (about
# 16 minutes of CPU time: 2½ minutes with 8 jobs); later runs reuse it while
# its configure options stay the same.
#
#   scripts/build-windows.sh           Qt (once), the program and the zip
#   scripts/build-windows.sh --qt      only the static Qt
#   scripts/build-windows.sh --tests   also the tests, to run under Wine
#   scripts/build-windows.sh --apt-source   only print the apt entry that
#                                           Qt's source is fetched from
#
# NOKTAVEL_CACHE chooses the cache folder (default ~/.cache/noktavel).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
# NOKTAVEL_JOBS caps the parallel compile jobs (default: every core).
jobs=${NOKTAVEL_JOBS:-$(nproc)}
mode=${1:-}

qt_version=6.4.2
cache=${NOKTAVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/noktavel}
qt_prefix=$cache/qt6-mingw-$qt_version
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake

# Debian's source archive for the Qt source: the entry of the machine's own
# apt sources that serves bookworm main, printed as a deb822 deb-src stanza.
# apt-config says where the sources are (a test points it elsewhere with
# APT_CONFIG). Both forms count: deb822 *.sources stanzas and one-line
# "deb [options] URI suite components" entries; a deb-src entry wins over a deb
# one, whose address serves the sources too. Options such as Signed-By or
# Trusted go along; architectures, languages and targets mean nothing for a
# source package.
apt_source_entry() {
    list="" parts=""
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    set --
    [ -n "$list" ] && [ -f "$list" ] && set -- "$list"
    for f in "${parts%/}"/*; do
        case $f in *.list | *.sources) [ -f "$f" ] && set -- "$@" "$f" ;; esac
    done
    if [ $# -gt 0 ] && awk -v suite=bookworm -v comp=main '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        function has(words, word,   n, w, i) {
            n = split(words, w, /[ \t]+/)
            for (i = 1; i <= n; i++) if (w[i] == word) return 1
            return 0
        }
        function consider(types, uris, suites, comps, extra,   u, entry) {
            if (!has(suites, suite) || !has(comps, comp)) return
            split(trim(uris), u, /[ \t]+/)
            entry = "Types: deb-src\nURIs: " u[1] "\nSuites: " suite "\nComponents: " comp "\n" extra
            if (has(types, "deb-src") && src == "") src = entry
            if (has(types, "deb") && bin == "") bin = entry
        }
        function flush() {
            if (("types" in val) && tolower(val["enabled"]) != "no")
                consider(val["types"], val["uris"], val["suites"], val["components"], extra)
            split("", val); extra = ""; cur = ""
        }
        # Fields that say which indexes to fetch, not how to reach the archive.
        function dropped(name) {
            return name ~ /^(types|uris|suites|components|enabled|architectures|languages|targets)$/
        }
        FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
        deb822 && /^#/ { next }
        deb822 && /^[ \t]*$/ { flush(); next }
        deb822 && /^[ \t]/ {
            # A continued field, such as a key written into Signed-By.
            if (cur != "") { val[cur] = val[cur] " " trim($0); if (!dropped(cur)) extra = extra $0 "\n" }
            next
        }
        deb822 {
            i = index($0, ":"); if (i == 0) next
            cur = tolower(trim(substr($0, 1, i - 1))); val[cur] = trim(substr($0, i + 1))
            if (!dropped(cur)) extra = extra $0 "\n"
            next
        }
        {
            line = $0; sub(/#.*/, "", line); line = trim(line)
            n = index(line " ", " "); type = substr(line, 1, n - 1); rest = trim(substr(line, n))
            if (type != "deb" && type != "deb-src") next
            opts = ""
            if (substr(rest, 1, 1) == "[") {
                n = index(rest, "]"); if (n == 0) next
                opts = substr(rest, 2, n - 2); rest = trim(substr(rest, n + 1))
            }
            n = split(rest, w, /[ \t]+/); if (n < 3) next
            comps = w[3]; for (i = 4; i <= n; i++) comps = comps " " w[i]
            extra = ""
            m = split(trim(opts), o, /[ \t]+/)
            for (i = 1; i <= m; i++) {
                j = index(o[i], "="); if (j == 0) continue
                name = tolower(substr(o[i], 1, j - 1))
                if (name ~ /^(arch|lang|target)[+-]?$/) continue
                extra = extra name ": " substr(o[i], j + 1) "\n"
            }
            consider(type, w[1], w[2], comps, extra)
            extra = ""
        }
        END { flush(); out = src != "" ? src : bin; if (out == "") exit 1; printf "%s", out }
    ' "$@"; then
        return 0
    fi
    cat >&2 <<EOF
No apt source for Debian bookworm main was found in ${list:-sources.list} or
${parts%/}/ (*.sources, *.list). The static Qt is built from Debian's qt6-base
source, fetched from the archive that entry names. Add an entry for your
Debian archive or mirror, for example a file ${parts%/}/debian.sources
holding:

Types: deb
URIs: <the address of your Debian archive or mirror>
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    return 1
}

if [ "$mode" = "--apt-source" ]; then
    apt_source_entry
    exit
fi

scripts/deps.sh --windows

# Everything that decides what the static Qt holds; a change rebuilds it.
# Qt is most of the executable and all of the long first build, so it is
# configured for what the program and its tests reach and no more, and for
# size (-Os; Qt's static libraries put every function in a section of its own
# and have the link drop the unused ones): no OpenGL or Vulkan, no SQL,
# network, XML, printing, D-Bus or concurrency, no text formats beyond plain
# and HTML, PNG and JPEG (the banners) besides the BMP and XPM that Qt's own
# dialogs and styles draw with, the native style only, and the widgets the
# windows and the file dialog are made of. Kept on purpose:
# - HarfBuzz: without it Qt shapes text by itself, and Cyrillic letter pairs
#   lose their kerning (a pixel, seen in the About window and the menus);
# - accessibility, for screen readers;
# - FreeType, without which Qt builds no offscreen platform, where the tests
#   run;
# - the file system watcher, without which the file dialog lists no files;
# - direct2d, which Qt's Windows font database needs for DirectWrite (only
#   the separate Direct2D platform plugin, direct2d1_1, goes);
# - the tab bar, text edit, radio button and input dialog, and the main
#   window's tool bar and menu bar: Qt 6.4's Windows style and widgets module
#   do not build without them; draganddrop likewise.
qt_options="-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
 -DQT_HOST_PATH=/usr -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo
 -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DFEATURE_static_runtime=ON -DFEATURE_optimize_size=ON
 -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
 -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
 -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_future=OFF
 -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d1_1=OFF
 -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
 -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_zstd=OFF -DFEATURE_system_freetype=OFF
 -DFEATURE_mimetype=OFF -DFEATURE_xmlstream=OFF -DFEATURE_xmlstreamreader=OFF -DFEATURE_xmlstreamwriter=OFF
 -DFEATURE_timezone=OFF -DFEATURE_hijricalendar=OFF -DFEATURE_jalalicalendar=OFF -DFEATURE_islamiccivilcalendar=OFF
 -DFEATURE_commandlineparser=OFF -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
 -DFEATURE_identityproxymodel=OFF -DFEATURE_transposeproxymodel=OFF -DFEATURE_concatenatetablesproxymodel=OFF
 -DFEATURE_gestures=OFF -DFEATURE_sha3_fast=OFF
 -DFEATURE_tabletevent=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
 -DFEATURE_textodfwriter=OFF -DFEATURE_pdf=OFF -DFEATURE_picture=OFF -DFEATURE_movie=OFF
 -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
 -DFEATURE_whatsthis=OFF -DFEATURE_raster_fp=OFF
 -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF
 -DFEATURE_style_fusion=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_textbrowser=OFF
 -DFEATURE_syntaxhighlighter=OFF -DFEATURE_splashscreen=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_fontcombobox=OFF
 -DFEATURE_toolbox=OFF -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF
 -DFEATURE_statusbar=OFF -DFEATURE_statustip=OFF
 -DFEATURE_dial=OFF -DFEATURE_progressbar=OFF
 -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_scroller=OFF
 -DFEATURE_keysequenceedit=OFF -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_progressdialog=OFF
 -DFEATURE_errormessage=OFF -DFEATURE_wizard=OFF
 -DFEATURE_listwidget=OFF -DFEATURE_treewidget=OFF -DFEATURE_tablewidget=OFF -DFEATURE_columnview=OFF
 -DFEATURE_datawidgetmapper=OFF -DFEATURE_undoview=OFF"
stamp_text="qtbase $qt_version+dfsg
$(cat "$toolchain")
$qt_options"

build_qt() {
    if [ -f "$qt_prefix/.stamp" ] && [ "$(cat "$qt_prefix/.stamp")" = "$stamp_text" ]; then
        echo "Static Qt $qt_version for Windows: reusing $qt_prefix"
        return
    fi
    echo "Static Qt $qt_version for Windows: building into $qt_prefix"
    echo "(once per machine; about 16 minutes of CPU time)"
    start=$(date +%s)

    # Debian's source package, fetched through a sources file of our own made
    # from the machine's entry for bookworm main, so the machine's apt
    # configuration is never changed; its proxy and other settings
    # (apt.conf.d) still apply. Lists and caches of our own too, so no root is
    # needed; apt checks the files against the signed index all the same.
    src=$cache/src
    apt_dir=$cache/apt
    orig=$(ls "$src"/qt6-base_"$qt_version"+dfsg.orig.tar.xz 2>/dev/null || true)
    if [ -z "$orig" ]; then
        mkdir -p "$src" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        apt_source_entry >"$apt_dir/debian.sources" || exit 1
        set -- -o Dir::Etc::sourcelist="$apt_dir/debian.sources" -o Dir::Etc::sourceparts=/dev/null \
            -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
        # As root, apt would hand the download to its own user, who cannot write here.
        [ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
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
