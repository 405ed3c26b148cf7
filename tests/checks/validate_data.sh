#!/usr/bin/env bash
# The desktop data and the icon bundle are well-formed:
#   - the desktop entry and the metainfo the build made from data/*.in pass
#     desktop-file-validate and appstreamcli validate (no network), carry a
#     translation of their summary for every translations/*.po and no
#     unreplaced @SETTING@;
#   - every icon in resources/icons is one of the program's 28 symbolic icons
#     and is drawn the way GTK recolours them: root viewBox "0 0 24 24" and
#     fill "currentColor", one or two <path> elements and nothing else, no
#     strokes, no other colours; all 28 are there;
#   - the resource description lists exactly the files in resources/icons,
#     under the application's prefix, uncompressed;
#   - the application icon is a scalable SVG.
# A missing validator is a failure, not a skip.
# Usage: validate_data.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

app_id=$(sed -n 's/^set(VELLUMIX_APP_ID "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
[ -n "$app_id" ] || { echo "FAIL: VELLUMIX_APP_ID not found in CMakeLists.txt"; exit 1; }
desktop="$build/data/$app_id.desktop"
metainfo="$build/data/$app_id.metainfo.xml"
shopt -s nullglob
languages=()
for po in "$src"/translations/*.po; do
    languages+=("$(basename "$po" .po)")
done
[ ${#languages[@]} -gt 0 ] || fail "no translations/*.po"

if ! command -v desktop-file-validate >/dev/null; then
    fail "desktop-file-validate is not installed (desktop-file-utils)"
elif [ ! -f "$desktop" ]; then
    fail "$desktop is missing"
else
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    grep -qx "Icon=$app_id" "$desktop" || fail "$desktop: Icon is not $app_id"
    grep -qx "Exec=vellumix" "$desktop" || fail "$desktop: Exec is not vellumix"
    for lang in "${languages[@]}"; do
        grep -q "^Comment\[$lang\]=." "$desktop" || fail "$desktop: no Comment[$lang]"
    done
fi

if ! command -v appstreamcli >/dev/null; then
    fail "appstreamcli is not installed (appstream)"
elif [ ! -f "$metainfo" ]; then
    fail "$metainfo is missing"
else
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "$metainfo: id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "$metainfo: does not launch $app_id.desktop"
    for lang in "${languages[@]}"; do
        grep -q "<summary xml:lang=\"$lang\">" "$metainfo" || fail "$metainfo: no $lang summary"
    done
    grep -n '@[A-Z_]*@' "$metainfo" && fail "$metainfo: settings left unreplaced"
    # Each screenshot it names is one tools/screenshot made, kept in data/screenshots.
    for shot in $(sed -n 's|.*<image[^>]*>.*/screenshots/\([^<]*\)</image>.*|\1|p' "$metainfo"); do
        [ -s "$src/data/screenshots/$shot" ] || fail "$metainfo names $shot, which data/screenshots lacks"
    done
fi

if ! command -v python3 >/dev/null; then
    fail "python3 is not installed"
else
    python3 - "$src" "$app_id" <<'PY' || failed=1
import os, re, sys
import xml.etree.ElementTree as ET

src, app_id = sys.argv[1:3]
SVG = "{http://www.w3.org/2000/svg}"
ICONS = """prev next action-ocr action-copy action-save action-save-as delete zoom-out zoom-in
zoom-reset drag-handle pin taskbar-toggle menu tool-pen tool-marker tool-line tool-arrow
tool-rectangle tool-filled-rectangle tool-text tool-trim tool-mosaic tool-blur undo redo
tool-rotate action-settings""".split()
expected = {"vx-%s-symbolic.svg" % n for n in ICONS}
icon_dir = os.path.join(src, "resources", "icons")
failed = False

def fail(msg):
    global failed
    failed = True
    print("FAIL: " + msg)

present = {f for f in os.listdir(icon_dir) if not f.startswith(".")} if os.path.isdir(icon_dir) else set()
for name in sorted(expected - present):
    fail("icon missing: resources/icons/" + name)
for name in sorted(present - expected):
    fail("not one of the program's icons: resources/icons/" + name)

COLOUR = re.compile(r"#[0-9a-fA-F]{3,8}\b|\brgba?\(|\bhsla?\(")
for name in sorted(present):
    path = os.path.join(icon_dir, name)
    where = "resources/icons/" + name
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        fail("%s: not well-formed XML: %s" % (where, e))
        continue
    if root.tag != SVG + "svg":
        fail("%s: root element is %s, not svg" % (where, root.tag))
    if root.get("viewBox") != "0 0 24 24":
        fail('%s: root viewBox is %r, not "0 0 24 24"' % (where, root.get("viewBox")))
    if root.get("fill") != "currentColor":
        fail('%s: root fill is %r, not "currentColor"' % (where, root.get("fill")))
    extra = set(root.attrib) - {"viewBox", "fill", "width", "height", "version"}
    if extra:
        fail("%s: unexpected root attributes %s" % (where, sorted(extra)))
    children = list(root)
    if not 1 <= len(children) <= 2:
        fail("%s: %d drawing elements, not one or two paths" % (where, len(children)))
    for child in children:
        if child.tag != SVG + "path":
            fail("%s: element %s besides the paths" % (where, child.tag))
            continue
        if len(child):
            fail("%s: a path has child elements" % where)
        if not (child.get("d") or "").strip():
            fail("%s: a path without outline data" % where)
        extra = set(child.attrib) - {"d", "fill-rule"}
        if extra:
            fail("%s: path attributes %s (strokes, styles and colours are not allowed)" % (where, sorted(extra)))
        if child.get("fill-rule", "evenodd") not in ("evenodd", "nonzero"):
            fail("%s: fill-rule %r" % (where, child.get("fill-rule")))
    text = open(path, encoding="utf-8").read()
    if "stroke" in text:
        fail("%s: mentions a stroke" % where)
    if COLOUR.search(text):
        fail("%s: names a colour other than currentColor" % where)

prefix = "/" + app_id.replace(".", "/")
xml = os.path.join(src, "resources", "vellumix.gresource.xml")
try:
    res = ET.parse(xml).getroot()
except (ET.ParseError, OSError) as e:
    fail("resources/vellumix.gresource.xml: %s" % e)
else:
    groups = res.findall("gresource")
    if len(groups) != 1 or groups[0].get("prefix") != prefix:
        fail("resources/vellumix.gresource.xml: want one gresource with prefix " + prefix)
    listed = []
    for g in groups:
        for f in g.findall("file"):
            listed.append(f.text or "")
            if f.get("compressed", "false") != "false":
                fail("resources/vellumix.gresource.xml: %s is compressed" % f.text)
            if f.get("alias"):
                fail("resources/vellumix.gresource.xml: %s has an alias" % f.text)
    if len(listed) != len(set(listed)):
        fail("resources/vellumix.gresource.xml lists a file twice")
    want = {"icons/" + n for n in present}
    for f in sorted(want - set(listed)):
        fail("resources/vellumix.gresource.xml does not list " + f)
    for f in sorted(set(listed) - want):
        fail("resources/vellumix.gresource.xml lists %s, which is not in resources/icons" % f)

app_icon = os.path.join(src, "data", app_id + ".svg")
try:
    root = ET.parse(app_icon).getroot()
    if root.tag != SVG + "svg" or not root.get("viewBox"):
        fail("data/%s.svg: not a scalable SVG (svg root with a viewBox)" % app_id)
except (ET.ParseError, OSError) as e:
    fail("data/%s.svg: %s" % (app_id, e))

sys.exit(1 if failed else 0)
PY
fi

[ $failed -eq 0 ] && echo "desktop data and icons are valid"
exit $failed
