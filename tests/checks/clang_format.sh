#!/usr/bin/env bash
# Every C++ source of the repository is formatted as clang-format formats it
# with the repository's .clang-format. Build folders are not looked at.
# Usage: clang_format.sh <source dir> <build dir>
set -u
src=${1:?source dir}

command -v clang-format >/dev/null || { echo "FAIL: clang-format is not installed"; exit 1; }
[ -f "$src/.clang-format" ] || { echo "FAIL: $src/.clang-format is missing"; exit 1; }
cd "$src" || exit 1

failed=()
while IFS= read -r -d '' file; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        failed+=("$file")
    fi
done < <(find . \( -name '.git' -o -name 'build*' -o -name 'node_modules' \) -prune -o \
              -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0 |
         LC_ALL=C sort -z)

if [ ${#failed[@]} -gt 0 ]; then
    for file in "${failed[@]}"; do
        echo "FAIL: $file differs from clang-format's output:"
        clang-format --style=file "$file" | diff -u "$file" - | head -n 20
    done
    echo "${#failed[@]} file(s) need clang-format -i"
    exit 1
fi
echo "all C++ sources formatted"
