#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a set time and prints what each found.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
#
# A target starts from its kept corpus (fuzz/corpus/<target>/, only read) and keeps what it
# learns in BUILD_DIR/fuzz-work/<target>/corpus, so a later run goes on from there. Crashes,
# leaks and out-of-memory inputs land in .../artifacts, inputs slower than 100 ms in .../slow.
# libFuzzer runs in fork mode so that an input running past the timeout is recorded and fuzzing
# goes on: the matcher bounds its depth, not its steps, so arbitrary patterns can take
# exponential time, which is reported, not failed. The exit status is 1 when a target crashed,
# leaked or ran out of memory.
set -uo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

# target, longest input in bytes: 64 pattern units and short texts; a command line of a few
# hundred characters; a configuration file of a few keys and comments; a history of a few lines.
targets=("pattern 384" "command_line 512" "config 1024" "history 4096")
TimeoutSeconds=10

failed=0
for entry in "${targets[@]}"; do
  read -r target max_len <<<"$entry"
  work=$build/fuzz-work/$target
  mkdir -p "$work/corpus" "$work/artifacts" "$work/slow"
  log=$work/log.txt
  echo "fuzz: $target for $seconds s (log: $log)"
  QM_FUZZ_SLOW_DIR=$work/slow "$build/fuzz/fuzz-${target//_/-}" -fork=1 -ignore_timeouts=1 \
    -timeout=$TimeoutSeconds -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1

  # The last status line of fork mode: "#runs: cov: N ft: N corp: N exec/s N oom/timeout/crash: a/b/c ...".
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
  corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$last")
  found=$(find "$work/artifacts" -type f | sort)
  timeouts=$(grep -c '/timeout-' <<<"$found")
  faults=$(grep -E '/(crash|leak|oom)-' <<<"$found" || true)
  slow=$(find "$work/slow" -type f -printf '%f\n' | sort -t- -k2 -n -r)
  slow_count=$(grep -c . <<<"$slow")
  echo "  ${runs:-0} runs, coverage ${cov:-0}, corpus ${corp:-0} inputs;" \
    "faults $(grep -c . <<<"$faults"), timeouts (> ${TimeoutSeconds} s) $timeouts, slow inputs (> 100 ms) $slow_count"
  [[ -n "$slow" ]] && echo "  slowest: $(head -n 3 <<<"$slow" | tr '\n' ' ')(in $work/slow)"
  if [[ -n "$faults" ]]; then
    failed=1
    echo "  FAULTS (replay one with $build/fuzz/fuzz-${target//_/-} FILE; once fixed, add it to fuzz/corpus/$target/):"
    sed 's/^/    /' <<<"$faults"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed)' "$log" | sort -u | sed 's/^/    /'
  fi
done
exit $failed
