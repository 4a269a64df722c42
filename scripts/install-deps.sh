#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Runs apt-get as root, through sudo otherwise; prints the command when neither works.
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
            libflint-dev libmpfr-dev libgmp-dev
            fonts-urw-base35 fonts-dejavu-core)
test_pkgs=(libgtest-dev libopenblas-dev liblapacke-dev libeigen3-dev
           xvfb xauth xdotool xclip openbox x11-utils imagemagick clang libclang-rt-14-dev
           desktop-file-utils dpkg-dev
           dbus dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pyatspi orca
           libreoffice-calc python3-uno locales)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--tests" ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
else
  echo "Please install the missing packages as root:" >&2
  echo "  apt-get update && ${cmd[*]}" >&2
  exit 1
fi
