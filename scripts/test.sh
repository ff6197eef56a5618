#!/usr/bin/env bash
# Installs what is missing, checks path conversions and the direction of includes between
# modules, builds, and runs every test: the unit, integration and browser tests and a short run
# of each fuzz target through ctest; then the Windows program, cross-built, under Wine (the
# smoke test, then the unit tests that need no POSIX facility as a second ctest run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/lint-paths.sh
bash scripts/setup.sh
bash scripts/check-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 600 -LE wine)
bash scripts/test-windows.sh
