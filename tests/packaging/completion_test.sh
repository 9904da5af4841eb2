#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion in a bash without the bash-completion package: the commands, every
# option each command's help lists, and the values of word options.
# Usage: completion_test.sh PROGRAM COMPLETION
set -uo pipefail
program=$1
completion=$2
export LC_ALL=C.UTF-8
fail=0

# What the completion offers after the words given, the last one being the one typed.
offered() {
  env -i PATH="$PATH" bash --norc --noprofile -c '
    source "$1"; shift
    declare -F _init_completion >/dev/null && { echo "bash-completion is loaded"; exit 1; }
    COMP_WORDS=(marvanel "$@"); COMP_CWORD=$#
    _marvanel
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}

expect() {  # expect WORD... '=>' OFFERED...
  local words=() offers
  while [[ $1 != '=>' ]]; do words+=("$1"); shift; done
  shift
  offers=$(offered "${words[@]}") || { echo "failed: ${words[*]}: $offers"; fail=1; return; }
  for want in "$@"; do
    grep -qx -- "$want" <<<"$offers" || { echo "after '${words[*]}' not offered: $want"; fail=1; }
  done
}

commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
expect '' '=>' $commands
for command in $commands; do
  # Every spelling of every option in the command's help, "--no-…" flags included.
  wanted=$("$program" "$command" --help | grep -E '^ +-' | awk '{ print $1 }' | tr ',' '\n' |
           sed 's/[{:].*//' | grep -E '^--' | grep -vx -- '--help-all')
  expect "$command" -- '=>' $wanted
done
expect generate --no '=>' --no-check-character --no-register
expect generate --encoding '' '=>' gbk utf-8 utf8
expect generate --format '' '=>' txt csv
expect batch '' '=>' suspend resume recall
expect --batch --qu '=>' --quantity
exit $fail
