#!/bin/sh
# Makes the reminder's default signal, resources/ba.mp3: a soft three-note
# chime (C6, E6, G6, each a bell-like tone that dies away), about 2 s long.
# Needs sox and lame (Debian: sox, lame). Both are deterministic, so running it
# again gives the same file for the same tool versions.
#   scripts/make-signal.sh [output.mp3]
set -eu
cd "$(dirname "$0")/.."
out=${1:-resources/ba.mp3}
rate=44100
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One bell tone: the fundamental with a quieter inharmonic partial (about
# 2.76 times higher, as in a small bell), a quick attack and a long decay.
tone() { # name frequency delay
    partial=$(awk "BEGIN { printf \"%.2f\", $2 * 2.76 }")
    sox -R -n -r $rate -c 1 -b 16 "$tmp/$1-f.wav" synth 1.8 sine "$2" fade t 0.005 1.8 1.75
    sox -R -n -r $rate -c 1 -b 16 "$tmp/$1-p.wav" synth 0.6 sine "$partial" fade t 0.003 0.6 0.58
    sox -R -m -v 0.8 "$tmp/$1-f.wav" -v 0.2 "$tmp/$1-p.wav" "$tmp/$1.wav" pad "$3" 0
}
tone c 1046.50 0.00
tone e 1318.51 0.18
tone g 1567.98 0.36

# Mix, soften the top, add a little room, trim to about 2 s with a gentle
# tail, and leave headroom.
sox -R -V1 -m "$tmp/c.wav" "$tmp/e.wav" "$tmp/g.wav" "$tmp/mix.wav" \
    highpass 150 lowpass 6000 reverb 30 50 60 trim 0 2.0 fade t 0 2.0 0.4 norm -3

lame --quiet --noreplaygain -m m -b 96 --resample 44.1 "$tmp/mix.wav" "$out"
echo "wrote $out ($(wc -c <"$out") bytes)"
