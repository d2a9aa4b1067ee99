#!/usr/bin/env bash
# Starts a program with the WebKit environment this machine needs.
set -euo pipefail
source "$(dirname "$0")/webkit-env.sh"
exec "$@"
