#!/usr/bin/env bash
# The host's launch-to-ready time (process start → the interface's first
# take_opened_files) and the resident memory of all the editor's processes
# with a 1,000-node course open. Runs inside scripts/with-test-session.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${MIRELTO_BIN:-build/host/mirelto-graph-editor}
runs=${LAUNCH_RUNS:-7}
[ -x "$bin" ] || { echo "launch: no editor binary at $bin (run make host)"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "launch: no DISPLAY; run inside scripts/with-test-session.sh"; exit 1; }

work=$(mktemp -d /tmp/mirelto-bench-launch.XXXXXX)
pid=""
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  pid=""
  # The next launch must find the single-instance name free, or it hands over and ends.
  for _ in $(seq 1 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.mirelto.grapheditor 2>/dev/null | grep -q true || break
    sleep 0.05
  done
}
trap 'stop; rm -rf "$work"' EXIT

# A generated 1,000-node course: a chain of text pages.
node -e '
const n = 1000, nodes = [], edges = [];
for (let i = 1; i <= n; i++) {
  nodes.push({ id: "sm" + i, type: "static-md", position: { x: (i % 40) * 260, y: Math.floor(i / 40) * 160 },
    title: [{ lang: "en", text: "Page " + i }], content: { item: [{ lang: "en", text: "Text of page " + i + "." }] } });
  if (i > 1) edges.push({ from: "sm" + (i - 1), to: "sm" + i });
}
const course = { info: { "course-id": "6a1f0c2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", "source-language": "en",
  "other-languages": [], title: [{ lang: "en", text: "Bench" }], author: "Bench", version: "1.0.0",
  date: "2026-01-01", start: "sm1" }, nodes, edges };
require("fs").writeFileSync(process.argv[1], JSON.stringify(course, null, 2));
' "$work/bench-1000.mgf"

# Every process descended from $1, itself included.
tree() {
  local all=("$1") queue=("$1") p kids
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}; queue=("${queue[@]:1}")
    kids=$(pgrep -P "$p" || true)
    for k in $kids; do all+=("$k"); queue+=("$k"); done
  done
  echo "${all[@]}"
}

launch_ready_ms() {
  local log="$work/launch.log"
  : >"$log"
  (cd "$work" && MIRELTO_TRACE_READY=1 exec "$OLDPWD/$bin" bench-1000.mgf) >/dev/null 2>"$log" &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q 'mirelto: ready after' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  ready_ms=$(sed -n 's/^mirelto: ready after \([0-9]*\) ms$/\1/p' "$log" | head -1)
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
times=()
for i in $(seq 1 "$runs"); do
  launch_ready_ms  # sets ready_ms (not in a subshell: $pid must reach stop)
  ms=$ready_ms
  stop
  [ -n "$ms" ] || { echo "launch: run $i never became ready:"; tail -5 "$work/launch.log"; exit 1; }
  times+=("$ms")
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( ${#sorted[@]} / 2 ))]}
echo "launch to ready: median ${median} ms over ${runs} runs (first ${times[0]} ms; all: ${times[*]}) — bar 1000 ms"

# Memory with the course open: wait for its title, let the page settle, then sum.
log="$work/mem.log"
(cd "$work" && exec "$OLDPWD/$bin" bench-1000.mgf) >/dev/null 2>"$log" &
pid=$!
ok=""
for _ in $(seq 1 600); do
  if xdotool search --onlyvisible --name '^bench-1000\.mgf — Mirelto Graph Editor$' >/dev/null 2>&1; then ok=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ok" ] || { echo "launch: the course never showed in the title"; tail -5 "$log"; exit 1; }
sleep 3
rss=0; pss=0; names=()
for p in $(tree "$pid"); do
  [ -r "/proc/$p/status" ] || continue
  r=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status"); r=${r:-0}
  s=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null); s=${s:-0}
  rss=$((rss + r)); pss=$((pss + s))
  names+=("$(cat "/proc/$p/comm")=$((r / 1024))MB")
done
echo "memory with a 1,000-node course open: resident $((rss / 1024)) MB (proportional $((pss / 1024)) MB) over: ${names[*]} — bar 300 MB"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
