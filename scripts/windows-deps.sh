#!/usr/bin/env bash
# Builds the libraries the Windows program links that Debian ships only for Linux, from
# Debian's own source packages, as static libraries for x86_64 mingw-w64 (posix threads), and
# the header-only ones from theirs. They go into a cache outside the clone and are rebuilt only
# when missing or when their source version or their recipe below changes. zlib comes from
# Debian's libz-mingw-w64-dev. Every library's licence is kept in share/licenses/ for the package.
#
#   scripts/windows-deps.sh        prints the prefix holding include/, lib/ and lib/pkgconfig/
#
# TAVRO_WIN_CACHE overrides the cache folder (default: ~/.cache/tavro-win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRO_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavro-win}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache/src" "$cache/stamps" "$prefix"

# One deps build at a time per cache (engineers and CI may share one).
exec 9>"$cache/lock"
flock 9

# Compiles wait for the machine-wide build lock, taken once for all libraries that need
# building and held to the end, and yield to interactive work.
locked=0
heavy() {
  if [ "$locked" = 0 ]; then
    exec 8>/tmp/tavro-build.lock
    flock 8
    locked=1
  fi
  nice "$@"
}

jobs=$(nproc)

# cmake configure + build + install of the unpacked source in $src, static, no tests or tools.
cmake_lib() {
  local build=$src/_build
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja --toolchain "$toolchain" -DTAVRO_WIN_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev "$@" >"$src/_configure.log" 2>&1 ||
    { cat "$src/_configure.log" >&2; return 1; }
  heavy cmake --build "$build" -j "$jobs" >"$src/_build.log" || { tail -50 "$src/_build.log" >&2; return 1; }
  cmake --install "$build" >/dev/null
}

# Recipes: one function per library, named after its Debian source package.

build_fmtlib() { cmake_lib -DFMT_DOC=OFF -DFMT_TEST=OFF; }

# Debian's source leaves out the generated tables; they are made the way its package build
# makes them (from unicode-data).
build_re2() {
  (cd "$src" && perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
    python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
    python3 re2/make_unicode_groups.py >re2/unicode_groups.cc)
  cmake_lib -DRE2_BUILD_TESTING=OFF
  # Its CMake build installs no pkg-config file; the Linux build finds RE2 through one.
  mkdir -p "$prefix/lib/pkgconfig"
  printf 'prefix=%s\nName: re2\nDescription: regular expressions\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lre2\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/re2.pc"
}

