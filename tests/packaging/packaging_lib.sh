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
