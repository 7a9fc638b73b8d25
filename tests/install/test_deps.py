#!/usr/bin/python3
"""How scripts/deps.sh gets a missing package installed: as root with apt-get
itself, as a normal user through sudo, and where sudo is missing or refused
through su, or with a plain instruction of what to run as root.

Nothing is installed and nothing asks for a password: the script runs with a
PATH that holds only stand-ins for dpkg-query (one package missing), apt-get,
sudo and su, which write down how they were called, and the few real tools
the script needs. The normal user is nobody (or, run by a normal user, that user).

usage: test_deps.py
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEPS = os.path.join(SOURCE, "scripts", "deps.sh")
MISSING = "cmake"
INSTRUCTION = "su -c 'apt-get update && apt-get install --no-install-recommends " + MISSING + "'"

FAKES = {
    # Every package installed but the missing one.
    "dpkg-query": """
for p; do :; done
case " $NK_MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
""",
    "apt-get": 'echo "apt-get $* as $(id -u)${DEBIAN_FRONTEND:+ ($DEBIAN_FRONTEND)}" >>"$NK_LOG"',
    # Lets the user unless told to refuse; runs the command as the same user,
    # with only the variables given on its command line, as sudo does.
    "sudo": """
echo "sudo $*" >>"$NK_LOG"
if [ "$1" = -v ]; then
    [ -z "${NK_SUDO_REFUSES:-}" ] || { echo "Sorry, user may not run sudo" >&2; exit 1; }
    exit 0
fi
exec env -u DEBIAN_FRONTEND "$@"
""",
    # su root -c COMMAND: the root password taken, or refused.
    "su": """
echo "su $1 $2" >>"$NK_LOG"
[ -z "${NK_SU_REFUSES:-}" ] || { echo "su: Authentication failure" >&2; exit 1; }
exec sh -c "$3"
""",
}
REAL = ("sh", "id", "cat", "env")


def run_deps(*, user, fakes, terminal, env=None):
    """Runs deps.sh as user ("root" or "nobody") with the stand-ins named in
    fakes; returns the exit status, what it printed and the calls made."""
    with tempfile.TemporaryDirectory(prefix="nk deps ") as tmp:
        os.chmod(tmp, 0o755)
        bin_dir = os.path.join(tmp, "bin")
        os.mkdir(bin_dir)
        for name in REAL:
            os.symlink(shutil.which(name), os.path.join(bin_dir, name))
        for name in ("dpkg-query",) + tuple(fakes):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + FAKES[name].lstrip("\n"))
            os.chmod(path, 0o755)
        log = os.path.join(tmp, "calls")
        with open(log, "w"):
            pass
        os.chmod(log, 0o666)
        environment = {"PATH": bin_dir, "NK_LOG": log, "NK_MISSING": MISSING, "LC_ALL": "C"}
        environment.update(env or {})
        command = ["sh", DEPS]
        if user != "root" and AS_ROOT:
            command = ["/usr/bin/setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups"] + command
        if terminal:
            leader, follower = pty.openpty()
            stdin = follower
        else:
            stdin = subprocess.DEVNULL
        try:
            done = subprocess.run(command, env=environment, stdin=stdin, capture_output=True, text=True,
                                  timeout=60, cwd=tmp)
        finally:
            if terminal:
                os.close(leader)
                os.close(follower)
        with open(log) as f:
            calls = f.read().splitlines()
        return done.returncode, done.stdout + done.stderr, calls


# Run by root, the normal user is nobody; run by a normal user, that user.
AS_ROOT = os.geteuid() == 0
NOBODY = 65534 if AS_ROOT else os.geteuid()
INSTALL = "apt-get install -y -qq --no-install-recommends " + MISSING


class Deps(unittest.TestCase):
    def test_a_missing_package_is_installed_the_way_the_user_can(self):
        me = " as %d" % NOBODY
        through_su = ["su root -c", "apt-get update -qq" + me, INSTALL + me + " (noninteractive)"]
        # name: user, stand-ins present, a terminal, environment, whether it
        # installs (otherwise it prints the plain instruction), the calls in order.
        cases = {
            "root runs apt-get itself": (
                "root", ("apt-get", "sudo", "su"), False, {}, True,
                ["apt-get update -qq as 0", INSTALL + " as 0 (noninteractive)"]),
            "a user whom sudo lets uses sudo, not su": (
                "nobody", ("apt-get", "sudo", "su"), True, {}, True,
                ["sudo -v", "sudo apt-get update -qq", "apt-get update -qq" + me,
                 "sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends " + MISSING,
                 INSTALL + me + " (noninteractive)"]),
            "without sudo, su asks for the root password on the terminal": (
                "nobody", ("apt-get", "su"), True, {}, True, through_su),
            "sudo that refuses the user gives way to su": (
                "nobody", ("apt-get", "sudo", "su"), True, {"NK_SUDO_REFUSES": "1"}, True,
                ["sudo -v"] + through_su),
            "without sudo or su the user is told what to run as root": (
                "nobody", ("apt-get",), True, {}, False, []),
            "without sudo and without a terminal for su, the same": (
                "nobody", ("apt-get", "su"), False, {}, False, []),
            "a refused su password ends with the same": (
                "nobody", ("apt-get", "su"), True, {"NK_SU_REFUSES": "1"}, False, ["su root -c"]),
        }
        for name, (user, fakes, terminal, env, installs, expected) in cases.items():
            with self.subTest(name):
                if user == "root" and not AS_ROOT:
                    continue
                status, output, calls = run_deps(user=user, fakes=fakes, terminal=terminal, env=env)
                self.assertEqual(calls, expected)
                self.assertNotIn("not found", output)
                if installs:
                    self.assertEqual(status, 0, output)
                    self.assertNotIn(INSTRUCTION, output)
                else:
                    self.assertNotEqual(status, 0, output)
                    self.assertIn("Run this as root", output)
                    self.assertIn(INSTRUCTION, output)
                if "sudo" not in fakes:
                    self.assertIn("sudo is not installed", output)

    def test_nothing_missing_asks_nobody(self):
        status, output, calls = run_deps(user="nobody", fakes=("apt-get", "su"), terminal=True,
                                         env={"NK_MISSING": ""})
        self.assertEqual((status, output, calls), (0, "", []))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
