#!/usr/bin/env bash
# Set up, build and start the tray program.
#
#   ./run.sh                 a fresh demo program folder in the user's state folder, against the
#                            local stand-in service (VeskService) on 127.0.0.1
#   ./run.sh --folder DIR    the program copied into DIR and run from there with DIR's own
#                            configuration and user files; no stand-in
#
# Without a display the tray runs headless. Either way the texts its windows show are printed as
# they change. Ctrl-C ends the tray's session cleanly (SIGTERM), then the stand-in.
set -euo pipefail
cd "$(dirname "$0")"

folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --folder)
      [ $# -ge 2 ] || { echo "run.sh: --folder needs a directory" >&2; exit 2; }
      folder="$2"; shift 2 ;;
    -h|--help)
      sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *)
      echo "run.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

./setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target VeskTray VeskService

bin="$PWD/build/default/bin"
state="${XDG_STATE_HOME:-$HOME/.local/state}/vesk"

# The program finds its folder from its own executable: the copy runs with the folder's files.
copy_program() {
  mkdir -p "$1"
  cp -f "$bin/VeskTray" "$1/"
  rm -rf "$1/themes" "$1/res"
  cp -r "$bin/themes" "$bin/res" "$1/"
}

export VESK_PRINT_TEXTS=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export VESK_HEADLESS=1
fi

tray=""
service=""
stop_all() {
  [ -n "$tray" ] && kill -TERM "$tray" 2>/dev/null || true
  [ -n "$service" ] && [ -z "$tray" ] && kill -TERM "$service" 2>/dev/null || true
}
# Background children of a script ignore SIGINT, so Ctrl-C reaches only this shell, which
# turns it into SIGTERM.
trap stop_all INT TERM

# Waits until the process has ended, also across signals that interrupt `wait`; gives its status.
wait_for() {
  local status=0
  while kill -0 "$1" 2>/dev/null; do
    wait "$1" && status=0 || status=$?
  done
  return "$status"
}

if [ -n "$folder" ]; then
  copy_program "$folder"
  echo "run.sh: VeskTray from $folder"
  "$folder/VeskTray" &
  tray=$!
  wait_for "$tray" && status=0 || status=$?
  exit "$status"
fi

demo="$state/demo"
rm -rf "$demo"
copy_program "$demo"
mkdir -p "$state"
addresses="$state/demo-service.txt"
: >"$addresses"
"$bin/VeskService" --demo-folder "$demo" >"$addresses" &
service=$!
for _ in $(seq 100); do
  grep -qx ready "$addresses" && break
  kill -0 "$service" 2>/dev/null || { echo "run.sh: the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
grep -qx ready "$addresses" || { echo "run.sh: the stand-in service did not get ready" >&2; stop_all; exit 1; }
sed -n 's/^\(http\|quote\|push\) /run.sh: stand-in \1 /p' "$addresses"
echo "run.sh: VeskTray from $demo"

"$demo/VeskTray" &
tray=$!
wait_for "$tray" && status=0 || status=$?
tray=""
kill -TERM "$service" 2>/dev/null || true
wait_for "$service" || true
exit "$status"
