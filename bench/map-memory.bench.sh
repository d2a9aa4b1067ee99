#!/usr/bin/env bash
# Memory of the real editor with a generated 1,000-node course (mixed types,
# sections, conditions) drawn on the Map: summed proportional set size (PSS) and
# resident size (RSS) of all its processes. Runs inside scripts/with-test-session.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/process-memory.sh
bin=${MIRELTO_BIN:-build/host/mirelto-graph-editor}
[ -x "$bin" ] || { echo "map memory: no editor binary at $bin (run make host)"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "map memory: no DISPLAY; run inside scripts/with-test-session.sh"; exit 1; }

work=$(mktemp -d /tmp/mirelto-bench-map.XXXXXX)
pid=""
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  pid=""
}
trap 'stop; rm -rf "$work"' EXIT

npx tsx -e '
import { writeFileSync } from "node:fs";
import { generateCourse } from "./tests/fixtures/courses";
writeFileSync(process.argv[1], JSON.stringify(generateCourse({ nodes: 1000, sections: 16, seed: 1000 }), null, 2));
' "$work/map-1000.mgf"

(cd "$work" && exec "$OLDPWD/$bin" map-1000.mgf) >/dev/null 2>"$work/log" &
pid=$!
ok=""
for _ in $(seq 1 600); do
  if xdotool search --onlyvisible --name '^map-1000\.mgf — Mirelto Graph Editor$' >/dev/null 2>&1; then ok=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ok" ] || { echo "map memory: the course never showed in the title"; tail -5 "$work/log"; exit 1; }
# The Map draws, the checker runs, the view fits; then the page is left to settle.
sleep 6
memory_report "$pid" "of the editor with a 1,000-node course (mixed types, sections, conditions) drawn on the Map" "bar 300 MB proportional"
