#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_vm.sh WORK_DIR SOURCE_DIR [PROGRAM...]: builds the kernel modules
# against the installed Debian kernel headers, boots that same kernel under
# qemu (TCG, one CPU, fully preemptible) with an initramfs of busybox, the
# modules, the given statically linked programs and the check groups in
# tests/vm/guest/, and passes only if every group passed: qemu must exit
# through the debug-exit port with the success code and the results must end
# in "RESULT 0", and the console log holds no warning, BUG or oops (the
# verdict of vm_lib.sh, shared with run_vm_arm.sh). Exit 77 means the VM
# cannot run here (skipped).
#
# For other x86-64 kernels (a debug build, say), all optional:
#   VM_KDIR           module build tree (default: the installed Debian headers)
#   VM_KERNEL         kernel image to boot (needed with VM_KDIR)
#   VM_APPEND         more kernel command-line words
#   VM_CONSOLE        the kernel's console words (default: console=ttyS0)
#   VM_CONSOLE_CHECK  command run with the console log's path; fails the run
#                     if it fails (reports the kernel prints, such as KASAN's)
set -euo pipefail
work=$1 src=$2
shift 2
programs=("$@")
. "$src/tests/vm/vm_lib.sh"

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86 is not installed"
[ -x /bin/busybox ] && file -L /bin/busybox | grep -q 'statically linked' ||
	skip "busybox-static is not installed"
command -v cpio >/dev/null || skip "cpio is not installed"

mkdir -p "$work"
if [ -n "${VM_KDIR:-}" ]; then
	kdir=$VM_KDIR
	vmlinux=${VM_KERNEL:?VM_KDIR needs VM_KERNEL}
	kver=$(cat "$kdir/include/config/kernel.release")
	vm_kernel=$kver
	[ -s "$vmlinux" ] || fail "$vmlinux is missing"
else
	# The kernel to build for and to boot: whatever linux-headers-amd64 brings.
	kver=$("$src/scripts/installed-kernel-version.sh")
	[ -n "$kver" ] || skip "linux-headers-amd64 is not installed"
	vm_kernel=$kver
	kdir=/usr/src/linux-headers-$kver
	[ -d "$kdir" ] || skip "$kdir is missing"
	kernel_dir="$work/kernel-$kver"
	vmlinux="$kernel_dir/vmlinux"
	if [ ! -s "$vmlinux" ]; then
		mkdir -p "$kernel_dir"
		# Downloaded and unpacked only: installing it would rewrite /boot.
		(cd "$kernel_dir" && { apt-get download -q "linux-image-$kver" 2>/dev/null ||
			{ apt-get -o DPkg::Lock::Timeout=300 update -q >/dev/null && apt-get download -q "linux-image-$kver"; }; })
		dpkg-deb --fsys-tarfile "$kernel_dir"/linux-image-"$kver"_*.deb |
			tar -x -C "$kernel_dir" "./boot/vmlinuz-$kver"
		python3 "$src/tests/vm/extract_vmlinux.py" "$kernel_dir/boot/vmlinuz-$kver" "$vmlinux"
		rm -f "$kernel_dir"/linux-image-"$kver"_*.deb
	fi
fi

vm_build_modules "$kdir" "$work/modules" "$src"
vm_initramfs "$work" "$src" /bin/busybox "$work/modules" "${programs[@]}"
vm_boot "$work" qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nodefaults \
	-display none -no-reboot -kernel "$vmlinux" -initrd "$work/initramfs.gz" \
	-append "${VM_CONSOLE:-console=ttyS0} panic=-1 oops=panic preempt=full loglevel=7 ${VM_APPEND:-}" \
	-serial "file:$work/console.log" -serial "file:$work/results.log" \
	-device isa-debug-exit,iobase=0xf4,iosize=0x04
