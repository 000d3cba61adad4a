#!/usr/bin/env bash
# Every program we build answers --help (its usage on standard output, exit
# 0) and refuses an unknown option (a message, a failing status), and
# neither leaves anything behind: a helper must not take "--help" for a
# file to write. Empty arguments (programs not built here) are skipped.
# The programs are checked side by side: most of the time is their loading.
set -u
check() {
  local program=$1 name work left
  name=$(basename "$program")
  work=$(mktemp -d)
  if ! (cd "$work" && timeout 60 "$program" --help >out 2>err) || [ ! -s "$work/out" ]; then
    echo "$name --help: no usage on standard output, or a failing status: $(head -c 300 "$work/err")"
  fi
  if (cd "$work" && timeout 60 "$program" --no-such-option >out 2>err) || [ ! -s "$work/err" ]; then
    echo "$name --no-such-option: not refused with a message"
  fi
  left=$(cd "$work" && ls -A | grep -v -x -e out -e err)
  [ -z "$left" ] || echo "$name: left $left"
  rm -rf "$work"
}
report=$(mktemp)
checked=0
for program in "$@"; do
  [ -n "$program" ] || continue
  checked=$((checked + 1))
  check "$program" >>"$report" &
done
wait
cat "$report"
echo "$checked programs checked"
[ ! -s "$report" ]
status=$?
rm -f "$report"
exit $status
