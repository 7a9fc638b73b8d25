#!/bin/sh
# The floors hold: a folder includes only from its own floor or below, and
# the windows reach the outside only through a concern's interface.
#   base/ engine/ settings/  never include platform/, ui/ or app/
#   platform/                never includes ui/ or app/
#   ui/                      never includes an adapter's own header: one that
#                            says in its first line who may include it
# Prints every include that breaks a rule; exits 1 when there is one.
#
#   floors.sh <source root>
set -u
cd "$1" || exit 2
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"'

up=$(grep -rn -E "$include(platform|ui|app)/" base engine settings
    grep -rn -E "$include(ui|app)/" platform)

# An adapter header names its users in its first line: "// Only for ...".
adapter=$(for h in $(find platform -name '*.h' | sort); do
    head -n 1 "$h" | grep -q '^// Only for' && grep -rn -F "#include \"$h\"" ui
done)

[ -z "$up$adapter" ] && exit 0
[ -n "$up" ] && printf '%s\n' "$up" | sed 's/$/: includes a floor above its own/'
[ -n "$adapter" ] && printf '%s\n' "$adapter" | sed "s/\$/: an adapter's own header; include its concern's interface/"
exit 1
