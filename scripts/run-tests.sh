#!/usr/bin/env bash
# Runs every suite, each printing its own summary, then one closing line.
set -u
cd "$(dirname "$0")/.."
passed=()
failed=()
suite() {
  local name=$1; shift
  echo
  echo "=== $name"
  if "$@"; then passed+=("$name"); else failed+=("$name"); fi
}
suite "typecheck" npx tsc --noEmit -p tsconfig.json
suite "unit (vitest)" npx vitest run
suite "host (ctest)" scripts/with-test-session.sh ctest --test-dir build/host --output-on-failure
rm -rf test-results/a11y
suite "browser (playwright)" scripts/with-test-session.sh npx playwright test -c tests/e2e/playwright.config.ts
node tests/e2e/a11y-table.mjs
suite "real binary (smoke)" scripts/with-test-session.sh node tests/e2e/smoke.mjs
echo
echo "Suites: ${#passed[@]} passed, ${#failed[@]} failed${failed:+ (${failed[*]})}"
[ ${#failed[@]} -eq 0 ]
