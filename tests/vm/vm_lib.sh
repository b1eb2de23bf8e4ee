# SPDX-License-Identifier: MIT
# Sourced by the VM runners (run_vm.sh for x86-64, run_vm_arm.sh for ARMv7):
# the module builds, the initramfs and the verdict, which every VM shares.
# Each run ends with one line, PASS, FAIL or SKIP, naming the kernel once it
# is known (vm_kernel).
vm_kernel=''

vm_said() { echo "$1: $2${vm_kernel:+ (kernel $vm_kernel)}"; }
skip() { vm_said SKIP "$*"; exit 77; }
fail() { vm_said FAIL "$*"; exit 1; }

# vm_build_module KDIR OUT NAME FROM [MAKE ARG...]: the module sources in FROM
# copied to OUT/NAME (the build writes beside them) and built there with
# W=1; fails the run on an error or a single warning.
vm_build_module() {
	local kdir=$1 out=$2 name=$3 from=$4
	shift 4
	cp -r "$from" "$out/$name"
	if ! make -s -j "$(nproc)" -C "$kdir" "$@" M="$out/$name" W=1 modules >"$out/$name.log" 2>&1; then
		cat "$out/$name.log"
		fail "module $name does not build"
	fi
	if grep -q 'warning:' "$out/$name.log"; then
		cat "$out/$name.log"
		fail "module $name builds with warnings"
	fi
}

# vm_build_modules KDIR OUT SRC [MAKE ARG...]: the test chip and the
# driver, into OUT (emptied first).
vm_build_modules() {
	local kdir=$1 out=$2 src=$3
	shift 3
	rm -rf "$out"
	mkdir -p "$out"
	vm_build_module "$kdir" "$out" gpio_testchip "$src/tests/vm/gpio_testchip" "$@"
	vm_build_module "$kdir" "$out" ptzstep "$src/ptzstep" "$@"
}

# vm_copy_libraries ROOT DIR...: the shared libraries that ROOT/bin's
# programs need, and those that they need in turn, copied from the first of
# the DIRs that has each into ROOT/lib (where the guest's loader looks).
vm_copy_libraries() {
	local root=$1 pending seen=' ' lib dir
	shift
	pending=("$root"/bin/*)
	while [ ${#pending[@]} -gt 0 ]; do
		for lib in $(readelf -d "${pending[0]}" 2>/dev/null |
			sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
			case $seen in *" $lib "*) continue ;; esac
			seen+="$lib "
			for dir; do
				[ -e "$dir/$lib" ] && break
			done
			[ -e "$dir/$lib" ] || fail "no $lib for the guest in $*"
			cp -L "$dir/$lib" "$root/lib/"
			pending+=("$root/lib/$lib")
		done
		pending=("${pending[@]:1}")
	done
}

# vm_initramfs WORK SRC BUSYBOX MODULES [PROGRAM...]: WORK/initramfs.gz with
# the static BUSYBOX, the programs, the modules built into MODULES, the check
# groups of tests/vm/guest/ and its init. Modules the kernel needs before the
# checks (its virtio console, say) go in vm_boot_modules: init loads them.
# Programs that are not static get their libraries from vm_library_dirs.
vm_boot_modules=()
vm_library_dirs=()
vm_initramfs() {
	local work=$1 src=$2 busybox=$3 modules=$4 root="$1/rootfs" p
	shift 4
	rm -rf "$root"
	mkdir -p "$root"/{bin,lib,dev,proc,sys,modules/boot,checks,tmp}
	cp "$busybox" "$root/bin/busybox"
	for p in "$@"; do
		cp "$p" "$root/bin/"
	done
	if [ ${#vm_library_dirs[@]} -gt 0 ]; then
		vm_copy_libraries "$root" "${vm_library_dirs[@]}"
	fi
	find "$modules" -name '*.ko' -exec cp {} "$root/modules/" \;
	for p in "${vm_boot_modules[@]}"; do
		cp "$p" "$root/modules/boot/"
	done
	cp "$src"/tests/vm/guest/*.sh "$root/checks/"
	cp "$src/tests/vm/guest/init" "$root/init"
	chmod +x "$root/init"
	(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$work/initramfs.gz")
}

# vm_boot WORK QEMU [ARG...]: runs qemu, whose arguments send the kernel's
# console to WORK/console.log and the guest's results to WORK/results.log,
# and gives the verdict. A panic resets, which -no-reboot turns into exit 0;
# a hang is cut by the timeout; success is exit status (0 << 1) | 1 from
# vm_exit, and results that end in "RESULT 0". The whole boot's log, as the
# host saw it, must hold no warning, BUG or oops: a check group's dmesg -c
# cannot hide one from here.
vm_boot() {
	local console="$1/console.log" results="$1/results.log" status=0
	shift
	: >"$console"
	: >"$results"
	timeout "${VM_TIMEOUT:-600}" "$@" </dev/null || status=$?
	# The guest's tty turns line ends into CR LF.
	tr -d '\r' <"$results" >"$results.txt"
	cat "$results.txt"
	if [ "$status" -ne 1 ] || [ "$(tail -n 1 "$results.txt")" != "RESULT 0" ]; then
		echo "last console lines:"
		tail -n 40 "$console"
		fail "qemu exited with $status, the results end in \"$(tail -n 1 "$results.txt")\""
	fi
	if grep -qE 'WARNING:|BUG:|Oops' "$console"; then
		# Each report with its stack: from its first line to its end marker.
		awk '/cut here|WARNING:|BUG:|Oops/ { on = 1 } on { print; n++ }
			/---\[ end trace/ { on = 0 } n >= 300 { exit }' "$console"
		fail "the kernel warned (its reports above)"
	fi
	if [ -n "${VM_CONSOLE_CHECK:-}" ] && ! $VM_CONSOLE_CHECK "$console"; then
		fail "$VM_CONSOLE_CHECK found reports in the console log"
	fi
	vm_said PASS "every check group passed in the VM"
}
