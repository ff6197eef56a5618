#!/usr/bin/env bash
# Cross-builds the Windows program (tavro-launcher.exe), the unit tests that run under Wine
# and the stand-in game of the Wine smoke test into build/windows, with Debian's mingw-w64
# and the static libraries of scripts/windows-deps.sh.
#
#   scripts/build-windows.sh [ninja targets...]
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(bash scripts/windows-deps.sh | tail -1)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Release without debug information: the program ships stripped, and debug sections would
# only make the link and the test binary slower.
cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DTAVRO_WIN_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DTAVRO_BUILD_BENCH=OFF \
  "${launcher[@]}" >/dev/null
flock /tmp/tavro-build.lock nice ninja -C build/windows "$@"
