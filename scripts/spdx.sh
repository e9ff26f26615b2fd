#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that every source file of the repository names its licence in an SPDX line near its
# top; with --fix, adds the line to the files without one (after a #! line, in the comment
# syntax of the file).
#   spdx.sh [--fix] [SOURCE_DIR]
set -euo pipefail
fix=0
[ "${1:-}" != --fix ] || { fix=1; shift; }
cd "${1:-$(dirname "$0")/..}"
line="SPDX-License-Identifier: Apache-2.0"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files --cached --others --exclude-standard -- "$@"; }
else
  list() { find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||'; }
fi

missing=()
while read -r file; do
  [ -f "$file" ] || continue
  case $file in
  *.cpp | *.h | *.hpp | *.c) comment="//" ;;
  *.S) comment="/*" ;;
  *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt | debian/rules | .ci/run) comment="#" ;;
  *) continue ;;
  esac
  head -n 5 "$file" | grep -q "$line" && continue
  if [ $fix = 1 ]; then
    text="$comment $line"
    [ "$comment" != "/*" ] || text="$text */"
    if head -n 1 "$file" | grep -q '^#!'; then
      sed -i "1a $text" "$file"
    else
      sed -i "1i $text" "$file"
    fi
  else
    missing+=("$file")
  fi
done < <(list)

if [ ${#missing[@]} -gt 0 ]; then
  printf 'no "%s" in the first lines of:\n' "$line"
  printf '  %s\n' "${missing[@]}"
  echo "scripts/spdx.sh --fix adds it."
  exit 1
fi
