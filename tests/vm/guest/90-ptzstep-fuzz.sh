# SPDX-License-Identifier: MIT
# Random commands, signals and module parameters against the real module
# (tests/vm/ptz_fuzz.c), where the kernel command line asks for it:
# ptz_fuzz_seconds=N, and ptz_fuzz_seed=S to repeat a run. The kernel hands
# such words to init as environment variables.
. /checks/lib.sh

if [ -z "${ptz_fuzz_seconds:-}" ]; then
	ok "fuzzing # SKIP not asked for in this VM"
else
	check "$ptz_fuzz_seconds s of fuzzing find nothing" ptz_fuzz "$ptz_fuzz_seconds" ${ptz_fuzz_seed:+"$ptz_fuzz_seed"}
fi
done_checks
