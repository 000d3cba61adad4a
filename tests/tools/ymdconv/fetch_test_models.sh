#!/usr/bin/env bash
# Fetches the outside models that the ymdconv tests convert (Minetest's
# game and the mods Debian packages, with their images) from Debian's archive
# and unpacks them under DEST/root, once: a later run finds DEST/.fetched
# naming the same packages and does nothing. The packages are unpacked, never installed, so none of
# their game dependencies comes along. Their licences (CC BY-SA) stay with
# them: nothing fetched here is ever committed.
#   fetch_test_models.sh DEST
set -euo pipefail

dest=${1:?usage: fetch_test_models.sh DEST}
packages=(minetest-data minetest-mod-3d-armor minetest-mod-maidroid minetest-mod-homedecor
  minetest-mod-pipeworks minetest-mod-xdecor minetest-mod-mobs-redo
  minetest-mod-character-creator minetest-mod-throwing-arrows)
[ -f "$dest/.fetched" ] && [ "$(cat "$dest/.fetched")" = "${packages[*]}" ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/ymdconv-models.XXXXXX")
trap 'rm -rf "$work"' EXIT
sandbox=()
# As root, apt would hand the download to its _apt user, who cannot write here.
[ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)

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
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
mkdir -p "$dest"
rm -rf "$dest/root"
mv "$work/root" "$dest/root"
echo "${packages[*]}" >"$dest/.fetched"
