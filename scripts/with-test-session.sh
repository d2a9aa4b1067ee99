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

# A free display number for Xvfb.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  [ -z "${keyring_pids// /}" ] || kill $keyring_pids 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
source scripts/webkit-env.sh
"$@"
