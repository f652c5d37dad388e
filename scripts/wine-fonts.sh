#!/bin/sh
# Puts Wine's own TrueType fonts (Marlett, which draws the caption buttons' symbols, Tahoma and the
# others of the fonts-wine package) into a prefix's Fonts folder. Wine started as /usr/lib/wine/wine64
# does not find its data folder, so without them the caption buttons show the letters "0 2 r".
#   wine-fonts.sh <prefix>
set -u
prefix=$1
fonts=${WINE_FONTS_DIR:-/usr/share/wine/fonts}
[ -d "$fonts" ] || exit 0
mkdir -p "$prefix/drive_c/windows/Fonts" || exit 1
for f in "$fonts"/*.ttf; do
  [ -f "$f" ] && cp -p "$f" "$prefix/drive_c/windows/Fonts/"
done
exit 0
