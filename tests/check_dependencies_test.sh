#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-dependencies against small trees of its own: it must accept a folder whose
# includes match its README's list and reject one that includes more, or lists more, than it
# does, or lists what the check cannot read.
# Usage: check_dependencies_test.sh <check script>
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
expect() {  # expect pass|fail <README list> <include lines of lib/a.cpp...>
  local want="$1" list="$2"
  shift 2
  rm -rf "$work/tree"
  mkdir -p "$work/tree/lib" "$work/tree/base/include/base"
  printf 'add_library(base STATIC b.cpp)\n' > "$work/tree/base/CMakeLists.txt"
  printf '# base\n\nMay depend on: the standard library.\n' > "$work/tree/base/README.md"
  printf '#include <string>\n' > "$work/tree/base/include/base/b.h"
  printf '#include "base/b.h"\n' > "$work/tree/base/b.cpp"
  printf '# lib\n\nMay depend on: %s. Nothing else.\n' "$list" > "$work/tree/lib/README.md"
  printf '// own\n' > "$work/tree/lib/own.h"
  printf '%s\n' '#include "own.h"' "$@" > "$work/tree/lib/a.cpp"
  local got=pass
  "$check" "$work/tree" >/dev/null 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "expected $want, got $got: list '$list', includes $*" >&2
    failures=$((failures + 1))
  fi
}

expect pass 'the standard library' '#include <vector>'
expect pass 'the standard library and `base` (its strings)' '#include <vector>' '#include "base/b.h"'
expect pass 'the standard library, the operating system and Qt 6 Widgets' '#include <cstdio>' \
  '#include <unistd.h>' '#include <QWidget>'
# An include the list does not name.
expect fail 'the standard library' '#include <vector>' '#include "base/b.h"'
expect fail 'the standard library' '#include <QWidget>'
# A dependency the list names and no source includes.
expect fail 'the standard library and `base`' '#include <vector>'
expect fail 'the standard library and Qt 6' '#include <vector>'
# A name the check cannot read, an include it cannot place.
expect fail 'the standard library and Boost' '#include <vector>'
expect fail 'the standard library' '#include <vector>' '#include "nowhere.h"'

exit $((failures > 0))
