#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kelbrin need, when missing.
# apt-get update runs once, and only when something is missing; sudo is used when not root.
set -euo pipefail
packages=(cmake g++ make pkg-config tcl8.6-dev tk8.6-dev tkdnd libicu-dev libgtest-dev
          libbenchmark-dev xvfb xauth x11-apps x11-utils xdotool imagemagick liblnk-utils
          fonts-ipafont-gothic xdg-utils xclip hyperfine dpkg-dev file desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
