#!/usr/bin/env bash
# Installs the Debian packages the launcher builds and tests with, and the source entries the
# Windows build fetches its libraries from. Safe to run again: only what is missing is added.
set -euo pipefail

# The Windows build compiles the libraries Debian ships only for Linux from Debian's own source
# packages, so apt needs deb-src entries for the Debian mirrors it already uses. They go into a
# file of their own; the system's source lists are left as they are.
src_list=/etc/apt/sources.list.d/tavro-deb-src.sources
updated=0
if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources; then
  entries=$(
    # deb822 stanzas of Debian mirrors, with their type changed to deb-src.
    awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|$|\n)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled: *no/ {
        for (i = 1; i <= NF; i++) if ($i !~ /^#/) print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
        print ""
      }' /dev/null /etc/apt/sources.list.d/*.sources 2>/dev/null
    # One-line entries, written as deb822 too.
    sed -nE 's/^deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]*debian[^ \t]*)[ \t]+([^ \t]+)[ \t]+(.*)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
  )
  if [ -z "$entries" ]; then
    echo "setup: no Debian mirror found in the apt sources" >&2
    exit 1
  fi
  echo "setup: adding deb-src entries for the Debian mirrors ($src_list)"
  printf '%s\n' "$entries" >"$src_list"
  apt-get update -qq
  updated=1
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libcpp-httplib-dev libcurl4-openssl-dev nlohmann-json3-dev libre2-dev libzip-dev zlib1g-dev
  clang libclang-rt-14-dev
  zipcmp zipmerge ziptool libarchive-dev libpugixml-dev libssl-dev libqrencode-dev libpng-dev libutf8proc-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev unicode-data python3-six
  openjdk-17-jdk-headless
  nodejs chromium
  curl ca-certificates
  zip
  # started by the download tests as a local HTTP/2 and HTTP/1.1 server over TLS
  nginx openssl
  # The real-router test starts the UPnP daemon itself: only the program (the nftables build,
  # Debian's default firewall), not the miniupnpd package with its service and debconf
  # questions; nft makes the firewall chains the daemon adds its rules to.
  miniupnpd-nftables nftables
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  [ "$updated" = 1 ] || apt-get update -qq
  # Tests start the servers they need themselves: a package's own service is not started.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod +x "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ships with some Node.js builds and separately with Debian's; use whichever is present.
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends npm >/dev/null
fi

# playwright-core for the browser tests, and prismarine-nbt to read game files back, at the
# versions package-lock.json pins. Playwright drives the Debian chromium installed above, so
# no browser of its own is downloaded.
e2e="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ] || [ ! -d "$e2e/node_modules/prismarine-nbt" ]; then
  echo "setup: installing the browser test packages"
  (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error </dev/null)
fi