build_libzip() {
  cmake_lib -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_pugixml() { cmake_lib -DPUGIXML_BUILD_TESTS=OFF; }

build_libpng1.6() { cmake_lib -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF; }

build_qrencode() { cmake_lib -DWITH_TOOLS=NO -DWITH_TESTS=NO; }

build_utf8proc() {
  cmake_lib -DUTF8PROC_INSTALL=ON
  # Static use needs UTF8PROC_STATIC wherever utf8proc.h is included.
  sed -i 's|^Cflags: .*|& -DUTF8PROC_STATIC|' "$prefix/lib/pkgconfig/libutf8proc.pc"
}

# mingw has clock_gettime and GetTickCount64; with both, this version's time source calls a
# fallback it did not compile in, so it is told to use GetTickCount64.
build_nghttp2() {
  cmake_lib -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF \
    -DHAVE_CLOCK_GETTIME=OFF
}

# HTTP(S) only, Windows' own TLS (Schannel: the system's certificate store), HTTP/2 through
# nghttp2, gzip through zlib.
build_curl() {
  cmake_lib -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=ON -DCURL_ZLIB=ON -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DENABLE_UNIX_SOCKETS=OFF -DCMAKE_C_FLAGS=-DNGHTTP2_STATICLIB -DNGHTTP2_INCLUDE_DIR="$prefix/include" \
    -DNGHTTP2_LIBRARY="$prefix/lib/libnghttp2.a"
}

build_googletest() { cmake_lib -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON; }

# Header-only libraries: used as they are. cpp-httplib's Linux package ships it compiled.
build_cpp-httplib() {
  install -D -m 0644 "$src/httplib.h" "$prefix/include/httplib.h"
  mkdir -p "$prefix/lib/pkgconfig"
  # With zlib, as Debian builds it (gzip answers); TLS and brotli are not needed on Windows.
  # zlib itself is linked through CMake's static ZLIB::ZLIB: through pkg-config it would
  # resolve to the import library of zlib1.dll and clash with the static one.
  printf 'Name: cpp-httplib\nDescription: header-only HTTP library\nVersion: %s\nCflags: -I%s -DCPPHTTPLIB_ZLIB_SUPPORT\nLibs: -lws2_32 -lcrypt32\n' \
    "$version" "$prefix/include" >"$prefix/lib/pkgconfig/cpp-httplib.pc"
}

build_nlohmann-json3() {
  rm -rf "$prefix/include/nlohmann"
  mkdir -p "$prefix/include"
  cp -r "$src/include/nlohmann" "$prefix/include/nlohmann"
}

# The order matters where one library finds another: nghttp2 before curl.
libs=(fmtlib re2 libzip pugixml libpng1.6 qrencode utf8proc nghttp2 curl googletest cpp-httplib
  nlohmann-json3)

# Unpacks the source of $lib into $cache/src/$lib and sets $src and $version. Mirrors do not
# always hold every file of every version: the newest version that comes whole is taken, else
# the newest upstream tarball alone (without Debian's patches).
fetch() {
  local dir=$cache/src/$lib v
  rm -rf "$dir"
  for v in $versions; do
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source -qq "$lib=$v" >fetch.log 2>&1); then
      version=$v
      src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
      return 0
    fi
    rm -rf "$dir"
  done
  v=${versions%%$'\n'*}
  mkdir -p "$dir/upstream"
  (cd "$dir" && apt-get source --download-only -qq "$lib=$v" >fetch.log 2>&1) || true
  local orig
  orig=$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -1)
  if [ -z "$orig" ]; then
    echo "windows deps: could not fetch the source of $lib $v:" >&2
    cat "$dir/fetch.log" >&2
    return 1
  fi
  tar -xf "$orig" -C "$dir/upstream" --strip-components=1
  version="$v (upstream tarball only)"
  src=$dir/upstream
}

compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
for lib in "${libs[@]}"; do
  # Versions apt knows, newest first; the newest decides whether the cached build is current.
  versions=$(apt-cache showsrc "$lib" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -ruV)
  if [ -z "$versions" ]; then
    echo "windows deps: no source package $lib (scripts/setup.sh adds the deb-src entries)" >&2
    exit 1
  fi
  recipe=$(
    declare -f cmake_lib "build_$lib"
    cat "$toolchain"
    echo "$compiler"
  )
  stamp="${versions%%$'\n'*} $(printf '%s' "$recipe" | sha256sum | cut -c1-16)"
  if [ "$(head -1 "$cache/stamps/$lib" 2>/dev/null)" = "$stamp" ]; then continue; fi

  start=$SECONDS
  rm -f "$cache/stamps/$lib"
  fetch
  echo "windows deps: building $lib $version" >&2
  "build_$lib"
  # The licence goes into the package beside the program: Debian's copyright file, which
  # holds every licence of the source, or the upstream ones when only those came.
  rm -rf "$prefix/share/licenses/$lib"
  mkdir -p "$prefix/share/licenses/$lib"
  if [ -f "$src/debian/copyright" ]; then
    cp "$src/debian/copyright" "$prefix/share/licenses/$lib/copyright"
  else
    find "$src" -maxdepth 1 -type f \( -iname 'COPYING*' -o -iname 'LICEN[CS]E*' \) \
      -exec cp {} "$prefix/share/licenses/$lib/" \;
  fi
  # Sources are only needed while building; the stamp records what the prefix holds.
  rm -rf "$cache/src/$lib"
  printf '%s\nbuilt: %s\n' "$stamp" "$version" >"$cache/stamps/$lib"
  echo "windows deps: $lib done in $((SECONDS - start)) s" >&2
done

echo "$prefix"
