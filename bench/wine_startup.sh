#!/usr/bin/env bash
# The Windows program under Wine: start to the first answer of /api/ping (7 runs, through
# tavro_bench startup), and the sizes of the stripped .exe and of the portable zip. For
# reference only: Wine is not Windows. Figures in docs/BENCHMARKS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh tavro_bench
zip=$(bash scripts/package-windows.sh | tail -1)

work=$(mktemp -d)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$work/prefix
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$WINEPREFIX"
"$wineserver" -p  # kept running between the starts, as Windows keeps its services
tests/windows/wine-run.sh wineboot --init >/dev/null 2>&1
# tavro_bench starts a program without arguments: this one runs the .exe under Wine.
printf '#!/bin/sh\nexec %q %q\n' "$PWD/tests/windows/wine-run.sh" "$PWD/build/windows/tavro-launcher.exe" >"$work/launcher"
chmod +x "$work/launcher"

echo "== start -> /api/ping under Wine (warm Wine server)"
for i in 1 2 3 4 5 6 7; do
  build/bench/tavro_bench startup "$work/launcher" "$work/data" | grep startup_to_ping_ms
done

echo "== sizes"
unzip -p "$zip" '*/tavro-launcher.exe' | wc -c | awk '{ printf "stripped exe bytes %d\n", $1 }'
stat -c 'zip bytes %s' "$zip"
