#!/usr/bin/env bash
# Runs a command inside a throwaway desktop session: a fresh HOME, a private
# session bus, an unlocked gnome-keyring and an Xvfb display. Everything it
# starts is stopped when the command ends.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MIRELTO_IN_TEST_SESSION:-}" ]; then
  export MIRELTO_IN_TEST_SESSION=1
  tmp_home=$(mktemp -d /tmp/mirelto-test-home.XXXXXX)
  trap 'rm -rf "$tmp_home"' EXIT
  export MIRELTO_REAL_HOME="$HOME"
  export HOME="$tmp_home" XDG_CONFIG_HOME="$tmp_home/.config" XDG_DATA_HOME="$tmp_home/.local/share" \
    XDG_CACHE_HOME="$tmp_home/.cache" XDG_RUNTIME_DIR="$tmp_home/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # Playwright and npm keep their caches in the real home.
  export npm_config_cache="$MIRELTO_REAL_HOME/.npm"
  set +e
  dbus-run-session -- "$0" "$@"
  rc=$?
  exit $rc
fi

# Inside the session bus now.
before=$(pgrep -u "$(id -u)" -x gnome-keyring-d | sort || true)
echo -n test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
keyring_pids=$(comm -13 <(echo "$before") <(pgrep -u "$(id -u)" -x gnome-keyring-d | sort || true) | tr '\n' ' ')

# Xvfb picks a free display itself and writes its number to a pipe, so two
# sessions started at once never share one. -noreset: by default the server
# resets when its last client leaves, and drops any client that connects during
# that reset ("cannot open display" in the first launch of a smoke step).
fifo=$(mktemp -u /tmp/mirelto-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  [ -z "${keyring_pids// /}" ] || kill $keyring_pids 2>/dev/null || true
}
trap cleanup EXIT
read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; exit 1; }
rm -f "$fifo"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
source scripts/webkit-env.sh
"$@"
