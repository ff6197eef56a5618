#!/usr/bin/env bash
# Refuses path <-> text conversions that use the legacy code page on Windows instead of UTF-8:
# a user name or a track title outside that code page would break downloads, the log, the
# settings or the state. Text and paths meet only in core/utf8_path (pathFromUtf8,
# pathToUtf8); files are opened through paths (FileReader/FileWriter, std::fstream of a path).
# Prints every offending line and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Where the conversions themselves live.
allowed='^src/core/utf8_path\.cpp:'

rules=(
  # path::string() and generic_string() give the code page's text on Windows.
  '\.(generic_)?string\(\)|path::string() -> pathToUtf8'
  # u8string() outside the helper makes a second way to the same text.
  '\.(generic_)?u8string\(\)|path::u8string() -> pathToUtf8'
  # std::filesystem::u8path is the deprecated spelling of the helper.
  '\bu8path\(|u8path() -> pathFromUtf8'
  # Narrow C file functions read names in the code page.
  '(^|[^_[:alnum:]])(fopen|freopen|_popen|popen)[[:space:]]*\(|narrow fopen -> FileReader/FileWriter or an fstream of a path'
  # A stream opened from a narrow C string bypasses the path overloads.
  'fstream[^;]*\(.*\.c_str\(\)|fstream of a narrow name -> an fstream of a path'
  # A path built from a variable of text reads it in the code page; literals are plain ASCII.
  '(std::filesystem|fs)::path[[:space:]]*[({][[:space:]]*[^[:space:])}"L]|path built from text -> pathFromUtf8'
)

failed=0
for rule in "${rules[@]}"; do
  pattern=${rule%|*}
  advice=${rule##*|}
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" src tests | grep -vE "$allowed" || true)
  if [ -n "$hits" ]; then
    echo "lint-paths: $advice" >&2
    echo "$hits" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || { echo "lint-paths: failed" >&2; exit 1; }
echo "lint-paths: ok"
