#!/usr/bin/env bash
# Builds the source package of the repository given as the argument (default:
# the current directory) and runs R CMD check on it without the tests, which
# CI runs on their own. One test: it passes when the check's status has no
# ERROR and no WARNING. Ends with one line 'N passed, N failed'.
set -uo pipefail
root="$(cd "${1:-.}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
start=$(date +%s)
if R CMD build --no-build-vignettes "$root" > build.log 2>&1; then
  MAKEFLAGS="-j$(nproc)" R_MAKEVARS_USER="$root/tools/Makevars.dev" R CMD check --no-manual --no-tests tandrel_*.tar.gz > check.log 2>&1
  cat check.log
else
  cat build.log
fi
echo "build and check: $(( $(date +%s) - start ))s"

status=$(grep -E '^Status: ' check.log 2>/dev/null | tail -1)
if [ -n "$status" ] && ! grep -qE 'ERROR|WARNING' <<<"$status"; then
  echo "1 passed, 0 failed"
else
  echo "R CMD check: ${status:-no status}"
  echo "0 passed, 1 failed"
  exit 1
fi
