#!/usr/bin/env bash
# Fetches the outside models that the ymdconv tests convert (Minetest's
# game and the mods Debian packages, with their images) from Debian's archive
# and unpacks them under DEST/root, once: a later run finds DEST/.fetched
# naming the same packages and does nothing. Cube 2's models (IQM and MD5
# characters and weapons) come from a package of 173 MB, kept apart under
# DEST/cube2 with a key of its own so that neither set refetches the other,
# and only its packages/models folder is unpacked. The packages are unpacked, never installed, so none of
# their game dependencies comes along. Their licences (CC BY-SA) stay with
# them: nothing fetched here is ever committed.
#   fetch_test_models.sh DEST
set -euo pipefail

dest=${1:?usage: fetch_test_models.sh DEST}
minetest=(minetest-data minetest-mod-3d-armor minetest-mod-maidroid minetest-mod-homedecor
  minetest-mod-pipeworks minetest-mod-xdecor minetest-mod-mobs-redo
  minetest-mod-character-creator minetest-mod-throwing-arrows)
sandbox=()
# As root, apt would hand the download to its _apt user, who cannot write here.
[ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)

# fetch INTO PATTERN PACKAGE...: downloads the packages and unpacks the
# paths of theirs that match PATTERN under INTO/root, unless INTO/.fetched
# already names them.
fetch() {
  local into=$1 pattern=$2
  shift 2
  local packages=("$@")
  [ -f "$into/.fetched" ] && [ "$(cat "$into/.fetched")" = "${packages[*]}" ] && return 0
  work=$(mktemp -d "${TMPDIR:-/tmp}/ymdconv-models.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  download() { (cd "$work" && apt-get download -qq "${sandbox[@]}" "${packages[@]}"); }
  if ! download; then
    echo "fetch_test_models: download failed; refreshing the package lists and retrying" >&2
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq || true; else sudo -n apt-get update -qq || true; fi
    if ! download; then
      echo "fetch_test_models: cannot download ${packages[*]} from Debian's archive;" \
           "the ymdconv tests of real models need them" >&2
      exit 1
    fi
  fi
  mkdir "$work/root"
  for deb in "$work"/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/root" --wildcards "$pattern"
    rm "$deb"  # the large one is not kept beside its unpacked part
  done
  mkdir -p "$into"
  rm -rf "$into/root"
  mv "$work/root" "$into/root"
  echo "${packages[*]}" >"$into/.fetched"
  rm -rf "$work"
  trap - EXIT
}

fetch "$dest" '*' "${minetest[@]}"
fetch "$dest/cube2" './usr/share/games/cube2/packages/models/*' cube2-data
