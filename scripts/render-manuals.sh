#!/usr/bin/env bash
# The manual pages (packaging/man/*.1) rendered as Markdown pages in docs/, readable on the
# project's web pages: docs/<program>.md, made by Debian's pandoc from the roff. Also holds each
# page to groff without a warning, as man shows it.
# Usage: scripts/render-manuals.sh          write the pages
#        scripts/render-manuals.sh --check  fail when a page in docs/ is not what its manual
#                                           renders to, or a manual gives groff a warning (CI)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-packages.sh pandoc groff-base
check=0
[[ ${1:-} == --check ]] && check=1
failed=0
rendered=$(mktemp)
trap 'rm -f "$rendered"' EXIT
for manual in packaging/man/*.1; do
  name=$(basename "$manual" .1)
  page=docs/$name.md
  warnings=$(groff -k -man -Tutf8 -ww -z "$manual" 2>&1)
  if [[ -n $warnings ]]; then
    echo "$warnings" >&2
    echo "render-manuals: $manual gives groff warnings" >&2
    failed=1
  fi
  {
    echo "<!-- Made by scripts/render-manuals.sh from $manual: edit that, then run the script. -->"
    echo
    pandoc -f man -t gfm --columns=100 "$manual"
  } >"$rendered"
  if ((check)); then
    if ! cmp -s "$rendered" "$page"; then
      diff -u "$page" "$rendered" >&2 || true
      echo "render-manuals: $page is not what $manual renders to: run scripts/render-manuals.sh" >&2
      failed=1
    fi
  else
    cat "$rendered" >"$page"
  fi
done
# A page in docs/ with no manual behind it is one left over.
for page in $(git ls-files 'docs/quorvel*.md'); do
  [[ -f packaging/man/$(basename "$page" .md).1 ]] && continue
  echo "render-manuals: $page has no manual page packaging/man/$(basename "$page" .md).1" >&2
  failed=1
done
exit "$failed"
