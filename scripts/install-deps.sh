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
  libmicrohttpd-dev    # the checking service's HTTP server (event-driven, bounded per connection)
  libxlsxwriter-dev    # the Excel (.xlsx) output, streamed in constant memory
  libminizip-dev libexpat1-dev   # import reads .xlsx workbooks: the ZIP archive and its XML
  tzdata               # the zone files the service shows times in (serve --time-zone)
  libreoffice-calc-nogui         # the round trip of a workbook through a real spreadsheet
  chromium chromium-driver python3-selenium   # the browser test of the buyers' pages
  gettext              # msgfmt: the command line's Chinese messages
  locales              # zh_CN.UTF-8, so the tests can run the command line in Chinese
  man-db               # man -l: the test of the man page's Chinese text
  qt6-translations-l10n   # Qt's own Chinese words in the window (确定, 取消)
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
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Chinese locale the command line's tests run under.
locale -a | grep -qix 'zh_CN.utf8' || $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
