#!/usr/bin/env bash
# The README's layout promises, checked against the tree so that they stay true:
# - the README's Layout section lists every top-level folder of the tree, and every folder it
#   lists (a subfolder indented under its folder) is one; every file the README links or shows
#   is there;
# - an OS call only in platform/os/: no OS header included elsewhere. Exempt are the tests, the
#   benchmarks and the fuzz targets (which make files, devices and processes of their own to
#   check the programs against), and the window drawn by the Windows API (ui/win32/, whose every
#   line is the OS's);
# - the libraries link one way: dv, platform <- scan <- check <- settings, merge, split, texts
#   <- cli, ui, and dv, platform <- pictures <- cli, ui; the platform stands on nothing of the
#   project's, and the command line takes
#   nothing from the window (the texts both show are in texts/);
# - dv/ is pure: no file, no Qt, no OS layer;
# - the scan's step rules (scan/step.*) use no thread: a step is the same in any thread,
#   and is tested alone;
# - every source file begins with a comment that says what it owns;
# - one job per file: no source file of the programs over 600 lines (the tests, benchmarks and
#   fuzz targets aside, whose tables of cases run long);
# - a text the window shows only in ui/, or in texts/ where another front end shows it too: no
#   phrase of those text headers in the code of another folder (the tests aside, which check
#   what the window shows).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
failed=0
fail() {
  echo "check-layout: $1" >&2
  failed=1
}
sources() { git ls-files -- "$@" | grep -E '\.(cc|h|cpp)$' || true; }

# The folders of the README's Layout section: the first word of each line of its block, at two
# spaces' indent for a folder of the tree, at four more for one of the folder above it.
listed=()
parent=
while IFS= read -r line; do
  [[ $line =~ ^(\ {4}|\ {6})([^[:space:]]+/)\  ]] || continue
  if [[ ${#BASH_REMATCH[1]} -eq 4 ]]; then
    parent=${BASH_REMATCH[2]}
    listed+=("$parent")
  else
    listed+=("$parent${BASH_REMATCH[2]}")
  fi
done < <(sed -n '/^## Layout$/,/^## /p' README.md)
((${#listed[@]})) || fail "README.md: no Layout section listing the folders"
for folder in "${listed[@]}"; do
  [[ -n $(git ls-files -- "$folder") ]] || fail "README.md lists $folder, which the tree does not hold"
done
while IFS= read -r folder; do
  printf '%s\n' "${listed[@]}" | grep -qxF "$folder/" || fail "README.md's Layout does not list $folder/"
done < <(git ls-files | sed -n 's@^\([^/]*\)/.*@\1@p' | sort -u)
# Files the README links to or shows (docs pages, pictures).
while IFS= read -r file; do
  [[ -e $file ]] || fail "README.md links to $file, which is not there"
done < <(grep -oE '\]\([^)#:]+\)' README.md | sed -E 's/^\]\((.*)\)$/\1/' | sort -u)

os_headers='#include <(unistd|fcntl|io|direct|dirent|termios|signal|pwd|windows|shellapi|shlobj|winioctl|knownfolders|bcrypt|dlfcn|sys/[a-z_]+)\.h>'
while IFS= read -r file; do
  case "$file" in
    platform/os/* | tests/* | */tests/* | bench/* | fuzz/* | ui/win32/* | *drop_bench.cc) ;;
    *) grep -HnE "$os_headers" "$file" && fail "$file: an OS header outside platform/os/" ;;
  esac
done < <(sources .)

# Which folders each library's code may include from, besides its own and the C++ library.
declare -A may_include=(
  [dv]=''
  [platform]=''
  [scan]='dv|platform'
  [check]='dv|platform|scan'
  [settings]='dv|platform|scan|check'
  [merge]='dv|platform|scan|check'
  [split]='dv|platform|scan|check'
  [texts]='platform|check'
  [pictures]='dv|platform'
  [cli]='dv|platform|scan|check|settings|merge|split|texts|pictures'
  [ui]='dv|platform|scan|check|settings|merge|split|texts|pictures|cli'
)
for lib in "${!may_include[@]}"; do
  allowed="${may_include[$lib]}"
  pattern="#include \"(cli|ui|texts|pictures|settings|merge|split|check|scan|platform|dv)/"
  while IFS= read -r line; do
    folder=$(sed -E 's@.*#include "([a-z]+)/.*@\1@' <<<"${line#*:*:}")
    [[ "$folder" == "$lib" ]] && continue
    [[ -n "$allowed" && "$folder" =~ ^($allowed)$ ]] && continue
    fail "$line: $lib/ includes from $folder/"
  done < <(sources "$lib/" | xargs -r grep -HnE "$pattern" || true)
done

if sources dv/ | xargs -r grep -HnE '#include <(Q[A-Za-z]+|fstream|cstdio|stdio\.h|thread)>'; then
  fail "dv/ reads no file and uses no Qt or thread"
fi

if sources scan/step.h scan/step.cc |
  xargs -r grep -HnE '#include <(thread|mutex|condition_variable|atomic|future)>'; then
  fail "scan/step.* uses no thread"
fi

while IFS= read -r file; do
  fail "$file: no comment at its top saying what it owns"
done < <(sources . | xargs -r awk 'FNR == 1 && !/^\/\/ / { print FILENAME }')

while IFS= read -r file; do
  fail "$file: over 600 lines; split it by job"
done < <(sources . | grep -vE '^(tests|bench|fuzz)/|/tests/' | xargs -r awk 'FNR == 601 { print FILENAME }')

# The window's phrases: those past ASCII (Russian), since the English ones ("Error") are words
# any code may hold.
window_texts=(ui/form_elements.h ui/form_places.h texts/run_texts.h)
phrases=$(LC_ALL=C grep -ohP '"\K[^"]*[^\x00-\x7F][^"]*(?=")' "${window_texts[@]}" | sort -u)
if sources . | grep -vE '^(ui|texts|tests)/|/tests/' | xargs -r grep -HnF -e "$phrases"; then
  fail "a text of the window outside ui/ and texts/"
fi

exit "$failed"
