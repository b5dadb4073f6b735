#!/usr/bin/env bash
# Installs a build of the library into a temporary prefix, then builds the
# consumer project against it twice, through find_package and through
# pkg-config, and runs each build: it plays a video of the loopback video
# service, which runs in a process of its own for both.
# Usage: tests/consumer/check.sh <build-dir> <c++ compiler> <video service program>
set -euo pipefail
build="$(cd "$1" && pwd)"
cxx="$2"
service_program="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
# What the consumer and the service write stays in the prefix.
export ORVU_HOME="$prefix/home"
mkdir -p "$ORVU_HOME/Documents"
token="consumer-token"
# Built as a host builds it: no compiler launcher from the calling
# environment, whose cache would land in the (scratch) home.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

# A host includes the umbrella header and nothing else of the package.
if grep -n '^#include "' "$here/main.cpp" | grep -v '"OrvuFramework/OrvuFramework.hpp"' >&2; then
  echo "consumer: main.cpp includes a header of the package beside the umbrella header" >&2
  exit 1
fi

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
# The compiler given, as a host of this install calls it.
mkdir "$prefix/bin"
"$here/host-cxx.sh" "$cxx" "$prefix/usr" "$prefix/bin/c++"
cxx="$prefix/bin/c++"

# The service prints its origin, its CA file and the video's id, then serves
# until its standard input closes. It starts while the program builds.
coproc service { exec "$service_program" "$ORVU_HOME/Documents" "$token"; }
# shellcheck disable=SC2154 # coproc sets it
service_pid=$service_PID

# The two builds of the program run side by side.
pc="$(dirname "$(find "$prefix/usr" -name orvuframework.pc)")"
export PKG_CONFIG_PATH="$pc${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
version="$(pkg-config --modversion orvuframework)"
# As the README says: the library's folder goes into the program's run path.
# shellcheck disable=SC2046 # the flags are words
"$cxx" -std=c++20 -Wall -Wextra -DORVU_EXPECTED_VERSION="\"$version\"" "$here/main.cpp" \
  -o "$prefix/consumer-pc" $(pkg-config --cflags --libs orvuframework) \
  -Wl,-rpath,"$(pkg-config --variable=libdir orvuframework)" &
pkg_config_build=$!
cmake -S "$here" -B "$prefix/build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
cmake --build "$prefix/build" >/dev/null
wait "$pkg_config_build"

read -r -t 60 origin <&"${service[0]}"
read -r -t 60 ca_file <&"${service[0]}"
read -r -t 60 video <&"${service[0]}"
echo "== find_package(OrvuFramework)"
"$prefix/build/consumer" "$origin" "$ca_file" "$video" "$token"
echo "== pkg-config orvuframework"
"$prefix/consumer-pc" "$origin" "$ca_file" "$video" "$token"

echo "== the video service"
eval "exec ${service[1]}>&-"
wait "$service_pid"
