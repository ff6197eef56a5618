#!/usr/bin/env bash
# Installs the Debian packages the launcher builds and tests with. Safe to run again:
# only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libcpp-httplib-dev libcurl4-openssl-dev nlohmann-json3-dev libre2-dev libzip-dev zlib1g-dev
  clang libclang-rt-14-dev
  zipcmp zipmerge ziptool libarchive-dev libpugixml-dev libssl-dev libqrencode-dev libpng-dev libutf8proc-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix
  openjdk-17-jdk-headless
  nodejs chromium
  curl ca-certificates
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
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ships with some Node.js builds and separately with Debian's; use whichever is present.
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends npm >/dev/null
fi

# playwright-core for the browser tests, at the version package-lock.json pins. It drives the
# Debian chromium installed above, so no browser of its own is downloaded.
e2e="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then
  echo "setup: installing the browser test packages"
  (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error </dev/null)
fi
