#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the tests and the window need; touches the
# network only when one is missing. Safe to run again.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libsodium-dev        # the secure random mode
  libxxhash-dev        # fingerprints of code lines for the repeat check
  libcli11-dev         # the command line
  nlohmann-json3-dev   # JSON output of the commands
  help2man             # the man page, made from --help
  libsqlite3-dev       # the register of issued codes
  fonts-wqy-microhei   # CJK glyphs for every Chinese label
  libpq-dev            # the register on a shared PostgreSQL server
  postgresql           # the private cluster the register's tests run against
  libcpp-httplib-dev   # the checking service's HTTP server
  chromium chromium-driver python3-selenium   # the browser test of the buyers' pages
  libcairo2-dev        # PDF label sheets, written page by page
  libqrencode-dev      # the QR codes on the labels
  fonts-dejavu-core    # the labels' monospace font for the codes (DejaVu Sans Mono)
  poppler-utils zbar-tools   # the label test renders sheets and reads their QR codes back
)
# Extra packages for a caller's purpose, e.g. "xvfb xauth imagemagick" for screenshots.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
