#!/usr/bin/env bash
# The process scenarios of tests/e2e (current and older pair) with the programs built under the
# thread sanitizer (preset tsan, which builds only what those scenarios run) and the tasks of each
# program running truly in parallel (SCM_SIM_PARALLEL_TASKS=1). Fails when a scenario fails or
# when any program reported a race that tests/e2e/tsan.supp does not list.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
cmake --preset tsan
cmake --build --preset tsan
built=$SECONDS
reports=$(mktemp -d)
export SCM_SIM_PARALLEL_TASKS=1
export TSAN_OPTIONS="log_path=$reports/report halt_on_error=0 suppressions=$PWD/tests/e2e/tsan.supp"
status=0
out=$(mktemp)
build/tsan/tests/e2e/scm_e2e_test --gtest_filter='CiScenarios/*' 2>&1 | tee "$out" || status=$?
# A scenario that failed (a time limit under the sanitizer's slowdown) runs once more, as the
# test presets repeat a failure once; a race reported by either run still fails the step.
if [ "$status" -ne 0 ]; then
  failed=$(sed -nE 's/^\[  FAILED  \] (CiScenarios\/[^ ,]+).*/\1/p' "$out" | sort -u | paste -sd: -)
  if [ -n "$failed" ]; then
    echo "=== tsan: once more: $failed"
    status=0
    build/tsan/tests/e2e/scm_e2e_test --gtest_filter="$failed" || status=$?
  fi
fi
rm -f "$out"
count=$(find "$reports" -type f | wc -l)
if [ "$count" -ne 0 ]; then
  cat "$reports"/*
  echo "thread sanitizer: $count program(s) reported races"
  status=1
fi
rm -rf "$reports"
echo "=== tsan: build $((built - start)) s, tests $((SECONDS - built)) s ==="
exit "$status"
