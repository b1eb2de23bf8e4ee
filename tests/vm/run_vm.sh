#!/usr/bin/env bash
# run_vm.sh WORK_DIR SOURCE_DIR [PROGRAM...]: builds the kernel modules
# against the installed Debian kernel headers, boots that same kernel under
# qemu (TCG, one CPU, fully preemptible) with an initramfs of busybox, the
# modules, the given statically linked programs and the check groups in
# tests/vm/guest/, and passes only if every group passed: qemu must exit
# through the debug-exit port with the success code and the results must end
# in "RESULT 0", and the console log holds no warning, BUG or oops. Exit 77
# means the VM cannot run here (skipped).
#
# For other x86-64 kernels (a debug build, say), all optional:
#   VM_KDIR           module build tree (default: the installed Debian headers)
#   VM_KERNEL         kernel image to boot (needed with VM_KDIR)
#   VM_APPEND         more kernel command-line words
#   VM_CONSOLE_CHECK  command run with the console log's path; fails the run
#                     if it fails (reports the kernel prints, such as KASAN's)
set -euo pipefail
work=$1 src=$2
shift 2
programs=("$@")

skip() { echo "SKIP: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86 is not installed"
[ -x /bin/busybox ] && file -L /bin/busybox | grep -q 'statically linked' ||
	skip "busybox-static is not installed"
command -v cpio >/dev/null || skip "cpio is not installed"

mkdir -p "$work"
if [ -n "${VM_KDIR:-}" ]; then
	kdir=$VM_KDIR
	vmlinux=${VM_KERNEL:?VM_KDIR needs VM_KERNEL}
	[ -s "$vmlinux" ] || { echo "FAIL: $vmlinux is missing"; exit 1; }
	kver=$(cat "$kdir/include/config/kernel.release")
else
	# The kernel to build for and to boot: whatever linux-headers-amd64 brings.
	kver=$("$src/scripts/installed-kernel-version.sh")
	[ -n "$kver" ] || skip "linux-headers-amd64 is not installed"
	kdir=/usr/src/linux-headers-$kver
	[ -d "$kdir" ] || skip "$kdir is missing"
	kernel_dir="$work/kernel-$kver"
	vmlinux="$kernel_dir/vmlinux"
fi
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

# Modules: the test chip and, when present, the driver; W=1 must stay quiet.
modules="$work/modules"
rm -rf "$modules"
mkdir -p "$modules"
build_module() {
	local name=$1 from=$2
	cp -r "$from" "$modules/$name"
	if ! make -s -C "$kdir" M="$modules/$name" W=1 modules >"$modules/$name.log" 2>&1; then
		cat "$modules/$name.log"
		echo "FAIL: module $name does not build"
		exit 1
	fi
	if grep -q 'warning:' "$modules/$name.log"; then
		cat "$modules/$name.log"
		echo "FAIL: module $name builds with warnings"
		exit 1
	fi
}
build_module gpio_testchip "$src/tests/vm/gpio_testchip"
[ -f "$src/ptzstep/Kbuild" ] && build_module ptzstep "$src/ptzstep"

# The initramfs.
root="$work/rootfs"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,modules,checks,tmp}
cp /bin/busybox "$root/bin/"
for p in "${programs[@]}"; do
	cp "$p" "$root/bin/"
done
find "$modules" -name '*.ko' -exec cp {} "$root/modules/" \;
cp "$src"/tests/vm/guest/*.sh "$root/checks/"
cp "$src/tests/vm/guest/init" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$work/initramfs.gz")

# Boot. A panic reboots, which -no-reboot turns into exit 0; a hang is cut
# by the timeout; success is the debug-exit code (0 << 1) | 1.
console="$work/console.log" results="$work/results.log"
: >"$console"
: >"$results"
status=0
timeout "${VM_TIMEOUT:-600}" qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nodefaults \
	-display none -no-reboot -kernel "$vmlinux" -initrd "$work/initramfs.gz" \
	-append "console=ttyS0 panic=-1 oops=panic preempt=full loglevel=7 ${VM_APPEND:-}" \
	-serial "file:$console" -serial "file:$results" \
	-device isa-debug-exit,iobase=0xf4,iosize=0x04 || status=$?

# The guest's tty turns line ends into CR LF.
tr -d '\r' <"$results" >"$results.txt"
cat "$results.txt"
if [ "$status" -ne 1 ] || [ "$(tail -n 1 "$results.txt")" != "RESULT 0" ]; then
	echo "FAIL: qemu exited with $status; last console lines:"
	tail -n 40 "$console"
	exit 1
fi
# The whole boot's log, as the host saw it: a check group's dmesg -c cannot
# hide a warning from here.
if grep -nE 'WARNING:|BUG:|Oops' "$console"; then
	echo "FAIL: the kernel warned (console log above)"
	exit 1
fi
if [ -n "${VM_CONSOLE_CHECK:-}" ] && ! $VM_CONSOLE_CHECK "$console"; then
	echo "FAIL: $VM_CONSOLE_CHECK found reports in the console log"
	exit 1
fi
echo "PASS: every check group passed in the VM (kernel $kver)"
