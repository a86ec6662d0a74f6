# The sources the programs' texts come from, and xgettext's reading of them, shared by
# scripts/update-texts.sh and scripts/check-texts.sh (sourced, not run).
# Program code: every C++ source but the tests', the benchmarks' and the fuzz targets'.
text_sources() {
  git ls-files '*.cc' '*.h' '*.cpp' | grep -Ev '^(tests|bench|fuzz)/|/tests/' | LC_ALL=C sort
}
# The marked texts: Tr("..."), TrN("...", "...", n), their log's TrLog and TrNLog, Mark("...")
# (platform/text/language.h), and
# the results view's CountWords("one", "many", Mark("few"), n), TrN's entry with Russian's three
# forms.
xgettext_marked() {
  xgettext --language=C++ --from-code=UTF-8 --add-location=file --sort-by-file \
    --keyword= --keyword=Tr:1 --keyword=TrN:1,2 --keyword=TrLog:1 --keyword=TrNLog:1,2 \
    --keyword=Mark:1 --keyword=CountWords:1,2 \
    --flag=Tr:1:no-c-format --flag=TrN:1:no-c-format --flag=TrN:2:no-c-format \
    --flag=TrLog:1:no-c-format --flag=TrNLog:1:no-c-format --flag=TrNLog:2:no-c-format \
    --flag=Mark:1:no-c-format --flag=CountWords:1:no-c-format --flag=CountWords:2:no-c-format \
    --package-name=quorvel "$@"
}
