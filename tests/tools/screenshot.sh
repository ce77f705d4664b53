#!/usr/bin/env bash
# Starts the built monitor under Xvfb against a canned FDSN reply and saves a screenshot.
# Usage: tests/tools/screenshot.sh OUTPUT.png [REPLY_FILE]   (needs xvfb-run, xwd, convert)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
reply=${2:-$root/tests/data/reply-40.txt}
bin=${TREMORIA_BIN:-$root/build/bin/tremoria}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

python3 "$root/tests/support/fdsn_server.py" --port-file "$work/port" --log "$work/log" "$reply" &
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
mkdir -p "$work/config/Tremoria" "$work/runtime"; chmod 700 "$work/runtime"
printf '[Settaggio]\nServizioFDSN=http://127.0.0.1:%s\n' "$(cat "$work/port")" \
    > "$work/config/Tremoria/Tremoria.ini"

LANG=${LANG_OVERRIDE:-it_IT.UTF-8} XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TZ=${TZ:-Europe/Rome} \
    xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
        "$0" & app=$!
        sleep 4
        xwd -root -silent | convert xwd:- "$1"
        kill $app' "$bin" "$out"
echo "saved $out"
