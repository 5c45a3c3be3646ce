#!/usr/bin/env bash
# The guide's body text is set in a proportional font: the first family of its font list that
# this machine has must not be monospaced (fontconfig's spacing 100 "mono" or 90 "dual", as
# IPAGothic is), and the list ends in a generic family for machines that have none of them.
set -euo pipefail
guide="$KELBRIN_SOURCE_DIR/resources/guide/index.html"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

list=$(grep -o 'body *{ *font-family: *[^;]*' "$guide" | sed 's/.*font-family: *//')
[ -n "$list" ] || fail "the guide's body has no font-family"
IFS=, read -ra families <<<"$list"
families=("${families[@]# }")
families=("${families[@]//\"/}")
last=${families[${#families[@]} - 1]}
[[ $last =~ ^(sans-serif|serif|system-ui)$ ]] || fail "no generic family at the end: $list"

for family in "${families[@]}"; do
    spacing=$(fc-list -f '%{spacing}\n' ":family=$family" | sort -u)
    [ -n "$(fc-list ":family=$family")" ] || continue
    [[ $spacing =~ (^|$'\n')(90|100)($|$'\n') ]] && fail "the guide's body font $family is monospaced"
    echo "the guide's body text is set in $family, a proportional font"
    exit 0
done
fail "none of the guide's fonts is installed ($list): the package's font dependency is missing"
