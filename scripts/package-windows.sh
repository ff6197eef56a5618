#!/usr/bin/env bash
# Makes the portable Windows package dist/TavroLauncher-<version>-windows-x64.zip: the stripped
# tavro-launcher.exe and the licence texts of everything built into it (the libraries, the
# mingw-w64 runtime and the web client's fonts). Builds the program first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-windows.sh tavro-launcher
prefix=$(bash scripts/windows-deps.sh | tail -1)
version=$(sed -nE 's/^project\(tavro_launcher VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=TavroLauncher-$version-windows-x64

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/licenses"
x86_64-w64-mingw32-strip -o "$stage/$name/tavro-launcher.exe" build/windows/tavro-launcher.exe
cp -r "$prefix/share/licenses/." "$stage/$name/licenses/"
rm -rf "$stage/$name/licenses/googletest"  # only in the test programs
# Linked in as Debian ships them for Windows: zlib, the C++ runtime and winpthreads.
for pkg in libz-mingw-w64-dev gcc-mingw-w64-base mingw-w64-common; do
  mkdir -p "$stage/$name/licenses/$pkg"
  cp "/usr/share/doc/$pkg/copyright" "$stage/$name/licenses/$pkg/copyright"
done
cp src/web/fonts/OFL-*.txt "$stage/$name/licenses/"

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && zip -qr -9 -X "$OLDPWD/dist/$name.zip" "$name")
echo "dist/$name.zip"
