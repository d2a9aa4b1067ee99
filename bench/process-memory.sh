# Sourced by the real editor's benchmarks: its processes and where their memory
# goes. Proportional sizes (PSS) split the pages shared with any other WebKit
# program running at the time, so they read lower while one runs; private dirty
# pages are this editor's alone whatever else runs.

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

# Where a process's memory goes:
# "<PSS kB> <private dirty kB> <comm> <PSS MB by kind of mapping, largest first>".
by_mapping() {
  awk -v exe="$(readlink "/proc/$1/exe" 2>/dev/null)" -v comm="$(cat "/proc/$1/comm" 2>/dev/null)" '
    /^[0-9a-f]+-[0-9a-f]+ / { n = $6; for (i = 7; i <= NF; i++) n = n " " $i
      if (n == "" || n ~ /^\[(heap|anon|stack)/) k = "heap and anonymous"
      else if (n ~ /libwebkitgtk|libjavascriptcoregtk/) k = "WebKit and JavaScriptCore"
      else if (n ~ /libLLVM|\/dri\/|libgallium|libEGL|libGL|libglapi|libgbm/) k = "GL (Mesa, LLVM)"
      else if (n ~ /libflite/) k = "speech synthesis (flite)"
      else if (n ~ /libgtk-4/) k = "GTK"
      else if (n ~ /\.so(\.|$)/) k = "other libraries"
      else if (n ~ /fonts|fontconfig/) k = "fonts"
      else if (n ~ /^\/SYSV|^\/dev\/shm|^\/memfd:/) k = "shared memory"
      else if (n == exe) k = "the program"
      else k = "other"
      next }
    /^Pss:/ { s[k] += $2; t += $2 }
    /^Private_Dirty:/ { d += $2 }
    END {
      line = ""
      while (1) { best = ""; for (k in s) if (best == "" || s[k] > s[best]) best = k
        if (best == "" || s[best] < 512) break
        line = line sprintf(" %s %d,", best, s[best] / 1024); delete s[best] }
      sub(/,$/, "", line); printf "%d %d %s%s\n", t, d, comm, line }
  ' "/proc/$1/smaps" 2>/dev/null
}

# One reading of the processes under $1: "memory <what>: proportional …, resident …,
# private dirty … — <bar>", then the host's, web process's and network process's
# memory by mapping.
memory_report() {
  local root=$1 what=$2 bar=$3 rss=0 pss=0 dirty=0 r p line rest parts=()
  for p in $(tree "$root"); do
    [ -r "/proc/$p/status" ] || continue
    r=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status"); r=${r:-0}
    line=$(by_mapping "$p"); [ -n "$line" ] || continue
    rss=$((rss + r)); pss=$((pss + ${line%% *})); rest=${line#* }; dirty=$((dirty + ${rest%% *}))
    case "$line" in
      *" mirelto-graph-e"*|*" WebKitWebProces"*|*" WebKitNetworkPr"*) parts+=("$(( ${line%% *} / 1024 ))|${rest#* }") ;;
    esac
  done
  echo "memory $what: proportional $((pss / 1024)) MB, resident $((rss / 1024)) MB, private dirty $((dirty / 1024)) MB — $bar"
  for line in "${parts[@]}"; do
    name=${line#*|}; echo "  ${name%% *} ${line%%|*} MB:${name#* }"
  done
}
