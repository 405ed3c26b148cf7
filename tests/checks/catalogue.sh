#!/usr/bin/env bash
# The message catalogues are complete and current:
#   - translations/Vellumix.pot holds exactly the strings the sources mark
#     (re-extracted into a temporary template and compared as msgid sets);
#   - every translations/*.po holds every msgid of the template, with no
#     fuzzy and no untranslated entries, and passes msgfmt --check;
#   - the build compiled each of them into <build>/<lang>/LC_MESSAGES/Vellumix.mo.
# Usage: catalogue.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
pot="$src/translations/Vellumix.pot"

for tool in xgettext msgcmp msgattrib msgfmt; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (gettext)"; exit 1; }
done
[ -f "$pot" ] || { echo "FAIL: $pot is missing (run tools/update-pot)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
# Entries of a PO stream other than the header entry.
count_entries() {
    awk 'BEGIN { RS = "" } !/(^|\n)msgid ""\nmsgstr ""\n"Project-Id-Version/ && /(^|\n)msgid / { n++ }
         END { print n + 0 }'
}
fail() {
    echo "FAIL: $*"
    failed=1
}

"$src/tools/update-pot" --extract-to "$tmp/fresh.pot" 2>"$tmp/xgettext.log" ||
    { cat "$tmp/xgettext.log"; fail "extracting the strings from the sources failed"; }
# msgcmp DEF REF fails when a msgid of REF is missing from DEF; both
# directions make the sets equal.
if [ -f "$tmp/fresh.pot" ]; then
    msgcmp --use-untranslated --no-fuzzy-matching "$pot" "$tmp/fresh.pot" 2>"$tmp/new.log" ||
        { grep -v 'warning:' "$tmp/new.log"; fail "the sources have strings the template lacks (run tools/update-pot)"; }
    msgcmp --use-untranslated --no-fuzzy-matching "$tmp/fresh.pot" "$pot" 2>"$tmp/old.log" ||
        { grep -v 'warning:' "$tmp/old.log"; fail "the template has strings the sources no longer use (run tools/update-pot)"; }
fi

shopt -s nullglob
pos=("$src"/translations/*.po)
[ ${#pos[@]} -gt 0 ] || fail "no translations/*.po"
for po in "${pos[@]}"; do
    lang=$(basename "$po" .po)
    msgfmt --check --output-file=/dev/null "$po" || fail "$po does not pass msgfmt --check"
    # Without --use-untranslated, msgcmp counts fuzzy and untranslated
    # entries as missing.
    msgcmp --no-fuzzy-matching "$po" "$pot" 2>"$tmp/$lang.log" ||
        { grep -v 'warning:' "$tmp/$lang.log"; fail "$po lacks translations of template strings"; }
    fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po" | count_entries)
    [ "$fuzzy" -eq 0 ] || fail "$po has $fuzzy fuzzy entries"
    untranslated=$(msgattrib --untranslated --no-obsolete "$po" | count_entries)
    [ "$untranslated" -eq 0 ] || fail "$po has $untranslated untranslated entries"
    # A fuzzy header hides the charset and plural rule from msgfmt.
    awk 'BEGIN { RS = "" } /(^|\n)msgid ""\nmsgstr ""\n"Project-Id-Version/ && /(^|\n)#,[^\n]*fuzzy/ { bad = 1 }
         END { exit !bad }' "$po" && fail "$po has a fuzzy header"
    [ -f "$build/$lang/LC_MESSAGES/Vellumix.mo" ] ||
        fail "$build/$lang/LC_MESSAGES/Vellumix.mo was not built"
done

[ $failed -eq 0 ] && echo "catalogues complete and current"
exit $failed
