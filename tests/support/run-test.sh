#!/usr/bin/env bash
# Runs one test executable and fails it on any Qt warning, critical or system message that the
# test did not expect (QTest::ignoreMessage) and that the allowlist does not excuse.
set -u
allowlist=$1
shift
out=$(mktemp)
# Remembered settings start empty on every run and never touch the user's own.
config=$(mktemp -d)
trap 'rm -f "$out"; rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config
"$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
patterns=$(grep -v '^[[:space:]]*#' "$allowlist" | grep -v '^[[:space:]]*$' || true)
unexpected=$(grep -E '^(QWARN|QCRITICAL|QSYSTEM|QFATAL) ' "$out" || true)
if [ -n "$patterns" ] && [ -n "$unexpected" ]; then
    unexpected=$(printf '%s\n' "$unexpected" | grep -v -E -f <(printf '%s\n' "$patterns") || true)
fi
if [ -n "$unexpected" ]; then
    echo "FAIL: unexpected Qt messages:"
    printf '%s\n' "$unexpected"
    [ "$rc" -eq 0 ] && rc=1
fi
exit "$rc"
