#!/bin/sh
# Installs the Debian 12 packages Noktavel needs that are not installed yet.
#   scripts/deps.sh          what building and running needs
#   scripts/deps.sh --test   that, plus what the test suite needs (the
#                            Windows build and Wine among it)
#   scripts/deps.sh --windows  what scripts/build-windows.sh needs
set -eu

run_pkgs="cmake g++ make ccache qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins qt6-wayland
  libcurl4-openssl-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n"
test_pkgs="strace acl util-linux xvfb xauth xdotool x11-utils imagemagick dbus python3-dbusmock trayer openbox
  clang libclang-rt-14-dev sox libsox-fmt-mp3 lame
  appstream desktop-file-utils cppcheck python3 python3-xlib python3-pyatspi at-spi2-core gir1.2-atspi-2.0
  weston xwayland
  gnome-session-bin xfce4-power-manager xfconf powerdevil xdg-desktop-portal xdg-desktop-portal-gtk
  xdg-desktop-portal-kde"
# MinGW-w64 with posix threads, Debian's qt6-base source (apt-get source needs
# dpkg-dev), Ninja for Qt's build, Wine to run what it builds, and Qt's Russian
# texts that the Windows program carries inside.
windows_pkgs="cmake ninja-build perl g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 dpkg-dev xz-utils zip unzip wine wine64 qt6-base-dev qt6-base-dev-tools
  qt6-translations-l10n"

case "${1:-}" in
    --test) pkgs="$run_pkgs $test_pkgs $windows_pkgs" ;;
    --windows) pkgs=$windows_pkgs ;;
    *) pkgs=$run_pkgs ;;
esac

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
