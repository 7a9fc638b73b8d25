#!/bin/sh
# The program's and the tests' C++ sources keep the project's .clang-format:
# prints the files clang-format would change and exits 1 when there is one.
#   format.sh <source root> <clang-format>
set -u
cd "$1" || exit 2
format=$2
status=0
for f in $(find app base engine settings platform ui tests bench -name '*.cpp' -o -name '*.h' | sort); do
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "$f: clang-format would change it ($format -i $f)"
        status=1
    fi
done
exit $status
