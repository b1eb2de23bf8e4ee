# SPDX-License-Identifier: MIT
# Sourced by the packaging checks: verdicts, prerequisites and a scratch
# copy of the source tree, so that no check writes into the checkout.

pass() { echo "PASS: $*"; exit 0; }
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# need COMMAND PACKAGE...: skips the check unless each COMMAND is there.
need() {
	local command
	for command; do
		command -v "$command" >/dev/null || skip "$command is not installed (scripts/packages.d/packaging.txt)"
	done
}

# copy_source SRC DEST: the source tree as a release would hold it, without
# build directories or the git metadata, into DEST (emptied first).
copy_source() {
	local src=$1 dest=$2
	rm -rf "$dest"
	mkdir -p "$dest"
	tar -C "$src" -c --exclude='./build*' --exclude='./obj-*' --exclude=./.git \
		--exclude=./debian/tmp . | tar -x -C "$dest"
}

# run_logged LOG COMMAND...: runs the command with its output in LOG, and
# shows the log's end if it fails.
run_logged() {
	local log=$1
	shift
	if ! "$@" >"$log" 2>&1; then
		tail -n 60 "$log"
		fail "$* failed (log: $log)"
	fi
}

# recipe_var MAKEFILE NAME [VAR=VALUE...]: the value of NAME once MAKEFILE
# (a Buildroot recipe) is read with the given settings, the way Buildroot
# reads it; the package infrastructures are left undefined.
# license_files ROOT FILE...: every licence file a Buildroot recipe names
# exists in the source it builds (legal-info copies them).
license_files() {
	local root=$1 file
	shift
	for file; do
		[ -f "$root/$file" ] || fail "the recipe names the licence file $file, which does not exist"
	done
}

# lic_files_chksum ROOT VALUE: every file:// entry of a Yocto LIC_FILES_CHKSUM
# (relative to ROOT, or under ${CAMUTIL_SRC_DIR}) exists with its md5, as
# do_populate_lic checks.
lic_files_chksum() {
	local root=$1 entry path sum
	for entry in $2; do
		path=${entry#file://}
		path=${path%%;*}
		path=${path//\$\{CAMUTIL_SRC_DIR\}/$root}
		[ "${path#/}" != "$path" ] || path="$root/$path"
		sum=${entry##*md5=}
		[ -f "$path" ] || fail "LIC_FILES_CHKSUM names $path, which does not exist"
		[ "$(md5sum <"$path" | cut -d' ' -f1)" = "$sum" ] || fail "LIC_FILES_CHKSUM's md5 of $path is not the file's"
	done
}

recipe_var() {
	local mk=$1 name=$2
	shift 2
	make -s --no-print-directory -f - "$@" <<EOF_MK
qstrip = \$(strip \$(subst ",,\$(1)))
include $mk
\$(info \$($name))
all: ;
EOF_MK
}

# recipe_run MAKEFILE DIR NAME... [-- VAR=VALUE...]: runs the recipe's
# command blocks NAME... as Buildroot runs a step, with \$(@D) at DIR.
recipe_run() {
	local mk=$1 dir=$2 names=() settings=() name
	shift 2
	while [ $# -gt 0 ] && [ "$1" != -- ]; do names+=("$1"); shift; done
	[ $# -gt 0 ] && shift
	settings=("$@")
	{
		echo 'qstrip = $(strip $(subst ",,$(1)))'
		echo "include $mk"
		echo "$dir/.stamp:"
		for name in "${names[@]}"; do
			printf '\t$(%s)\n' "$name"
		done
	} | make -s --no-print-directory -f - "${settings[@]}" "$dir/.stamp"
}

# pkgconfig_client OUT SRC VERSION CC SYSROOT PCDIRS PCFLAGS RUNNER...:
# tests/abi/installed_client.c built by CC through pkg-config (with PCFLAGS,
# may be empty) against the camutil in SYSROOT, whose .pc files are in
# PCDIRS, then run through RUNNER...: it must say it runs VERSION.
pkgconfig_client() {
	local out=$1 src=$2 version=$3 cc=$4 sysroot=$5 pcdirs=$6 pcflags=$7 said
	shift 7
	# shellcheck disable=SC2046,SC2086
	"$cc" -std=c11 -Wall -Wextra -Werror -pedantic "$src/tests/abi/installed_client.c" \
		$(PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_LIBDIR="$pcdirs" \
			pkg-config $pcflags --cflags --libs camutil) -o "$out"
	said=$("$@" "$out")
	echo "$said"
	case "$said" in
	*"running $version,"*) ;;
	*) fail "the client $out does not run with camutil $version" ;;
	esac
}

# cmake_client DIR SRC VERSION CMAKE_ARG...: tests/abi/installed_client.c
# built in DIR as a CMake project that takes camutil VERSION with
# find_package; the arguments say where to look (and how to cross-build).
cmake_client() {
	local dir=$1 src=$2 version=$3
	shift 3
	rm -rf "$dir"
	mkdir -p "$dir"
	cat >"$dir/CMakeLists.txt" <<EOF_CM
cmake_minimum_required(VERSION 3.20)
project(client C)
find_package(camutil $version REQUIRED)
add_executable(client $src/tests/abi/installed_client.c)
target_link_libraries(client PRIVATE camutil::camutil)
EOF_CM
	run_logged "$dir.configure.log" cmake -S "$dir" -B "$dir/build" "$@"
	run_logged "$dir.build.log" cmake --build "$dir/build"
}
