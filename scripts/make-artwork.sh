#!/bin/sh
# Draws the program's icon and the four banners of the main window, our own
# artwork, with ImageMagick and the DejaVu fonts (both from Debian):
#   scripts/make-artwork.sh     rewrites resources/images/
# The outputs are committed; run this only to change the pictures.
set -eu
cd "$(dirname "$0")/../resources/images"

bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for f in "$bold" "$book"; do
    [ -r "$f" ] || { echo "missing font $f (apt-get install fonts-dejavu-core)" >&2; exit 1; }
done
# Same bytes on every run: no dates or tool versions in the files.
strip="-strip -define png:exclude-chunks=date,time"

# The icon: a crescent moon over a power sign on a night-blue tile. The SVG is
# the master; the 48 x 48 PNG is rendered from it.
cat > noktavel.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="2" y="2" width="44" height="44" rx="9" fill="#1c3578" stroke="#0d1f4d" stroke-width="1.5"/>
  <path d="M12.68 7.10 A9 9 0 1 0 22.40 19.24 A8 8 0 0 1 12.68 7.10 Z" fill="#ffd95a"/>
  <path d="M25.5 21.8 A10 10 0 1 0 36.5 21.8" fill="none" stroke="#7be07b" stroke-width="3.5" stroke-linecap="round"/>
  <line x1="31" y1="17" x2="31" y2="29" stroke="#7be07b" stroke-width="3.5" stroke-linecap="round"/>
</svg>
SVG
convert -background none -density 96 noktavel.svg -resize 48x48 $strip png32:noktavel.png

# Image1, PNG 168 x 60: a scoreboard-green card with a ball and "x2".
convert -size 168x60 gradient:'#1f7a3a'-'#0d3d1c' \
    -fill none -stroke '#ffffff60' -strokewidth 2 -draw "line 84,4 84,56" -draw "circle 84,30 84,44" \
    -stroke none -fill '#ffffff' -draw "circle 30,30 30,45" \
    -fill '#0d3d1c' -draw "polygon 30,22 37,27 34,35 26,35 23,27" \
    -font "$bold" -pointsize 22 -fill '#ffd95a' -annotate +100+29 'x2' \
    -font "$book" -pointsize 11 -fill '#ffffff' -annotate +96+48 'бонус' \
    $strip png32:image1.png

# Image2, PNG 1038 x 222: a desk with a laptop and a rising line; the left
# and right ends are transparent so the window's colour shows through.
convert -size 1038x222 xc:none \
    -fill '#2f6fbf' -draw "roundrectangle 20,10 1018,212 40,40" \
    -fill '#3f86da' -draw "roundrectangle 20,10 1018,110 40,40" -draw "rectangle 20,70 1018,110" \
    -fill '#e9eef7' -draw "roundrectangle 70,45 330,185 12,12" \
    -fill '#23324d' -draw "rectangle 85,58 315,170" \
    -fill '#c9d3e6' -draw "polygon 50,185 350,185 330,200 70,200" \
    -fill none -stroke '#7be07b' -strokewidth 8 -draw "polyline 100,150 150,130 195,140 245,100 295,80" \
    -stroke none -fill '#7be07b' -draw "polygon 295,66 309,84 283,88" \
    -font "$bold" -pointsize 64 -fill '#ffffff' -annotate +390+112 'Работа онлайн' \
    -font "$book" -pointsize 44 -fill '#dfe9ff' -annotate +394+175 'заказы каждый день' \
    $strip png32:image2.png

# Image3, JPEG 302 x 189: a price tag with a percent sign.
convert -size 302x189 gradient:'#ff8a3d'-'#d9412b' \
    -fill '#ffffff' -draw "polygon 40,60 110,30 190,30 190,120 110,120 40,90" \
    -fill '#d9412b' -draw "circle 62,75 62,83" \
    -font "$bold" -pointsize 54 -fill '#d9412b' -annotate +112+100 '%' \
    -font "$bold" -pointsize 30 -fill '#ffffff' -annotate +40+160 'Скидки' \
    -font "$book" -pointsize 18 -fill '#fff3e0' -annotate +178+160 'и акции' \
    $strip -quality 90 jpg:image3.jpg

# Image4, JPEG 496 x 168: an empty frame offering the space to advertisers.
convert -size 496x168 xc:'#f4f1e4' \
    -fill none -stroke '#8a8a7a' -strokewidth 4 -draw "stroke-dasharray 16 10 roundrectangle 10,10 486,158 14,14" \
    -stroke none -font "$bold" -pointsize 52 -fill '#2f6fbf' -annotate +34+86 'Ваша реклама' \
    -font "$bold" -pointsize 36 -fill '#5a5a50' -annotate +36+136 'здесь — пишите нам' \
    $strip -quality 90 jpg:image4.jpg

identify noktavel.png image1.png image2.png image3.jpg image4.jpg
