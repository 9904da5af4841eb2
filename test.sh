#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVANEL_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
# The register's PostgreSQL tests run against a private cluster that lives as long as ctest.
QT_QPA_PLATFORM=offscreen scripts/with-postgres.sh \
  ctest --test-dir build --output-on-failure -j"$(nproc)"
