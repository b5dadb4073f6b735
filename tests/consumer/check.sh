#!/usr/bin/env bash
# Installs a build of the library into a temporary prefix, then builds and
# runs the consumer project against it twice: through find_package and
# through pkg-config.
# Usage: tests/consumer/check.sh <build-dir> [c++ compiler]
set -euo pipefail
build="$(cd "$1" && pwd)"
cxx="${2:-c++}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
# What the consumer writes stays in the prefix.
export ORVU_HOME="$prefix/home"

cmake --install "$build" --prefix "$prefix/usr" >/dev/null

echo "== find_package(OrvuFramework)"
cmake -S "$here" -B "$prefix/build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
cmake --build "$prefix/build" >/dev/null
"$prefix/build/consumer"

echo "== pkg-config orvuframework"
pc="$(dirname "$(find "$prefix/usr" -name orvuframework.pc)")"
export PKG_CONFIG_PATH="$pc${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
version="$(pkg-config --modversion orvuframework)"
# shellcheck disable=SC2046 # the flags are words
"$cxx" -std=c++20 -Wall -Wextra -DORVU_EXPECTED_VERSION="\"$version\"" "$here/main.cpp" \
  -o "$prefix/consumer-pc" $(pkg-config --cflags --libs orvuframework) \
  -Wl,-rpath,"$(pkg-config --variable=libdir orvuframework)"
"$prefix/consumer-pc"
