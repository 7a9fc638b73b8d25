#!/bin/sh
# Installs the Debian 12 packages Noktavel needs that are not installed yet.
#   scripts/deps.sh          what building and running needs
#   scripts/deps.sh --test   that, plus what the test suite needs
set -eu

run_pkgs="cmake g++ make ccache qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins qt6-wayland
  libcurl4-openssl-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n"
test_pkgs="xvfb xauth xdotool x11-utils imagemagick dbus python3-dbusmock trayer openbox
  clang libclang-rt-14-dev g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 sox libsox-fmt-mp3 lame
  appstream desktop-file-utils cppcheck python3 python3-xlib python3-pyatspi at-spi2-core gir1.2-atspi-2.0
  weston xwayland"

pkgs=$run_pkgs
[ "${1:-}" = "--test" ] && pkgs="$run_pkgs $test_pkgs"

missing=""
for p in $pkgs; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
