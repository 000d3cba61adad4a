#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks it as a newcomer would
# use it: what is installed and where, that every installed program and
# library finds its libraries inside the prefix, and that a C99 program
# builds and runs against the libraries through the CMake package and
# through pkg-config.
#   check_install.sh BUILD_DIR SOURCE_DIR LIBDIR C_COMPILER [C_FLAGS [LINK_FLAGS]]
set -euo pipefail
export LC_ALL=C
build=$1 source=$2 libdir=$3 cc=$4 cflags=${5:-} ldflags=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Headers: the two public ones and what they and a C++ caller include.
headers=$(cd "$prefix/include/yorvane" && ls | tr '\n' ' ')
[ "$headers" = "yexception.h yexport.h ymd_format.h ymdlib.h ytxlib.h " ] ||
  fail "installed headers: $headers"
# Exported targets: the public libraries only.
exported=$(sed -n 's/^add_library(\([^ ]*\) .*/\1/p' "$prefix/$libdir/cmake/Yorvane/YorvaneTargets.cmake" |
  sort | tr '\n' ' ')
[ "$exported" = "Yorvane::ymdlib Yorvane::ytxlib " ] || fail "exported targets: $exported"
# Private libraries: run-time files only, each needed by something installed.
[ -z "$(find "$prefix/$libdir/yorvane" -name '*.so')" ] || fail "a private library has a development link"
needed=$(for f in "$prefix"/bin/* "$prefix/$libdir"/*.so.* "$prefix/$libdir"/yorvane/*.so.*; do
  readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u)
for lib in "$prefix/$libdir"/yorvane/*.so.*; do
  [ -L "$lib" ] || continue
  grep -qx "$(basename "$lib")" <<<"$needed" || fail "$(basename "$lib") is installed but nothing needs it"
done
# Everything loads from inside the prefix, without a library path.
for f in "$prefix"/bin/* "$prefix/$libdir"/*.so.* "$prefix/$libdir"/yorvane/*.so.*; do
  [ -L "$f" ] && continue
  deps=$(env -u LD_LIBRARY_PATH ldd "$f")
  ! grep -q "not found" <<<"$deps" || fail "$f: $deps"
  for ours in libytxlib libymdlib libsysbase libystdlib libphyslib; do
    if grep -q "$ours" <<<"$deps"; then
      grep "$ours" <<<"$deps" | grep -q "=> $prefix/" || fail "$f loads $ours from outside the prefix"
    fi
  done
done

texture=$source/samples/sample.ytx model=$source/samples/models/walker.ymd
expected=$'texture 128 x 128 x 4, 8 of 8 frames\nmodel 2 level(s) of detail'

# A C99 consumer through the CMake package...
cmake -S "$source/tests/build/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$("$work/cmake/consumer" "$texture" "$model")" = "$expected" ] || fail "CMake consumer"

# ...and through pkg-config, which needs the run-time path of a prefix the
# loader does not search.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2086,SC2046  # flags are lists of words
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror $cflags "$source/tests/build/consumer/consumer.c" \
  $(pkg-config --cflags --libs ytxlib ymdlib) -Wl,-rpath,"$prefix/$libdir" $ldflags -o "$work/pc-consumer"
[ "$("$work/pc-consumer" "$texture" "$model")" = "$expected" ] || fail "pkg-config consumer"
echo "installed tree and both C consumers good"
