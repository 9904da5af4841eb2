#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack and checks it: the program, the menu entry and the
# icons are in it, and the menu entry is valid. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file find the libraries the package depends on.
scripts/install-deps.sh dpkg-dev file desktop-file-utils >&2
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMARVANEL_BUILD_TESTS=OFF \
      -DMARVANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target marvanel >&2
(cd build-package && cpack -G DEB >&2)
version=$(sed -n 's/^project(marvanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="build-package/marvanel_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "no package at $deb" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/marvanel ./usr/share/applications/marvanel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/marvanel.svg \
            ./usr/share/icons/hicolor/256x256/apps/marvanel.png \
            ./usr/share/doc/marvanel/README.md; do
  grep -q " $file\$" <<<"$contents" || { echo "missing from $deb: $file" >&2; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" || { echo "no Qt in Depends: $depends" >&2; exit 1; }
grep -q "fonts-wqy-microhei" <<<"$depends" || { echo "no CJK font in Depends" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/marvanel.desktop" >&2
echo "$deb"
