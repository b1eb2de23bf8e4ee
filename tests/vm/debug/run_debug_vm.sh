#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_debug_vm.sh WORK_DIR SOURCE_DIR [PROGRAM...]: run_vm.sh's checks on the
# debug kernel (KASAN, lockdep, atomic-sleep checks, debug objects, kmemleak,
# list debugging, UBSAN), built first if the cache lacks it; any of their
# reports in the console log fails the run. Exit 77: skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kernel=$("$here/build_kernel.sh") # exits with its status (77: skipped)
echo "debug kernel: $kernel"
# Every KASAN report, not only the first.
VM_KDIR=$kernel/kdir VM_KERNEL=$kernel/bzImage \
	VM_APPEND="kasan_multi_shot ${VM_APPEND:-}" \
	VM_CONSOLE_CHECK="$here/console_check.sh" \
	exec "$here/../run_vm.sh" "$@"
