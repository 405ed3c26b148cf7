#!/usr/bin/env bash
# `cmake --install` of the build puts the program, its recognition module,
# its icon, the translated desktop entry and metainfo and one compiled
# catalogue for every translations/*.po at the places the desktop and the
# program look for them:
#   - installed with DESTDIR, each catalogue lies exactly in the folder the
#     program binds (the VELLUMIX_LOCALEDIR it was compiled with);
#   - configured with another prefix, the program binds that prefix's folder.
# Usage: install.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
command -v cmake >/dev/null || { echo "FAIL: cmake is not installed"; exit 1; }

app_id=$(sed -n 's/^set(VELLUMIX_APP_ID "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
[ -n "$app_id" ] || { echo "FAIL: VELLUMIX_APP_ID not found in CMakeLists.txt"; exit 1; }
# The folder a configured tree's program binds its catalogues to.
bound_localedir() {
    sed -n 's/^#define VELLUMIX_LOCALEDIR "\(.*\)"$/\1/p' "$1/generated/app/config.h" 2>/dev/null
}
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
localedir=$(bound_localedir "$build")
[ -n "$prefix" ] || { echo "FAIL: no CMAKE_INSTALL_PREFIX in $build/CMakeCache.txt"; exit 1; }
[ -n "$localedir" ] || { echo "FAIL: no VELLUMIX_LOCALEDIR in $build/generated/app/config.h"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if ! DESTDIR="$root/dest" cmake --install "$build" >"$root/install.log" 2>&1; then
    echo "FAIL: cmake --install $build failed:"
    cat "$root/install.log"
    exit 1
fi

failed=0
expect() {  # expect <test flag> <absolute installed path>
    if [ ! "$1" "$root/dest$2" ]; then
        echo "FAIL: not installed: $2"
        failed=1
    fi
}
expect -x "$prefix/bin/vellumix"
# The recognition module, where the program looks for it when installed.
module=$(sed -n 's/^#define VELLUMIX_OCR_MODULE_INSTALLED "\(.*\)"$/\1/p' "$build/generated/app/config.h")
[ -n "$module" ] || { echo "FAIL: no VELLUMIX_OCR_MODULE_INSTALLED in $build/generated/app/config.h"; exit 1; }
expect -s "$module"
expect -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
expect -s "$prefix/share/applications/$app_id.desktop"
expect -s "$prefix/share/metainfo/$app_id.metainfo.xml"
shopt -s nullglob
po_files=("$src"/translations/*.po)
for po in "${po_files[@]}"; do
    expect -s "$localedir/$(basename "$po" .po)/LC_MESSAGES/Vellumix.mo"
done
# The installed files are the build's, not stale copies.
for pair in "$build/data/$app_id.desktop:$prefix/share/applications/$app_id.desktop" \
            "$build/data/$app_id.metainfo.xml:$prefix/share/metainfo/$app_id.metainfo.xml" \
            "$src/data/$app_id.svg:$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"; do
    from=${pair%%:*} to=${pair#*:}
    [ -f "$root/dest$to" ] && ! cmp -s "$from" "$root/dest$to" &&
        { echo "FAIL: $to differs from $from"; failed=1; }
done

# A configure-only run is enough to see which folder the program would bind.
if cmake -S "$src" -B "$root/app" -DCMAKE_INSTALL_PREFIX=/app >"$root/configure.log" 2>&1; then
    other=$(bound_localedir "$root/app")
    [ "$other" = /app/share/locale ] ||
        { echo "FAIL: with prefix /app the program binds '$other', not /app/share/locale"; failed=1; }
else
    echo "FAIL: configuring with prefix /app failed:"
    cat "$root/configure.log"
    failed=1
fi

[ $failed -eq 0 ] && echo "installed: binary, recognition module, icon, desktop entry, metainfo, ${#po_files[@]} catalogue(s) in $localedir"
exit $failed
