#!/bin/sh
# Installs the Debian 12 packages Noktavel needs that are not installed yet.
#   scripts/deps.sh          what building and running needs
#   scripts/deps.sh --test   that, plus what the test suite needs (the
#                            Windows build and Wine among it)
#   scripts/deps.sh --windows  what scripts/build-windows.sh needs
# As root it runs apt-get itself; a normal user installs through sudo, or where
# sudo is missing or refused through su (the root password), and without a
# terminal for su it prints what to run as root and stops.
set -eu

run_pkgs="cmake g++ make ccache qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins qt6-wayland
  libcurl4-openssl-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n"
test_pkgs="strace acl util-linux xvfb xauth xdotool x11-utils imagemagick dbus python3-dbusmock trayer openbox
  clang libclang-rt-14-dev sox libsox-fmt-mp3 lame
  appstream desktop-file-utils cppcheck clang-format-14 python3 python3-xlib python3-pyatspi at-spi2-core gir1.2-atspi-2.0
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

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    exit
fi
# A normal user installs through sudo where it is there and lets them;
# otherwise (a minimal Debian, or one installed with a root password, which
# gives its first user no sudo) through su, which asks for the root password.
if command -v sudo >/dev/null 2>&1 && sudo -v; then
    sudo apt-get update -qq
    # Given to sudo, not set before it: sudo clears the caller's environment.
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    exit
fi
command -v sudo >/dev/null 2>&1 || echo "$0: sudo is not installed"
if command -v su >/dev/null 2>&1 && [ -t 0 ]; then
    echo "$0: installing as root through su, which asks for the root password"
    su root -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends$missing" && exit 0
    echo "$0: su failed" >&2
fi
cat >&2 <<EOT
$0: cannot install the missing packages as $(id -un). Run this as root
(su asks for the root password), then run your command again:

    su -c 'apt-get update && apt-get install --no-install-recommends$missing'
EOT
exit 1
