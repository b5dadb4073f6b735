#!/usr/bin/env bash
# Writes to OUT a command that compiles and links a host with the C++ compiler
# CXX against the library installed in PREFIX, adding the FLAGs to each call.
#
# A library built with sanitizers passes its -fsanitize options on to hosts,
# and it needs its own compiler's sanitizer runtimes. A library built with g++
# needs g++'s, and clang++'s own refuse to share a process with them
# ("incompatible ASan runtimes"), while clang++'s instrumented code runs on
# g++'s. So a clang++ host of such a library keeps the package's options for
# compiling, and links g++'s runtimes the way g++ links them instead of its
# own: first, so that they load first, with g++'s start-up object for each
# that has one, which sets the runtime up before any library's constructor
# runs (set up later, from within one, the address sanitizer left a lock of
# the C library's locale code broken, and the host hung in exit).
# Usage: tests/consumer/host-cxx.sh <c++ compiler> <install prefix> <out> [flag...]
set -euo pipefail
cxx="$1" prefix="$2" out="$3"
shift 3
if ! compiler="$(command -v "$cxx")"; then
  echo "host-cxx: no C++ compiler $cxx" >&2
  exit 1
fi
library="$(find "$prefix" -name libOrvuFramework.so -print -quit)"
if [[ -z "$library" ]]; then
  echo "host-cxx: no libOrvuFramework.so under $prefix" >&2
  exit 1
fi
# g++'s runtimes: the sanitizer libraries the library needs by name.
runtimes=()
# Read whole first: grep -q would stop reading at its match, and under
# pipefail the compiler's broken pipe would read as "not clang".
macros="$("$compiler" -dM -E -x c++ /dev/null)"
if grep -q '^#define __clang__ ' <<<"$macros"; then
  mapfile -t runtimes < <(readelf -d "$library" |
    sed -n 's/.*(NEEDED).*\[\(lib[a-z]*san\.so[.0-9]*\)\]$/\1/p')
fi

{
  echo '#!/usr/bin/env bash'
  if ((${#runtimes[@]} > 0)); then
    printf 'runtimes=('
    for runtime in "${runtimes[@]}"; do
      start="$(g++ -print-file-name="${runtime%%.so*}_preinit.o")"
      if [[ "$start" == /* ]]; then printf '%q ' "$start"; fi
    done
    printf -- '-Wl,--push-state,--no-as-needed'
    printf ' -l:%q' "${runtimes[@]}"
    printf ' -Wl,--pop-state)\n'
    # Only calls that carry the package's -fsanitize options change.
    cat <<'EOF'
sanitized=0 linking=1
for arg in "$@"; do
  case "$arg" in
    -fsanitize=*) sanitized=1 ;;
    -c | -E | -S) linking=0 ;;
  esac
done
extra=()
if ((sanitized == 1)); then extra=(-fno-sanitize-link-runtime); fi
if ((sanitized == 1 && linking == 1)); then extra+=("${runtimes[@]}"); fi
EOF
    # shellcheck disable=SC2016 # expanded when the command runs
    printf 'exec %q "${extra[@]}"' "$compiler"
  else
    printf 'exec %q' "$compiler"
  fi
  if (($# > 0)); then printf ' %q' "$@"; fi
  printf ' "$@"\n'
} >"$out"
chmod +x "$out"
