#!/bin/sh
# The checked-in .clang-format, clang-tidy (checks in .clang-tidy) and
# cppcheck over the project's own sources. Needs a configured and built
# tree for its compile commands and the generated form header.
#   scripts/lint.sh BUILD_DIR
set -eu
build=$1
top=$(pwd)
echo "lint: clang-format"
unformatted=$(git ls-files '*.cpp' '*.h' | while read -r file; do
  clang-format --dry-run -Werror "$file" > /dev/null 2>&1 || echo "$file"
done)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "lint: these files are not as .clang-format has them: run clang-format -i on them" >&2
  exit 1
fi
echo "lint: clang-tidy"
run-clang-tidy -quiet -p "$build" "$top/(analysis|cli|window|tests)/[^/]*\.cpp\$|$top/main\.cpp\$" > "$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
  echo "lint: clang-tidy found problems (all of it in $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: cppcheck"
# The build defines KEYCHECK_VERSION, which cppcheck 2.17 (Debian 13) asks
# to be told of; with it, --force keeps every other configuration checked.
# 2.17 also notes, as an information that fails the run, where it limits
# its analysis of branches, which 2.10 (Debian 12) did without a word.
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --library=qt --inline-suppr \
  -DKEYCHECK_VERSION='"0"' --force --suppress=normalCheckLevelMaxBranches \
  --error-exitcode=1 -I analysis -I window analysis cli window fuzz main.cpp
echo "lint: clean"
