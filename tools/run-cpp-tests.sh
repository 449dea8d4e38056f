#!/usr/bin/env bash
# Builds the C++ tests of the repository given as the argument (default: the
# current directory) and runs every test program, ending with one line
# 'N passed, N failed'. Build products go to tests/cpp/build.
set -uo pipefail
root="$(cd "${1:-.}" && pwd)"
build="$root/tests/cpp/build"

start=$(date +%s)
if ! make -C "$root/tests/cpp" BUILD="$build" -j2; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "build: $(( $(date +%s) - start ))s"

# One total (tests, failures, errors, disabled) from a program's report line.
total() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$2"; }

passed=0
failed=0
for program in "$build"/*_test; do
  report="$program.xml"
  rm -f "$report"
  "$program" --gtest_brief=1 --gtest_output="xml:$report"
  totals=$(grep -m1 '<testsuites ' "$report" 2>/dev/null)
  if [ -z "$totals" ]; then
    echo "$(basename "$program"): no report (crashed?)"
    failed=$((failed + 1))
    continue
  fi
  bad=$(( $(total failures "$totals") + $(total errors "$totals") ))
  passed=$((passed + $(total tests "$totals") - bad - $(total disabled "$totals")))
  failed=$((failed + bad))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
