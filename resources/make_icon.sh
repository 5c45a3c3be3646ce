#!/usr/bin/env bash
# Draws Kelbrin's icon with ImageMagick: a calendar page in the window's frame colours with a
# check mark on it. Writes icon.png (256 px, the window's main icon), icon-48.png, icon-32.png,
# icon-16.png beside this script, and icon.ico holding all four sizes.
# Each size is drawn on its own pixel grid, not scaled down from the large one, so that it stays
# sharp; 16 px is drawn pixel by pixel.
set -euo pipefail
cd "$(dirname "$0")"

GREEN='#2F5D3A'
THISTLE='#D8BFD8'
MAUVE='#B09EB9'

# The drawing at `size` pixels: coordinates are given on a 256 grid and rounded to pixels;
# line widths are in pixels, chosen per size so that every stroke stays at least 1 px.
# Arguments: size, page outline width, check mark width, whether to draw the rings (0/1).
draw() {
    local size=$1 outline=$2 check=$3 rings=$4
    awk -v s="$size" -v o="$outline" -v c="$check" -v r="$rings" \
        -v green="$GREEN" -v thistle="$THISTLE" -v mauve="$MAUVE" '
    function p(v) { return sprintf("%.1f", v * s / 256) }
    BEGIN {
        # The page with its outline, and the header band squared off at the bottom; the outline
        # stays inside the picture.
        l = p(16) + o / 2; t = p(36) + o / 2; rt = p(240) - o / 2; b = p(244) - o / 2
        printf "stroke %s stroke-width %s fill %s roundrectangle %s,%s %s,%s %s,%s ", green, o,
            thistle, l, t, rt, b, p(28), p(28)
        printf "fill %s roundrectangle %s,%s %s,%s %s,%s ", green, l, t, rt, p(108), p(28), p(28)
        printf "rectangle %s,%s %s,%s ", l, p(80), rt, p(108)
        # The binder rings above the header.
        if (r) {
            printf "fill %s stroke %s stroke-width %s ", mauve, green, o / 2
            printf "roundrectangle %s,%s %s,%s %s,%s ", p(60), p(12), p(88), p(64), p(10), p(10)
            printf "roundrectangle %s,%s %s,%s %s,%s ", p(168), p(12), p(196), p(64), p(10), p(10)
        }
        # The check mark on the page.
        printf "fill none stroke %s stroke-width %s stroke-linecap round stroke-linejoin round ",
            green, c
        printf "polyline %s,%s %s,%s %s,%s", p(66), p(168), p(110), p(208), p(194), p(128)
    }'
}

render() {
    local size=$1 out=$2
    shift 2
    convert -size "${size}x${size}" xc:none -draw "$(draw "$size" "$@")" \
        -define png:exclude-chunks=date,time -strip "PNG32:$out"
}

render 256 icon.png 10 30 1
render 48 icon-48.png 2 6 1
render 32 icon-32.png 2 4 1
# G green, T thistle, M mauve, . transparent.
convert xpm:- -define png:exclude-chunks=date,time -strip PNG32:icon-16.png <<XPM
/* XPM */
static char *icon[] = {
"16 16 4 1", ". c None", "G c $GREEN", "T c $THISTLE", "M c $MAUVE",
"................",
"....M......M....",
"..GGMGGGGGGMGG..",
".GGGMGGGGGGMGGG.",
".GGGGGGGGGGGGGG.",
".GTTTTTTTTTTTTG.",
".GTTTTTTTTTGGTG.",
".GTTTTTTTTGGTTG.",
".GTTTTTTTGGTTTG.",
".GTGGTTTGGTTTTG.",
".GTTGGTGGTTTTTG.",
".GTTTGGGTTTTTTG.",
".GTTTTGTTTTTTTG.",
".GTTTTTTTTTTTTG.",
"..GGGGGGGGGGGG..",
"................"};
XPM
convert icon-16.png icon-32.png icon-48.png icon.png icon.ico
