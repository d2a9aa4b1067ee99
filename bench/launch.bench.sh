#!/usr/bin/env bash
# The host's launch-to-ready time (process start → the interface's first
# take_opened_files) and the resident memory of all the editor's processes
# with a 1,000-node course open. Runs inside scripts/with-test-session.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/process-memory.sh
bin=${MIRELTO_BIN:-build/host/mirelto-graph-editor}
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac  # the launches run in a scratch folder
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

# Field $2 of /proc/$1/stat (numbered as in proc(5)), or nothing once it is gone.
stat_field() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f$(($2 - 2)); }
tick_ms=$((1000 / $(getconf CLK_TCK)))

# Starts the editor in $work with these arguments, its stderr in $log, and waits
# until it says it is ready or ends, checking every 50 ms at most $1 times. Sets pid.
start_until_ready() {
  local tries=$1
  shift
  (cd "$work" && MIRELTO_TRACE_READY=1 exec "$bin" "$@") >/dev/null 2>"$log" &
  pid=$!
  for _ in $(seq 1 "$tries"); do
    grep -q 'mirelto: ready after' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
}

# One launch: the host's own trace lines (MIRELTO_TRACE_READY), then, at ready,
# when each of its processes started and the CPU each had used, appended to
# $work/stages as "<ms>\t<stage>". Sets ready_ms.
launch_ready_ms() {
  local log="$work/launch.log" p start cpu name
  : >"$log"
  start_until_ready 600 bench-1000.mgf
  ready_ms=$(sed -n 's/^mirelto: ready after \([0-9]*\) ms$/\1/p' "$log" | head -1)
  [ -n "$ready_ms" ] || return 0
  start=$(stat_field "$pid" 22)
  for p in $(tree "$pid"); do
    name=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    [ "$name" = bwrap ] && continue
    cpu=$(( ($(stat_field "$p" 14) + $(stat_field "$p" 15)) * tick_ms ))
    [ "$p" = "$pid" ] || printf '%s\tprocess %s started\n' $(( ($(stat_field "$p" 22) - start) * tick_ms )) "$name" >>"$work/stages"
    printf '%s\t%s\n' "$cpu" "$name" >>"$work/cpu"
  done
  # The page's stages follow the ready line.
  for _ in $(seq 1 100); do
    grep -q 'mirelto: timeline done' "$log" && break
    sleep 0.05
  done
  sed -n 's/^mirelto: \(.*\) after \(-\{0,1\}[0-9]*\) ms$/\2\t\1/p' "$log" >>"$work/stages"
}

# Median per name of "<number>\t<name>" lines, ordered by that median.
medians() {
  sort -t$'\t' -k2,2 -k1,1n "$1" | awk -F'\t' '
    function flush() { if (n) printf "%d\t%s\n", v[int((n + 1) / 2)], name; n = 0 }
    $2 != name { flush(); name = $2 }
    { v[++n] = $1 }
    END { flush() }' | sort -n
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/stages"; : >"$work/cpu"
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
echo "start-up timeline, ms after the process started (median of ${runs} runs):"
medians "$work/stages" | awk -F'\t' '{ printf "  %6d  %s\n", $1, $2 }'
echo "CPU used by ready, ms (median of ${runs} runs; 10 ms steps):"
medians "$work/cpu" | sort -rn | awk -F'\t' '{ printf "  %6d  %s\n", $1, $2 }'
echo "launch to ready: median ${median} ms over ${runs} runs (first ${times[0]} ms; all: ${times[*]}) — bar 1000 ms"
echo "  before the start-up cuts: median 1343 ms over 7 runs (1313–1608) at load average 1.6"
echo "  no GL in the host while it starts, interleaved with the build before at load average 10-13:" \
  "median 6399 and 6533 ms against 7307 and 7919 ms; the host's CPU by ready 1140-1170 ms against 1700-1870 ms"
echo "  GTK's GL probe off in the web process too (no course; 5 and 6 interleaved pairs at load average 8-14):" \
  "its CPU by ready median 810 ms against 880 ms, no llvmpipe threads, private dirty 36 MB against 39 MB"
echo "  JavaScriptCore without its optimising tier (JSC_useDFGJIT=0), 3 interleaved runs at load average 9-10 with a" \
  "mixed 1,000-node course on the Map: web process private dirty median 112 MB against 132 MB, proportional 194 against" \
  "215 MB, its CPU until settled 3910 against 5250 ms; a 500-node layout: compiler threads 0.2-0.3 s of CPU against 3.0-3.1 s," \
  "the layout worker 2.0-2.7 s against 1.8-2.1 s, the page's main thread 1.9-2.2 s against 2.4-2.5 s"

# Memory with the course open: once its title shows (the Map still loading),
# then once the Map has drawn and the page has settled.
log="$work/mem.log"
(cd "$work" && exec "$bin" bench-1000.mgf) >/dev/null 2>"$log" &
pid=$!
ok=""
for _ in $(seq 1 1200); do
  if xdotool search --onlyvisible --name '^bench-1000\.mgf — Mirelto Graph Editor$' >/dev/null 2>&1; then ok=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$ok" ] || { echo "launch: the course never showed in the title"; tail -5 "$log"; exit 1; }
memory_report "$pid" "with a 1,000-node course open, before the Map draws (when its title shows)" "bar 200 MB proportional"
sleep 4
memory_report "$pid" "with a 1,000-node course open, the Map drawn and settled" "bar 300 MB proportional"
echo "  before the memory savings: 447 MB resident / 259 MB proportional before the Map (host alone 178 MB resident)"
stop

# The same editor with no course open: what the platform itself holds (WebKit's
# and GTK's libraries, the page with its code), the floor under both bars.
# Proportional sizes share pages with any other WebKit program running.
start_until_ready 1200
grep -q 'mirelto: ready after' "$log" || { echo "launch: the editor with no course never became ready"; tail -5 "$log"; exit 1; }
sleep 2
memory_report "$pid" "with no course open, the page ready and settled" "the floor under both bars"
echo "  the platform's own floor: a bare GTK 4 + WebKitGTK 6.0 window with the same settings (software drawing," \
  "GL probes off, a one-line page) holds 170-175 MB proportional, 56-61 MB private dirty, with no other WebKit program" \
  "running (3 runs interleaved with this editor's 202-218 MB and 71-87 MB, load average 9-11)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
