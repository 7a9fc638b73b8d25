#!/bin/sh
# Makes the Windows icon (one 48 x 48 image, 32 bits per pixel) from the
# program's 48-pixel PNG. Needs ImageMagick.
set -eu
cd "$(dirname "$0")/.."
convert resources/images/noktavel.png -define icon:auto-resize=48 resources/windows/noktavel.ico
