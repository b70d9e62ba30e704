#!/usr/bin/env bash
# The libFuzzer targets of the fuzz preset (fuzz/).
#   ./fuzz.sh TARGET [SECONDS]   runs one target (until stopped when no time is given)
#   ./fuzz.sh --all SECONDS      runs every target in turn, SECONDS each
#   ./fuzz.sh --replay           runs every kept seed and reproducer once (what test.sh does)
#   ./fuzz.sh --list             names the targets
# The kept seeds (fuzz/corpus/TARGET) are read, never written: what a run finds goes to
# build/fuzz/corpus/TARGET, a failing input to build/fuzz/crashes/TARGET/ (copy it to
# fuzz/repro/TARGET/ once fixed). FUZZ_JOBS sets the build's parallelism (default 6);
# FUZZ_NO_BUILD=1 runs what is built (for several runs at once, which must not build together).
set -euo pipefail
cd "$(dirname "$0")"

targets() {
  for d in fuzz/corpus/*/; do basename "$d"; done
}

build() {
  [ -n "${FUZZ_NO_BUILD:-}" ] && return
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "${FUZZ_JOBS:-6}" >/dev/null
}

bin=build/fuzz/fuzz
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Leaks are reported by the replay and by runs alike; a run's slow inputs are findings too.
common=(-timeout=10 -rss_limit_mb=2048)

run() {
  local target=$1 seconds=$2
  local dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/crashes/$target"
  echo "== $target (${seconds:-unbounded} s)"
  "$bin/$target" "${common[@]}" "${dict[@]}" -max_total_time="${seconds:-0}" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$target/" "build/fuzz/corpus/$target" "fuzz/corpus/$target"
}

replay() {
  local failed=0
  for target in $(targets); do
    local inputs=("fuzz/corpus/$target")
    [ -d "fuzz/repro/$target" ] && inputs+=("fuzz/repro/$target")
    if "$bin/$target" "${common[@]}" -runs=0 -artifact_prefix="build/fuzz/replay-$target-" "${inputs[@]}" \
      >"build/fuzz/replay-$target.log" 2>&1; then
      echo "replay $target: $(grep -o 'INITED.*' "build/fuzz/replay-$target.log" | head -1)"
    else
      echo "replay $target FAILED (build/fuzz/replay-$target.log):" >&2
      tail -n 30 "build/fuzz/replay-$target.log" >&2
      failed=1
    fi
  done
  return $failed
}

case "${1:-}" in
  --list) targets ;;
  --replay) build && replay ;;
  --all)
    [ $# -eq 2 ] || { echo "usage: $0 --all SECONDS" >&2; exit 2; }
    build
    for target in $(targets); do run "$target" "$2"; done
    ;;
  "" | -*) sed -n '2,9p' "$0" >&2; exit 2 ;;
  *)
    [ -d "fuzz/corpus/$1" ] || { echo "no target $1 (see $0 --list)" >&2; exit 2; }
    build
    run "$1" "${2:-}"
    ;;
esac
