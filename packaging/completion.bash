# bash completion for quorvel, quorvel-check, quorvel-merge and quorvel-split, installed under each
# name:
# the program's options, a folder or a file after an option that takes one, one of its words
# after an option that takes a word, files otherwise and after "--".
# It uses bash-completion's helpers when they are loaded and bash's own compgen when they are
# not, so it works, and stays quiet, in a shell without bash-completion too.

# Sets `options` to those of program $1, one a line: the option, and after a colon what follows
# it - a file, a folder (dir), nothing as the program prints and exits (last), only paths
# (paths), or one of the words between "|". No fork: a Tab stays quick.
_quorvel_options() {
  case $1 in
    quorvel)
      options='
        --language:ru|en
        -h:last
        --help:last
        -V:last
        --version:last
        --:paths'
      ;;
    quorvel-check)
      options='
        --include-clean
        --no-include-clean
        --detailed
        --no-detailed
        --duration
        --no-duration
        --all-formats
        --no-all-formats
        --log-dir:dir
        --csv:file
        --json:file
        --map:file
        --frames:dir
        --frames-plain
        --no-log
        --quiet
        --log-encoding:utf-8|cp1251
        --language:ru|en
        -h:last
        --help:last
        -V:last
        --version:last
        --:paths'
      ;;
    quorvel-merge)
      options='
        -o:file
        --output:file
        --report:file
        --json:file
        --force
        --quiet
        --language:ru|en
        -h:last
        --help:last
        -V:last
        --version:last
        --:paths'
      ;;
    quorvel-split)
      options='
        -o:dir
        --output:dir
        --at:rec_start|rec_end|tc_jump|format_change|rec_start,format_change
        --to:dv|mov|mkv
        --table:file
        --checksums
        --dry-run
        --force
        --quiet
        --language:ru|en
        -h:last
        --help:last
        -V:last
        --version:last
        --:paths'
      ;;
  esac
}

# Sets `takes` to what follows option $1 in `options`: its word after the colon, empty for none.
_quorvel_takes() {
  takes=
  local entry
  for entry in $options; do
    if [[ $entry == "$1":* ]]; then
      takes=${entry#*:}
      return
    fi
  done
}

# Files, or folders with -d, whose names begin with `cur`.
_quorvel_paths() {
  if declare -F _filedir >/dev/null; then
    _filedir "$@"
    return
  fi
  local kind=-f
  [[ ${1-} == -d ]] && kind=-d
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$kind" -- "$cur")
}

_quorvel() {
  local cur prev words cword split
  if declare -F _init_completion >/dev/null; then
    # -s: "--log-dir=DIR" is completed as "--log-dir DIR".
    _init_completion -s || return
  else
    # bash alone splits "--csv=FILE" into "--csv", "=", "FILE".
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${words[cword]}
    prev=${words[cword - 1]-}
    if [[ $cur == = ]]; then
      cur=
    elif [[ $prev == = ]]; then
      prev=${words[cword - 2]-}
    fi
  fi

  local options takes i
  _quorvel_options "$1"
  for ((i = 1; i < cword; i++)); do
    _quorvel_takes "${words[i]}"
    if [[ $takes == paths ]]; then
      _quorvel_paths
      return
    fi
  done
  _quorvel_takes "$prev"
  case $takes in
    file)
      _quorvel_paths
      return
      ;;
    dir)
      _quorvel_paths -d
      return
      ;;
    last)
      return
      ;;
    *'|'*)
      mapfile -t COMPREPLY < <(compgen -W "${takes//|/ }" -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    local entry names=()
    for entry in $options; do
      names+=("${entry%%:*}")
    done
    mapfile -t COMPREPLY < <(compgen -W "${names[*]}" -- "$cur")
    return
  fi
  _quorvel_paths
}
complete -F _quorvel quorvel quorvel-check quorvel-merge quorvel-split
