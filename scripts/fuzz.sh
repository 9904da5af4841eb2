#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer target with clang under ASan and UBSan and runs it from the seed
# corpus for a while (FUZZ_SECONDS, default 30). Any crash, sanitizer report or failed
# check stops it with a non-zero status and leaves the input as crash-* in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DMARVANEL_FUZZ=ON \
  -DMARVANEL_BUILD_TESTS=OFF -DMARVANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target text_fuzzer
mkdir -p build-fuzz/corpus
cp -n tests/fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
cd build-fuzz
tests/fuzz/text_fuzzer -max_total_time="${FUZZ_SECONDS:-30}" -max_len=4096 -print_final_stats=1 corpus
