#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh BUILD_DIR HERE CC CMAKE [TOOLCHAIN|- [EMULATOR...]]: installs
# into a scratch prefix and builds a small C program against it twice:
# through pkg-config and through find_package(camutil) (found by
# CMAKE_PREFIX_PATH alone, also in a cross build), and runs the installed
# tools from there with no library path set. A cross build passes its
# toolchain file and the emulator that runs the client; CLIENT_CFLAGS and
# CLIENT_SOURCES carry what a sanitized build's clients need.
set -euo pipefail
build=$1 here=$2 cc=$3 cmake=$4 toolchain=${5:--}
shift 4
[ $# -gt 0 ] && shift
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

pc=$(dirname "$(find "$prefix" -name camutil.pc | head -n 1)")
export PKG_CONFIG_PATH="$pc"
# shellcheck disable=SC2046
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic ${CLIENT_CFLAGS:-} "$here/installed_client.c" ${CLIENT_SOURCES:-} \
	$(pkg-config --cflags --libs camutil) -o "$work/client"
libdir=$(pkg-config --variable=libdir camutil)
out=$(LD_LIBRARY_PATH="$libdir" "${emulator[@]}" "$work/client")
echo "$out"
# One source of truth: the installed header says the project's version.
case "$out" in
*"camutil ${PROJECT_VERSION:?} ("*) ;;
*) echo "installed version.h does not say $PROJECT_VERSION"; exit 1 ;;
esac
echo "pkg-config client ok"

mkdir -p "$work/cm"
cat >"$work/cm/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.20)
project(client C)
find_package(camutil REQUIRED)
add_executable(client $here/installed_client.c ${CLIENT_SOURCES:-})
target_link_libraries(client PRIVATE camutil::camutil)
CM
cross=()
[ "$toolchain" != - ] && cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
"$cmake" -S "$work/cm" -B "$work/cm/build" -DCMAKE_PREFIX_PATH="$prefix" "${cross[@]}" \
	-DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="${CLIENT_CFLAGS:-}" \
	-DCMAKE_EXE_LINKER_FLAGS="${CLIENT_CFLAGS:-}" >/dev/null
"$cmake" --build "$work/cm/build" >/dev/null
"${emulator[@]}" "$work/cm/build/client"
echo "find_package client ok"

# The driver's interface and tools: a client of the installed ioctl header,
# and the installed simulator running its installed demo on its preset.
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic ${CLIENT_CFLAGS:-} -I"$prefix/include" \
	"$here/motor_client.c" ${CLIENT_SOURCES:-} -o "$work/motor_client"
"${emulator[@]}" "$work/motor_client"
# Leak checks cannot run under user-mode emulation.
asan=${ASAN_OPTIONS:-}
[ ${#emulator[@]} -eq 0 ] || asan="detect_leaks=0${asan:+:$asan}"
if [ "${WITH_TOOLS:-1}" = 1 ]; then
tools=(camarp camresolve ptzctl)
pages=(man1/camresolve.1 man1/ptzctl.1 man8/camarp.8 man4/ptzstep.4)
if [ "${WITH_PTZSIM:-1}" = 1 ]; then
	tools+=(ptzsim)
	pages+=(man1/ptzsim.1)
fi
for tool in "${tools[@]}"; do
	[ -x "$prefix/bin/$tool" ] || { echo "$tool is not installed"; exit 1; }
	# From the installed tree as it is: the run path leads to the library.
	version=$(env -u LD_LIBRARY_PATH ASAN_OPTIONS="$asan" "${emulator[@]}" "$prefix/bin/$tool" --version) ||
		{ echo "installed $tool --version failed"; exit 1; }
	case "$version" in
	*"$PROJECT_VERSION"*) ;;
	*) echo "installed $tool --version says \"$version\""; exit 1 ;;
	esac
done
for page in "${pages[@]}"; do
	[ -n "$(find "$prefix" -path "*/man/$page")" ] || { echo "manual page $page is not installed"; exit 1; }
done
fi
if [ "${WITH_TOOLS:-1}" = 1 ] && [ "${WITH_PTZSIM:-1}" = 1 ]; then
share="$prefix/share/ptzsim"
# shellcheck disable=SC2046
(cd "$work" && ASAN_OPTIONS=$asan "${emulator[@]}" "$prefix/bin/ptzsim" $(cat "$share/head.params") \
	--script "$share/demo.script" >"$work/ptzsim.out")
grep -q ' end: ' "$work/ptzsim.out" || { cat "$work/ptzsim.out"; echo "installed ptzsim demo failed"; exit 1; }
fi
echo "installed driver header and tools ok"

[ "${SHARED:-1}" = 1 ] || exit 0
soname=$(${OBJDUMP:-objdump} -p "$libdir/libcamutil.so" | awk '/SONAME/ {print $2}')
case "$soname" in
"libcamutil.so.${PROJECT_VERSION%%.*}") echo "SONAME $soname" ;;
*) echo "SONAME $soname is not libcamutil.so.${PROJECT_VERSION%%.*}"; exit 1 ;;
esac
