#!/bin/sh
# scripts/check-core-includes on small trees: each case is one include line in
# a core file, and whether the check must accept it. An allow-list has to turn
# away headers nobody thought of listing, so most cases are such headers.
# Usage: tests/core_includes_test.sh CHECK_SCRIPT
set -eu
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
case_() {  # EXPECTED(pass|fail) INCLUDE-LINE
  rm -rf "$work/tree"
  mkdir -p "$work/tree/app" "$work/tree/ui" "$work/tree/challenge" "$work/tree/answer" \
    "$work/tree/forms" "$work/tree/text" "$work/tree/backends/win32"
  printf '#pragma once\n' >"$work/tree/forms/types.h"
  printf '#pragma once\n' >"$work/tree/backends/win32/win32_api.h"
  printf '// A core file.\n#include <string>\n%s\n#include "forms/types.h"\n' "$2" \
    >"$work/tree/challenge/case.cpp"
  if "$check" "$work/tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$1" ]; then
    echo "FAIL: expected $1, got $got for: $2"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}

case_ pass '#include <cstdint>'
case_ pass '  #  include <string_view>  // spaces and a comment'
case_ pass '#include "forms/types.h"'
case_ fail '#include <poll.h>'
case_ fail '#include <shellapi.h>'
case_ fail '#include <windows.h>'
case_ fail '#include <FL/Fl.H>'
case_ fail '#include <stdio.h>'
case_ fail '#include <sys/types.h>'
case_ fail '#include_next <cstdint>'
case_ fail '#import <string>'
case_ fail '# include "backends/win32/win32_api.h"'
case_ fail '#include "types.h"'
case_ fail '#include "forms/missing.h"'
case_ fail '#include PLATFORM_HEADER'

# A header in a folder of the core other than the one first listed is checked too.
rm -rf "$work/tree" && mkdir -p "$work/tree/app" "$work/tree/ui" "$work/tree/challenge" \
  "$work/tree/answer" "$work/tree/forms" "$work/tree/text"
printf '#include <unistd.h>\n' >"$work/tree/forms/deep.h"
if "$check" "$work/tree" >/dev/null 2>&1; then
  echo "FAIL: a header in forms/ went unchecked"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "core_includes_test: every case as expected"
