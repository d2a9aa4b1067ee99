#!/usr/bin/env bash
# Runs every benchmark under bench/: TypeScript ones with tsx, shell ones as they are.
set -u
cd "$(dirname "$0")/.."
status=0
for f in bench/*.bench.ts bench/*.bench.mjs bench/*.bench.sh; do
  [ -e "$f" ] || continue
  echo "=== $f"
  case "$f" in
    *.sh) scripts/with-test-session.sh "$f" || status=1 ;;
    *) NODE_OPTIONS="${NODE_OPTIONS:-} --expose-gc" npx tsx "$f" || status=1 ;;
  esac
done
exit $status
