#!/usr/bin/env bash
# Every built program and library must find its libraries through $ORIGIN
# only: an empty or relative search-path entry means "the current
# directory", from which any library could be injected.
set -u
dir=${1:?usage: check_runpath.sh BINDIR}
checked=0
bad=0
for f in "$dir"/*; do
  [ -f "$f" ] || continue
  head -c 4 "$f" 2>/dev/null | grep -q $'\x7fELF' || continue
  checked=$((checked + 1))
  paths=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$paths" ] && continue
  IFS=':' read -r -a entries <<< "$paths:"
  # A trailing ':' keeps a final empty entry visible to the loop.
  n=$(( $(tr -cd ':' <<< "$paths" | wc -c) + 1 ))
  for ((i = 0; i < n; i++)); do
    e=${entries[$i]:-}
    case "$e" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) echo "BAD search path entry '$e' in $f ($paths)"; bad=1 ;;
    esac
  done
done
if [ "$checked" -eq 0 ]; then
  echo "no ELF files found in $dir"
  exit 1
fi
echo "$checked ELF files checked"
exit $bad
