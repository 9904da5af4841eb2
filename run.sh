#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds a release build and starts the window.
# The program's folder (build-release/bin) is its run directory: set.ini and data/ live there.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMARVANEL_BUILD_TESTS=OFF \
      -DMARVANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target marvanel
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found; to run without one: apt-get install xvfb && xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec build-release/bin/marvanel
