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

# With the folders each library declares: a file may include another folder's
# header only where its own folder uses that folder (the ui/app cycle the
# libraries were split to break must not come back through a header).
layer_case() {  # EXPECTED(pass|fail) LAYERS INCLUDING-FILE INCLUDE-LINE
  rm -rf "$work/tree" && mkdir -p "$work/tree/app" "$work/tree/ui" "$work/tree/challenge" \
    "$work/tree/answer" "$work/tree/forms" "$work/tree/text"
  printf '#pragma once\n' >"$work/tree/forms/types.h"
  printf '#pragma once\n' >"$work/tree/app/startup.h"
  printf '#pragma once\n#include "forms/types.h"\n' >"$work/tree/ui/form.h"
  printf '%s\n' "$4" >>"$work/tree/$3"
  printf '%b' "$2" >"$work/layers"
  if "$check" "$work/tree" "$work/layers" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$1" ]; then
    echo "FAIL: expected $1, got $got for $3: $4 with layers $2"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}
all='text:\nforms:\nanswer:\nchallenge:forms text\nui:forms challenge\napp:ui forms\n'
layer_case pass "$all" app/main.cpp '#include "ui/form.h"'
layer_case pass "$all" ui/form.cpp '#include "ui/form.h"'
layer_case fail "$all" ui/form.cpp '#include "app/startup.h"'
layer_case fail "$all" answer/file.cpp '#include "forms/types.h"'
layer_case fail 'text:\nforms:\nanswer:\nchallenge:\napp:ui forms\n' ui/form.cpp '#include <string>'

[ "$failures" -eq 0 ] || exit 1
echo "core_includes_test: every case as expected"
