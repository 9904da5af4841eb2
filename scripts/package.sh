#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack and checks it: the program, the menu entry, the icons,
# the man page, the completion and the docs are in it, and they are valid. Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file find the libraries the package depends on.
scripts/install-deps.sh dpkg-dev file desktop-file-utils >&2
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMARVANEL_BUILD_TESTS=OFF \
      -DMARVANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target marvanel manpage translations >&2
(cd build-package && cpack -G DEB >&2)
version=$(sed -n 's/^project(marvanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="build-package/marvanel_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "no package at $deb" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/marvanel ./usr/share/applications/marvanel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/marvanel.svg \
            ./usr/share/icons/hicolor/256x256/apps/marvanel.png \
            ./usr/share/doc/marvanel/README.md ./usr/share/doc/marvanel/copyright \
            ./usr/share/doc/marvanel/docs/window.png ./usr/share/man/man1/marvanel.1.gz \
            ./usr/share/bash-completion/completions/marvanel \
            ./usr/share/locale/zh_CN/LC_MESSAGES/marvanel.mo \
            ./usr/share/doc/marvanel/help.zh_CN.html \
            ./usr/lib/systemd/system/marvanel-serve.service \
            ./usr/lib/systemd/user/marvanel-serve.service; do
  grep -q " $file\$" <<<"$contents" || { echo "missing from $deb: $file" >&2; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" || { echo "no Qt in Depends: $depends" >&2; exit 1; }
grep -q "fonts-wqy-microhei" <<<"$depends" || { echo "no CJK font in Depends" >&2; exit 1; }
# The completion works without bash-completion, which loads it on demand when installed.
recommends=$(dpkg-deb --field "$deb" Recommends)
grep -q "bash-completion" <<<"$recommends" || { echo "bash-completion not recommended" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/marvanel.desktop" >&2
# The man page names every command; the completion offers them.
man_text=$(zcat "$unpacked/usr/share/man/man1/marvanel.1.gz")
completion="$unpacked/usr/share/bash-completion/completions/marvanel"
bash -n "$completion" || { echo "completion does not parse" >&2; exit 1; }
# Every command the program's own help lists.
for command in $("$unpacked/usr/bin/marvanel" --help | sed -n '/^Subcommands:/,/^$/p' |
                 awk 'NR > 1 && NF { print $1 }'); do
  grep -q "$command" <<<"$man_text" || { echo "man page lacks $command" >&2; exit 1; }
  grep -q "$command" "$completion" || { echo "completion lacks $command" >&2; exit 1; }
done
# The checking service's unit runs the program's serve command as an unprivileged user, and
# the package does not enable it.
unit="$unpacked/usr/lib/systemd/system/marvanel-serve.service"
grep -q '^DynamicUser=yes$' "$unit" || { echo "the service unit runs as root" >&2; exit 1; }
grep -q '^ExecStart=/usr/bin/marvanel serve ' "$unit" || { echo "the unit does not serve" >&2; exit 1; }
if grep -q '/etc/systemd/system/' <<<"$contents"; then
  echo "the package enables the service" >&2; exit 1
fi
# The README's pictures are in the package beside it.
for picture in $(grep -o '](docs/[^)]*)' "$unpacked/usr/share/doc/marvanel/README.md" | tr -d '()]'); do
  [[ -f "$unpacked/usr/share/doc/marvanel/$picture" ]] || { echo "README shows missing $picture" >&2; exit 1; }
done
echo "$deb"
