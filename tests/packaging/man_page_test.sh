#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The man page as a reader sees it under C.UTF-8: its Chinese words whole, each example on
# a line of its own, and the files and exit statuses. Usage: man_page_test.sh MAN_PAGE_GZ
set -euo pipefail
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$1" 2>&1)
fail=0
expect() {
  if ! grep -qF -- "$1" <<<"$page"; then
    echo "missing: $1"
    fail=1
  fi
}
expect 'Makes batches of anti-counterfeit codes (防伪码).'
expect '序号,防伪码,查询网址,批次'
for example in 'marvanel generate --quantity 5000' 'marvanel verify - < codes.txt' \
               'marvanel batch recall 12'; do
  # An example stands alone on its line, not run together with the next one.
  if ! grep -qxE " +$(sed 's/[][\.*^$]/\\&/g' <<<"$example")" <<<"$page"; then
    echo "example not on a line of its own: $example"
    fail=1
  fi
done
for heading in EXAMPLES FILES 'EXIT STATUS' ENVIRONMENT; do
  grep -qx "$heading" <<<"$page" || { echo "no section: $heading"; fail=1; }
done
expect 'register.key'
if grep -q '??' <<<"$page"; then
  echo "characters lost:"
  grep '??' <<<"$page"
  fail=1
fi
exit $fail
