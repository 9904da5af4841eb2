#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in release mode and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j"$(nproc)" --target generation_bench settings_bench startup_bench
for b in generation_bench settings_bench startup_bench; do
  echo "== $b"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build-release/bench/$b "$@"
done
