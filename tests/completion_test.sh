#!/usr/bin/env bash
# The bash completion of quorvel, quorvel-check, quorvel-merge and quorvel-split, in a clean shell
# twice: with bash-completion loaded and with bash alone. Each case is a command line as typed up to the
# cursor and the words a Tab offers; either way the same words, and nothing on stderr.
# Usage: tests/completion_test.sh packaging/completion.bash
set -euo pipefail
completion=$(realpath "$1")
bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -f $bash_completion ]]; then
  echo "$bash_completion is missing: install bash-completion (scripts/setup.sh)" >&2
  exit 1
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir dir1
touch data.dv 'b c.csv' ./--cut.dv

# Offers in a fresh shell ($1: with or without bash-completion) what a Tab at the end of line
# $2 offers, sorted, one a line.
offers() {
  env -i HOME="$tree" PATH=/usr/bin:/bin bash --norc --noprofile -c '
    set -f
    [[ $1 == with ]] && source "$2"
    source "$3"
    line=$4
    # The words as bash gives them to a completion: split at blanks, "=" a word of its own.
    COMP_WORDS=()
    for word in $line; do
      while [[ $word == *=* ]]; do
        COMP_WORDS+=("${word%%=*}" "=")
        word=${word#*=}
      done
      [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    command=${COMP_WORDS[0]}
    spec=$(complete -p "$command")
    function=${spec#*-F }
    function=${function%% *}
    "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' \
    - "$1" "$bash_completion" "$completion" "$2"
}

failures=0
# The line as typed, a tab, the words offered with "|" between them.
while IFS=$'\t' read -r line expected; do
  [[ -z $line || $line == '#'* ]] && continue
  for mode in with without; do
    got=$(offers "$mode" "$line" 2>"$tree/stderr" | paste -sd '|')
    if [[ $got != "$expected" || -s $tree/stderr ]]; then
      echo "FAIL ($mode bash-completion) '$line': got '$got', want '$expected'" >&2
      cat "$tree/stderr" >&2
      failures=$((failures + 1))
    fi
  done
done <<'CASES'
# An option by its start; the same start after another option.
quorvel-check --c	--csv
quorvel-check --quiet --no-l	--no-log
# Every option of the merge, its short ones too.
quorvel-merge -	--|--force|--help|--json|--language|--output|--quiet|--report|--version|-V|-h|-o
# The checker's options are not the merge's.
quorvel-merge --d	
# A folder, not a file, after --log-dir, also as --log-dir=.
quorvel-check --log-dir d	dir1
quorvel-check --log-dir=d	dir1
# A file (or a folder to go into) after an option that writes one, also as --csv=.
quorvel-check --csv d	data.dv|dir1
quorvel-check --map=d	data.dv|dir1
quorvel-merge -o d	data.dv|dir1
quorvel-merge --report=d	data.dv|dir1
# A flag takes no value: files follow it.
quorvel-merge --force d	data.dv|dir1
# A name with a blank is one word.
quorvel-check b	b c.csv
# After "--" a word that looks like an option is a path.
quorvel-check -- --c	--cut.dv
quorvel-merge -o x.dv -- --c	--cut.dv
# Nothing follows --help or --version.
quorvel-check --help 	
quorvel-merge -V 	
# The split's words after --to and --at, a folder after -o.
quorvel-split --to m	mkv|mov
quorvel-split --at rec_	rec_end|rec_start|rec_start,format_change
quorvel-split -o d	dir1
quorvel-split --dr	--dry-run
# The window's own options, and files after them as before them.
quorvel -	--|--help|--language|--version|-V|-h
quorvel --v	--version
quorvel -- -	--cut.dv
quorvel d	data.dv|dir1
quorvel --version 	
CASES
if ((failures)); then
  echo "$failures completion cases failed" >&2
  exit 1
fi
