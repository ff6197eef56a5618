#!/usr/bin/env bash
# Installs what is missing, checks path conversions and the direction of includes between
# modules, builds, and runs every test: the Windows syntax check, then the unit, integration
# and browser tests and a short run of each fuzz target through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/lint-paths.sh
bash scripts/setup.sh
bash scripts/check-deps.sh
bash scripts/build.sh
bash scripts/check-windows.sh
cd build
ctest --output-on-failure -j2 --timeout 600
