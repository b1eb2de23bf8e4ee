#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_debug_vm.sh WORK_DIR SOURCE_DIR [PROGRAM...]: run_vm.sh's checks on the
# debug kernel (KASAN, lockdep with wait-type checks, atomic-sleep checks,
# debug objects, kmemleak, list debugging, UBSAN), built first if the cache
# lacks it, and then PTZ_FUZZ_SECONDS (default 60) of fuzzing the module
# (tests/vm/ptz_fuzz.c; PTZ_FUZZ_SEED repeats a run); any of the detectors'
# reports in the console log fails the run. Exit 77: skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fuzz_seconds=${PTZ_FUZZ_SECONDS:-60}
kernel=$("$here/build_kernel.sh") # exits with its status (77: skipped)
echo "debug kernel: $kernel"
# Every KASAN report, not only the first. Words the kernel does not know go
# to init's environment: they tell the fuzzing group what to do.
# The console is the early 8250 one, kept, and no other (no driver is named
# ttyNONE): it writes without the port's spinlock_t, which the wait-type
# checks would flag when the kernel prints from hard interrupt context, and
# the first such report turns lockdep off.
VM_CONSOLE="earlycon=uart8250,io,0x3f8,115200 keep_bootcon console=ttyNONE" \
	VM_KDIR=$kernel/kdir VM_KERNEL=$kernel/bzImage \
	VM_APPEND="kasan_multi_shot ptz_fuzz_seconds=$fuzz_seconds${PTZ_FUZZ_SEED:+ ptz_fuzz_seed=$PTZ_FUZZ_SEED} ${VM_APPEND:-}" \
	VM_TIMEOUT=${VM_TIMEOUT:-$((600 + fuzz_seconds * 2))} \
	VM_CONSOLE_CHECK="$here/console_check.sh" \
	exec "$here/../run_vm.sh" "$@"
