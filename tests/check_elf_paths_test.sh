#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-elf-paths against programs built with chosen search paths: it must reject an
# empty or relative entry, in RUNPATH and in RPATH, and accept absolute and $ORIGIN entries.
# Usage: check_elf_paths_test.sh <check script> <C compiler>
set -euo pipefail
check="$1"
cc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo 'int main(void) { return 0; }' > "$work/main.c"

failures=0
expect() {  # expect pass|fail <linker options...>
  local want="$1"
  shift
  rm -rf "$work/tree"
  mkdir -p "$work/tree/bin"
  "$cc" "$work/main.c" -o "$work/tree/bin/program" "$@"
  local got=pass
  "$check" "$work/tree" >/dev/null 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "expected $want, got $got: $*" >&2
    failures=$((failures + 1))
  fi
}

expect pass
expect pass '-Wl,-rpath,$ORIGIN/../lib'
expect pass '-Wl,-rpath,$ORIGIN:/opt/qev/lib'
expect pass '-Wl,-rpath,${ORIGIN}/lib'
expect fail '-Wl,-rpath,$ORIGIN/../lib:'
expect fail '-Wl,-rpath,:/usr/lib'
expect fail '-Wl,-rpath,/usr/lib::/opt'
expect fail '-Wl,-rpath,lib'
expect fail '-Wl,-rpath,.'
expect fail '-Wl,-rpath,$ORIGINAL/lib'
expect fail -Wl,--disable-new-dtags '-Wl,-rpath,$ORIGIN/lib:'
expect fail -Wl,--enable-new-dtags '-Wl,-rpath,../lib'

# A folder without any ELF file is a mistake of the caller, not a pass.
mkdir -p "$work/empty"
if "$check" "$work/empty" >/dev/null 2>&1; then
  echo "a folder without ELF files passed" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
