#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Larkspur need.
# Runs as root, or through sudo; does nothing when everything is already there.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libsystemd-dev
    qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
    # Qt's own translations, so that standard dialogs follow the chosen language
    qt6-translations-l10n
    # the assistant's key in the system keyring (Secret Service)
    qtkeychain-qt6-dev libsecret-1-0
    # PHP pages in the preview (php-cgi runs them), and their tests
    php-cgi
    # tests and benchmarks
    libbenchmark-dev xvfb xauth
    gnome-keyring libsecret-tools dbus-daemon dbus-bin
    # the second compiler and the fuzzers (libFuzzer ships with clang's run-time libraries)
    clang libclang-rt-14-dev clang-format
    # checks of the installed tree, and the Debian package
    desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to set up: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
