#!/bin/sh
# scripts/build-windows.sh --apt-source: the Qt source's archive comes from the
# machine's own apt sources (deb822 and one-line forms), never from an address
# of the project's. Each case is a fixture apt configuration in a folder of
# its own, which APT_CONFIG points apt-config at.
# Usage: test_apt_source.sh <source tree>
set -u
tree=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# case <name>: a fresh folder $etc with sources.list and sources.list.d.
case_dir() {
    name=$1
    etc=$tmp/$name/etc
    mkdir -p "$etc/sources.list.d"
    cat >"$tmp/$name/apt.conf" <<EOF
Dir::Etc::sourcelist "$etc/sources.list";
Dir::Etc::sourceparts "$etc/sources.list.d";
EOF
}

# run <name>: the entry on $out, the message on $err, the status in $rc.
run() {
    out=$tmp/$1/out.sources
    err=$tmp/$1/err
    APT_CONFIG=$tmp/$1/apt.conf sh "$tree/scripts/build-windows.sh" --apt-source >"$out" 2>"$err"
    rc=$?
}

fail() {
    echo "FAIL $name: $*"
    echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"
    failures=$((failures + 1))
}

expect_entry() {
    want=$1
    [ "$rc" -eq 0 ] || { fail "exit status $rc"; return; }
    printf '%s' "$want" | cmp -s - "$out" || { fail "wrong entry, wanted:"; printf '%s' "$want"; }
}

# The deb822 form with Types: deb only, as on a fresh Debian 12: the stanza for
# bookworm main, not the security one before it nor a disabled one, turned
# into deb-src with its key. Files apt ignores (other endings) count for
# nothing, even if they come first.
case_dir deb822
cat >"$etc/sources.list.d/aaa.sources.disabled" <<'EOF'
Types: deb-src
URIs: http://ignored.example/debian
Suites: bookworm
Components: main
EOF
cat >"$etc/sources.list.d/debian.sources" <<'EOF'
# Local mirror
Types: deb
URIs: http://security-mirror.example/debian-security
Suites: bookworm-security
Components: main

Types: deb deb-src
Enabled: no
URIs: http://disabled.example/debian
Suites: bookworm
Components: main

types: deb
URIs: http://local-mirror.example/debian  http://second.example/debian
Suites: bookworm bookworm-updates
# the free parts only
Components: main contrib
Architectures: amd64
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
run deb822
expect_entry 'Types: deb-src
URIs: http://local-mirror.example/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
'

# The one-line form in sources.list: options in brackets (apt's own, minus the
# architecture), a trailing comment, and a line for another suite first.
case_dir oneline
cat >"$etc/sources.list" <<'EOF'
# deb http://commented.example/debian bookworm main
deb http://other.example/debian bullseye main
deb http://contrib-only.example/debian bookworm contrib
deb [ arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg trusted=yes ] http://local-mirror.example/debian bookworm main non-free-firmware # the office mirror
EOF
run oneline
expect_entry 'Types: deb-src
URIs: http://local-mirror.example/debian
Suites: bookworm
Components: main
signed-by: /etc/apt/keyrings/mirror.gpg
trusted: yes
'

# A deb-src entry, here in a *.list file, wins over a deb one met before it.
case_dir debsrc
cat >"$etc/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://binaries.example/debian
Suites: bookworm
Components: main
EOF
cat >"$etc/sources.list.d/sources.list" <<'EOF'
deb-src http://sources.example/debian bookworm main
EOF
run debsrc
expect_entry 'Types: deb-src
URIs: http://sources.example/debian
Suites: bookworm
Components: main
'

# A key written into the stanza itself goes along line by line.
case_dir inlinekey
cat >"$etc/sources.list.d/mirror.sources" <<'EOF'
Types: deb
URIs: http://local-mirror.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
 -----END PGP PUBLIC KEY BLOCK-----
EOF
run inlinekey
expect_entry 'Types: deb-src
URIs: http://local-mirror.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
 -----END PGP PUBLIC KEY BLOCK-----
'

# No entry serves bookworm main: a clear message saying what to add, nothing
# on standard output, and a failure.
case_dir none
cat >"$etc/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://local-mirror.example/debian
Suites: bookworm-updates
Components: main
EOF
echo 'deb http://local-mirror.example/debian bookworm contrib' >"$etc/sources.list"
run none
if [ "$rc" -eq 0 ] || [ -s "$out" ]; then
    fail "an entry was made up (status $rc)"
elif ! grep -q 'bookworm main' "$err" || ! grep -q '^Types: deb$' "$err" || ! grep -q '^Suites: bookworm$' "$err" \
    || ! grep -q "$etc/sources.list.d/debian.sources" "$err"; then
    fail "the message does not say what to add"
fi

# No sources at all (an empty sources.list.d, no sources.list).
case_dir empty
run empty
[ "$rc" -ne 0 ] && grep -q 'bookworm main' "$err" || fail "no failure or message without any sources"

# apt itself reads what the deb822 case wrote as a deb822 sources file and
# asks that mirror for bookworm's source index (printed, not fetched).
name=apt
out=$tmp/deb822/out.sources err=$tmp/apt.err
mkdir -p "$tmp/lists/partial"
uris=$(apt-get -o Dir::Etc::sourcelist="$out" -o Dir::Etc::sourceparts=/dev/null \
    -o Dir::State::Lists="$tmp/lists" --print-uris update 2>"$err")
echo "$uris" | grep -q "^'http://local-mirror.example/debian/dists/bookworm/" \
    || fail "apt does not use the entry: $uris"

[ "$failures" -eq 0 ] || exit 1
echo "all apt source cases pass"
