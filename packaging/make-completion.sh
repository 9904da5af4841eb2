#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the bash completion of marvanel from the program's own help, so the commands and
# options it completes are the ones the parser takes. Usage: make-completion.sh PROGRAM OUT
set -euo pipefail
program=$1
out=$2

commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
options_of() {
  "$program" "$1" --help | grep -oE '^ +(-[a-z],)?--[a-z-]+' | sed 's/.*,//; s/ //g' |
    grep -vx -- '--help-all' | tr '\n' ' '
}

{
  echo '# SPDX-License-Identifier: MIT'
  echo "# bash completion for marvanel, made from its --help: commands, then each one's options."
  echo '_marvanel() {'
  echo '    local cur prev words cword'
  echo '    _init_completion || return'
  echo "    local commands=\"$(echo $commands)\""
  echo '    local -A options=('
  for command in $commands; do
    echo "        [$command]=\"$(options_of "$command")\""
  done
  echo '    )'
  cat <<'BODY'
    case $prev in
        --settings) _filedir ini; return ;;
        --output | --register | --register-key) _filedir; return ;;
        --encoding) COMPREPLY=($(compgen -W "gbk utf-8" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "txt csv" -- "$cur")); return ;;
        --quantity | --listen | --trust-proxy | --rate-per-minute | --rate-burst | --connections)
            return ;;
    esac

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --batch) command=generate; break ;;
            -*) ;;
            *) [[ -n ${options[${words[i]}]+set} ]] && command=${words[i]} && break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --help-all --version" -- "$cur"))
    elif [[ $command == batch && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "suspend resume recall" -- "$cur"))
    elif [[ $command == register && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "init" -- "$cur"))
    elif [[ $command == import && $cur != -* ]]; then
        _filedir
    else
        COMPREPLY=($(compgen -W "${options[$command]}" -- "$cur"))
    fi
}
complete -F _marvanel marvanel
BODY
} >"$out"
