#!/usr/bin/env bash
# The options each program's help lists - printed from the table its command line is read by -
# against its manual page (the OPTIONS entries and the SYNOPSIS) and its bash completion, both
# ways: an option one of them lacks or has in excess, or a completion that offers a file where
# the option wants a folder or a word, fails.
# Usage: tests/pages_test.sh PACKAGING_DIR PROGRAM...  (each PROGRAM the built program's path)
set -euo pipefail
packaging=$(realpath "$1")
shift

# The help is read to its end: a reader leaving early would make the program's last writes fail.
# The help's options of program $1, one "NAME KIND" a line: KIND is what follows the option -
# file, dir, words:VALUE-NAME, last (the program answers and ends) or flag. "--", which every
# program reads, is left out.
help_options() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$1" --help |
    awk 'done { next }
         /^Параметры:$/ { on = 1; next }
         on && /^$/ { done = 1; next }
         on && /^  -/ {
           label = $0; sub(/^  /, "", label); sub(/  .*/, "", label)
           n = split(label, words, /,? /); value = ""
           for (i = 1; i <= n; i++) if (words[i] !~ /^-/) value = words[i]
           kind = value == "ФАЙЛ" ? "file" : value == "ПАПКА" ? "dir" : value != "" ? "words:" value : "flag"
           for (i = 1; i <= n; i++) {
             if (words[i] !~ /^-/ || words[i] == "--") continue
             k = words[i] ~ /^(-h|--help|-V|--version)$/ ? "last" : kind
             print words[i], k
           }
         }' | sort
}

# The completion's options of program $1, in the same form; a word list is "words:A|B|...".
completion_options() {
  bash --norc --noprofile -c 'source "$1"; _quorvel_options "$2"
    for entry in $options; do
      name=${entry%%:*}; takes=${entry#"$name"}; takes=${takes#:}
      [[ $name == -- ]] && continue
      case $takes in
        "") echo "$name flag" ;;
        *"|"*) echo "$name words:$takes" ;;
        *) echo "$name $takes" ;;
      esac
    done' - "$packaging/completion.bash" "$1" | sort
}

# The option names in section $2 of manual page $1 ("OPTIONS": the entries' heads only), one
# a line, "--" left out.
manual_options() {
  awk -v section="$2" '/^\.SH / { on = $2 == section; next }
    on && (section != "OPTIONS" || previous == ".TP") { print } { previous = $0 }' "$1" |
    sed 's/\\-/-/g; s/\\f[BIRP]//g; s/[",|[]/ /g' | tr -s ' ' '\n' |
    grep -E '^--?[a-zA-Z][-a-zA-Z]*=?$' | sed 's/=$//' | sort -u
}

failures=0
fail() {
  echo "FAIL $program: $*" >&2
  failures=$((failures + 1))
}

for path in "$@"; do
  program=$(basename "$path")
  help=$(help_options "$path")
  [[ -n $help ]] || fail "no options in --help"
  names=$(cut -d' ' -f1 <<<"$help" | sort -u)
  # The completion: the same options, each completed by what it takes. The help names a word
  # list by a name of its own (ПРАВИЛА) or by the words themselves (dv|mov|mkv).
  completion=$(completion_options "$program")
  while read -r name kind; do
    offered=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$completion")
    if [[ -z $offered ]]; then
      fail "$name is not completed"
    elif [[ $kind == words:* && $offered == words:* ]]; then
      [[ ${kind#words:} != *"|"* || $kind == "$offered" ]] || fail "$name completes $offered"
    elif [[ $kind != "$offered" ]]; then
      fail "$name takes $kind, its completion $offered"
    fi
  done <<<"$help"
  extra=$(comm -13 <(echo "$names") <(cut -d' ' -f1 <<<"$completion" | sort -u))
  [[ -z $extra ]] || fail "completion offers options the program lacks: $extra"
  # The manual page: an entry for every option, none for an option the program lacks.
  manual=$packaging/man/$program.1
  entries=$(manual_options "$manual" OPTIONS)
  [[ $entries == "$names" ]] ||
    fail "manual's options differ (< help, > manual): $(diff <(echo "$names") <(echo "$entries") | grep '^[<>]' | tr '\n' ' ')"
  # Its synopsis: every option under one of its names at least, and no other.
  synopsis=$(manual_options "$manual" SYNOPSIS)
  extra=$(comm -13 <(echo "$names") <(echo "$synopsis"))
  [[ -z $extra ]] || fail "synopsis names options the program lacks: $extra"
  while read -r label; do
    found=0
    for name in $label; do grep -qxF -- "$name" <<<"$synopsis" && found=1; done
    ((found)) || fail "synopsis lacks $label"
  done < <(env -u DISPLAY -u WAYLAND_DISPLAY "$path" --help |
    awk 'done { next } /^Параметры:$/ { on = 1; next } on && /^$/ { done = 1; next }
         on && /^  -/ { l = $0; sub(/^  /, "", l); sub(/  .*/, "", l); gsub(/,/, "", l)
                        n = split(l, w, " "); s = ""
                        for (i = 1; i <= n; i++) if (w[i] ~ /^-/ && w[i] != "--") s = s " " w[i]
                        if (s != "") print s }')
done
if ((failures)); then
  echo "$failures differences between the programs' options and their pages" >&2
  exit 1
fi
