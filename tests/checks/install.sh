#!/usr/bin/env bash
# `cmake --install` of the build puts the program, its icon, desktop entry,
# metainfo and one compiled catalogue for every translations/*.po under the
# prefix, at the places the desktop and the program look for them.
# Usage: install.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
command -v cmake >/dev/null || { echo "FAIL: cmake is not installed"; exit 1; }

app_id=$(sed -n 's/^set(VELLUMIX_APP_ID "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
[ -n "$app_id" ] || { echo "FAIL: VELLUMIX_APP_ID not found in CMakeLists.txt"; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    echo "FAIL: cmake --install $build failed:"
    cat "$prefix.log"
    rm -f "$prefix.log"
    exit 1
fi
rm -f "$prefix.log"

failed=0
expect() {  # expect <test flag> <path below the prefix>
    if [ ! "$1" "$prefix/$2" ]; then
        echo "FAIL: not installed: $2"
        failed=1
    fi
}
expect -x bin/vellumix
expect -s "share/icons/hicolor/scalable/apps/$app_id.svg"
expect -s "share/applications/$app_id.desktop"
expect -s "share/metainfo/$app_id.metainfo.xml"
shopt -s nullglob
po_files=("$src"/translations/*.po)
for po in "${po_files[@]}"; do
    lang=$(basename "$po" .po)
    expect -s "share/locale/$lang/LC_MESSAGES/Vellumix.mo"
done
# The program binds its catalogues to the folder the default prefix fills.
bound=$(sed -n 's/^set(VELLUMIX_LOCALEDIR "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
if [ "$bound" != /usr/local/share/locale ]; then
    echo "FAIL: the program binds its catalogues to '$bound', not /usr/local/share/locale"
    failed=1
fi
# The installed files are the repository's, not stale copies.
for pair in "data/$app_id.desktop:share/applications/$app_id.desktop" \
            "data/$app_id.metainfo.xml:share/metainfo/$app_id.metainfo.xml" \
            "data/$app_id.svg:share/icons/hicolor/scalable/apps/$app_id.svg"; do
    from=${pair%%:*} to=${pair#*:}
    [ -f "$prefix/$to" ] && ! cmp -s "$src/$from" "$prefix/$to" &&
        { echo "FAIL: $to differs from $from"; failed=1; }
done

[ $failed -eq 0 ] && echo "installed: binary, icon, desktop entry, metainfo, ${#po_files[@]} catalogue(s)"
exit $failed
