#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in release mode and runs them: code generation (with its mt19937
# baseline, the full run and peak memory), settings load and save, window start-up, and the
# register (its overhead on a run, bytes per code, memory, look-ups), the Excel output
# (rows per second beside text and CSV, peak memory), and label sheets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMARVANEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target generation_bench settings_bench startup_bench batch_bench \
  register_bench xlsx_bench label_bench
build-bench/bench/generation_bench
build-bench/bench/settings_bench
build-bench/bench/batch_bench
build-bench/bench/register_bench
build-bench/bench/xlsx_bench
build-bench/bench/label_bench
for i in 1 2 3; do QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build-bench/bench/startup_bench; done
