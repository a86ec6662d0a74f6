#!/usr/bin/env bash
# The programs' texts and their catalogues (run by CI): no Russian string literal in program
# code outside Tr, TrN and Mark, which would stay Russian in every language; po/quorvel.pot
# as the sources make it now; every po/<language>.po translating every text, by msgfmt's check.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/texts-common.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Every literal (-a) against the marked ones: a Russian one only in the first is unmarked.
text_sources >"$work/sources"
xgettext_marked --files-from="$work/sources" --output="$work/marked.pot"
xgettext_marked --extract-all --files-from="$work/sources" --output="$work/all.pot" 2>/dev/null
# The plural forms too, as msgids of their own (-a gives each literal its own msgid).
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=TrN:2 --keyword=TrNLog:2 --keyword=CountWords:2 \
  --files-from="$work/sources" --output="$work/plurals.pot" --force-po
msgcomm --less-than=2 --unique "$work/all.pot" "$work/marked.pot" "$work/plurals.pot" \
  --output-file="$work/unmarked.po" 2>/dev/null || true
export LC_ALL=C.UTF-8
if [[ -s "$work/unmarked.po" ]] && grep -qP '\p{Cyrillic}' "$work/unmarked.po"; then
  echo "check-texts: Russian texts outside Tr, TrN and Mark:" >&2
  msgcat --no-wrap "$work/unmarked.po" 2>/dev/null |
    awk '/^#:/ { where = $0 } /^msgid / && /[\320\321][\200-\277]/ { print where ": " $0 }' >&2
  status=1
fi

# The catalogue template as the sources make it (its creation date aside).
strip_date() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! diff -u <(strip_date po/quorvel.pot) <(strip_date "$work/marked.pot") >&2; then
  echo "check-texts: po/quorvel.pot is stale: run scripts/update-texts.sh" >&2
  status=1
fi

# Each language: compiles, and translates every text of the template, none fuzzy.
shopt -s nullglob
for po in po/*.po; do
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || status=1
  echo "$po: $stats"
  if [[ "$stats" == *untranslated* || "$stats" == *fuzzy* ]]; then
    echo "check-texts: $po lacks translations" >&2
    status=1
  fi
  missing=$(msgcmp --use-untranslated "$po" po/quorvel.pot 2>&1) || {
    echo "$missing" >&2
    echo "check-texts: $po lacks texts of po/quorvel.pot: run scripts/update-texts.sh" >&2
    status=1
  }
done
exit $status
