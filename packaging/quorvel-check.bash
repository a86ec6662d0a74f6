# bash completion for quorvel-check: its options, a folder after --log-dir, a file after an
# export's option, files otherwise.
_quorvel_check() {
  local cur prev words cword split
  # -s: "--log-dir=DIR" is completed as "--log-dir DIR".
  _init_completion -s || return

  case $prev in
    --log-dir)
      _filedir -d
      return
      ;;
    --csv | --json | --map)
      _filedir
      return
      ;;
    -h | --help | -V | --version)
      return
      ;;
  esac
  # After "--" every word is a path.
  local i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -- ]]; then
      _filedir
      return
    fi
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--include-clean --no-include-clean --detailed --no-detailed
      --duration --no-duration --log-dir --csv --json --map --no-log --quiet --help --version
      --' -- "$cur"))
    return
  fi
  _filedir
}
complete -F _quorvel_check quorvel-check
