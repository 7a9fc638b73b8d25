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

# Each banner is drawn twice from the same coordinates: at its own size and
# at twice that (Qt's "@2x"), so that a screen of two device pixels per pixel
# draws from a picture at least as large as the box. Every banner is a PNG
# in the form Qt shows it without converting on its pool of threads: a
# 24-bit RGB one for an opaque picture, 32-bit RGBA where parts are clear.
# $1 = 1 or 2; $2 = the file name's tail ("" or "@2x").
banners() {
    s=$1
    at="$2"

    # Image1, 168 x 60: a scoreboard-green card with a ball and "x2".
    convert -size $((168 * s))x$((60 * s)) gradient:'#1f7a3a'-'#0d3d1c' \
        -fill none -stroke '#ffffff60' -strokewidth $((2 * s)) \
        -draw "scale $s,$s line 84,4 84,56" -draw "scale $s,$s circle 84,30 84,44" \
        -stroke none -fill '#ffffff' -draw "scale $s,$s circle 30,30 30,45" \
        -fill '#0d3d1c' -draw "scale $s,$s polygon 30,22 37,27 34,35 26,35 23,27" \
        -font "$bold" -pointsize $((22 * s)) -fill '#ffd95a' -annotate +$((100 * s))+$((29 * s)) 'x2' \
        -font "$book" -pointsize $((11 * s)) -fill '#ffffff' -annotate +$((96 * s))+$((48 * s)) 'бонус' \
        $strip png24:image1$at.png

    # Image2, 1038 x 222: a desk with a laptop and a rising line; the left
    # and right ends are transparent so the window's colour shows through.
    convert -size $((1038 * s))x$((222 * s)) xc:none \
        -fill '#2f6fbf' -draw "scale $s,$s roundrectangle 20,10 1018,212 40,40" \
        -fill '#3f86da' -draw "scale $s,$s roundrectangle 20,10 1018,110 40,40" -draw "scale $s,$s rectangle 20,70 1018,110" \
        -fill '#e9eef7' -draw "scale $s,$s roundrectangle 70,45 330,185 12,12" \
        -fill '#23324d' -draw "scale $s,$s rectangle 85,58 315,170" \
        -fill '#c9d3e6' -draw "scale $s,$s polygon 50,185 350,185 330,200 70,200" \
        -fill none -stroke '#7be07b' -strokewidth $((8 * s)) -draw "scale $s,$s polyline 100,150 150,130 195,140 245,100 295,80" \
        -stroke none -fill '#7be07b' -draw "scale $s,$s polygon 295,66 309,84 283,88" \
        -font "$bold" -pointsize $((64 * s)) -fill '#ffffff' -annotate +$((390 * s))+$((112 * s)) 'Работа онлайн' \
        -font "$book" -pointsize $((44 * s)) -fill '#dfe9ff' -annotate +$((394 * s))+$((175 * s)) 'заказы каждый день' \
        $strip png32:image2$at.png

    # Image3, 302 x 189: a price tag with a percent sign.
    convert -size $((302 * s))x$((189 * s)) gradient:'#ff8a3d'-'#d9412b' \
        -fill '#ffffff' -draw "scale $s,$s polygon 40,60 110,30 190,30 190,120 110,120 40,90" \
        -fill '#d9412b' -draw "scale $s,$s circle 62,75 62,83" \
        -font "$bold" -pointsize $((54 * s)) -fill '#d9412b' -annotate +$((112 * s))+$((100 * s)) '%' \
        -font "$bold" -pointsize $((30 * s)) -fill '#ffffff' -annotate +$((40 * s))+$((160 * s)) 'Скидки' \
        -font "$book" -pointsize $((18 * s)) -fill '#fff3e0' -annotate +$((178 * s))+$((160 * s)) 'и акции' \
        $strip png24:image3$at.png

    # Image4, 496 x 168: an empty frame offering the space to advertisers.
    convert -size $((496 * s))x$((168 * s)) xc:'#f4f1e4' \
        -fill none -stroke '#8a8a7a' -strokewidth $((4 * s)) \
        -draw "scale $s,$s stroke-dasharray 16 10 roundrectangle 10,10 486,158 14,14" \
        -stroke none -font "$bold" -pointsize $((52 * s)) -fill '#2f6fbf' -annotate +$((34 * s))+$((86 * s)) 'Ваша реклама' \
        -font "$bold" -pointsize $((36 * s)) -fill '#5a5a50' -annotate +$((36 * s))+$((136 * s)) 'здесь — пишите нам' \
        $strip png24:image4$at.png
}
banners 1 ""
banners 2 "@2x"
rm -f image3.jpg image4.jpg

identify noktavel.png image1.png image1@2x.png image2.png image2@2x.png image3.png image3@2x.png image4.png image4@2x.png
