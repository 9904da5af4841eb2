#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer target with clang under ASan and UBSan and runs it from the seed
# corpus for a while (FUZZ_SECONDS, default 30). Any crash, sanitizer report or failed
# check stops it with a non-zero status and leaves the input as crash-* in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
mkdir -p build-fuzz/corpus
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. \
  tests/fuzz/text_fuzzer.cpp core/number_conversion.cpp core/integer_entry_text.cpp \
  platform/profile_text.cpp serve/code_input.cpp serve/client_address.cpp serve/pages.cpp \
  core/check_character.cpp platform/gbk_encoding.cpp -o build-fuzz/text_fuzzer
cp -n tests/fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
cd build-fuzz
./text_fuzzer -max_total_time="${FUZZ_SECONDS:-30}" -max_len=4096 -print_final_stats=1 corpus
