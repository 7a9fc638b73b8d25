#!/bin/sh
# Builds Noktavel with its tests and runs the whole suite: the normal build
# (unit, widget, end-to-end, cross-compile and fuzz tests), then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)

# A tree of its own: the test build points the maker's site at a local server.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOKTAVEL_MAKER_HOST=127.0.0.1:38517 >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNOKTAVEL_SANITIZE=ON -DNOKTAVEL_BUILD_APP=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# The Windows program and its tests, cross-built with MinGW-w64 against a
# static Qt (built once into ~/.cache/noktavel) and run under Wine.
scripts/build-windows.sh --tests
# One Wine session is booted for the run before the first test
# (tests/wine/wineprefix.sh), and the tests' HTTP server never blocks in a
# send, so a first run needs no second try.
(cd build-windows && ctest --output-on-failure -j"$jobs")
