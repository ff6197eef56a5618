#!/usr/bin/env bash
# The Windows part of scripts/test.sh: cross-builds the Windows program and its tests, runs the
# Wine smoke test (the Linux build in build/ drives it), then the Windows unit tests under Wine
# in a fresh prefix under build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash scripts/build-windows.sh
echo "windows build: $((SECONDS - start)) s"

(cd build && ctest --output-on-failure --timeout 900 -L wine)

export WINEPREFIX=$PWD/build/windows/wine-prefix
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One Wine server for the whole run, instead of one started and stopped per test program.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -p
tests/windows/wine-run.sh wineboot --init >/dev/null 2>&1
status=0
if ! (cd build/windows && ctest --output-on-failure -j2); then
    # Wine's own server can crash under load ("wineserver crashed"), leaving the tests that were
    # connected to it hanging until their timeout. Tests that fail are run once more, one at a
    # time, on a fresh server: a real fault fails again and fails the run.
    echo "windows tests: running the failed ones again on a fresh Wine server"
    "$wineserver" -k || true
    "$wineserver" -w || true
    "$wineserver" -p
    # Wine's background services start with the first program on a new server and live as
    # long as it does: started here, they do not hold ctest's output pipe open after a test.
    tests/windows/wine-run.sh wineboot >/dev/null 2>&1 || true
    (cd build/windows && ctest --output-on-failure --rerun-failed) || status=$?
fi
"$wineserver" -k || true
echo "windows part: $((SECONDS - start)) s"
exit $status
