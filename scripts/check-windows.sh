#!/usr/bin/env bash
# Compiles the Windows platform layer with mingw-w64 (syntax only) so it cannot rot on a
# machine that never builds it. The cross compiler does not search /usr/include, so the
# header-only libraries our headers use are offered through a folder that holds only them.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/fmt "$inc/fmt"
ln -s /usr/include/nlohmann "$inc/nlohmann"

failed=0
for f in src/platform/windows/*.cpp src/platform/*.cpp src/main.cpp; do
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DFMT_HEADER_ONLY -Isrc -isystem "$inc" "$f" ||
    { echo "windows syntax check: $f failed" >&2; failed=1; }
done
# The manifest and icon resources must compile too.
x86_64-w64-mingw32-windres -I res res/tavro-launcher.rc -o "$inc/resources.o" ||
  { echo "windows syntax check: res/tavro-launcher.rc failed" >&2; failed=1; }
[ "$failed" -eq 0 ] || exit 1
echo "windows syntax check: ok"
