#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the bash completion of marvanel from the program's own help, so the commands and
# options it completes are the ones the parser takes. It needs plain bash only, not the
# bash-completion package. Usage: make-completion.sh PROGRAM OUT
set -euo pipefail
program=$1
out=$2
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE

commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
# Every long option of a command: the first column of its option lines, each spelling of
# a flag ("--check-character,--no-check-character{false}") on its own.
options_of() {
  "$program" "$1" --help | grep -E '^ +-' | awk '{ print $1 }' | tr ',' '\n' |
    sed 's/[{:].*//' | grep -E '^--' | grep -vx -- '--help-all' | sort -u | tr '\n' ' '
}

{
  echo '# SPDX-License-Identifier: MIT'
  echo "# bash completion for marvanel, made from its --help: commands, then each one's options."
  echo '_marvanel() {'
  echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}'
  echo "    local commands=\"$(echo $commands)\""
  echo '    local -A options=('
  for command in $commands; do
    echo "        [$command]=\"$(options_of "$command")\""
  done
  echo '    )'
  cat <<'BODY'
    COMPREPLY=()
    case $prev in
        --settings)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -X '!*.ini' -- "$cur") $(compgen -d -- "$cur"))
            return ;;
        --output | --register | --register-key)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --encoding) COMPREPLY=($(compgen -W "gbk utf-8 utf8" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "txt csv" -- "$cur")); return ;;
        --quantity | --listen | --trust-proxy | --rate-per-minute | --rate-burst | --connections)
            return ;;
    esac

    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --batch) command=generate; break ;;
            -*) ;;
            *) [[ -n ${options[${COMP_WORDS[i]}]+set} ]] && command=${COMP_WORDS[i]} && break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --help-all --version" -- "$cur"))
    elif [[ $command == batch && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "suspend resume recall" -- "$cur"))
    elif [[ $command == register && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "init" -- "$cur"))
    elif [[ $command == import && $cur != -* ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "${options[$command]}" -- "$cur"))
    fi
}
complete -F _marvanel marvanel
BODY
} >"$out"
