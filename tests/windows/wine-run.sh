#!/usr/bin/env bash
# Runs a Windows program under Wine the way the tests want it: in the prefix named by
# WINEPREFIX (each test run makes a fresh one under build/), headless, quiet, and as a Windows
# user whose name holds Cyrillic letters and a space, as many of our users' names do.
#
#   WINEPREFIX=... tests/windows/wine-run.sh program.exe [arguments...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of this test run}"
export WINEPREFIX WINEDEBUG=-all USER="${TAVRO_WINE_USER:-Тест Пользователь}"
unset DISPLAY WAYLAND_DISPLAY
exec "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@"
