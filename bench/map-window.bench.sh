#!/usr/bin/env bash
# The Map's first automatic layout of a 500-node course in the real window: see map-window.ts.
# Runs inside scripts/with-test-session.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${DISPLAY:-}" ] || { echo "map window: no DISPLAY; run inside scripts/with-test-session.sh"; exit 1; }
exec npx tsx bench/map-window.ts
