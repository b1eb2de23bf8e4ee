#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build_kernel.sh: builds, once, the x86-64 debug kernel for the test VM from
# Debian's linux-source-6.1 (tinyconfig plus debug.config) and prints the
# directory holding it: bzImage, and kdir/, the tree out-of-tree modules are
# built against. Built in a cache outside the clone, keyed by the source
# version, the compiler, debug.config and this script, so later runs and
# fresh clones reuse it:
#   $PTZ_VM_CACHE, else /var/cache/ptzstep-vm as root,
#   else ${XDG_CACHE_HOME:-$HOME/.cache}/ptzstep-vm.
# JOBS sets the build's parallelism (default: the usable cores). Exit 77
# means the source is not installed (skipped).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fragment=$here/debug.config
tarball=/usr/src/linux-source-6.1.tar.xz

[ -r "$tarball" ] || { echo "SKIP: linux-source-6.1 is not installed" >&2; exit 77; }
for tool in bison flex bc gcc make; do
	command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done

version=$(dpkg-query -W -f='${Version}' linux-source-6.1)
# Modules must be built by the compiler that built the kernel.
compiler=$(gcc --version | head -n 1)
key=$({ echo "$version"; echo "$compiler"; cat "$fragment" "$here/build_kernel.sh"; } | sha256sum | cut -c 1-16)
if [ -n "${PTZ_VM_CACHE:-}" ]; then
	cache=$PTZ_VM_CACHE
elif [ "$(id -u)" -eq 0 ]; then
	cache=/var/cache/ptzstep-vm
else
	cache=${XDG_CACHE_HOME:-$HOME/.cache}/ptzstep-vm
fi
entry=$cache/debug-$key
mkdir -p "$cache"

# Other keys' entries go once unused for a week (a run takes minutes), and
# so do the trees of failed builds.
prune_others() {
	local old dir
	for old in "$cache"/debug-*.lock; do
		[ "$old" = "$entry.lock" ] && continue
		dir=${old%.lock}
		(
			flock -n 9 || exit 0
			rm -rf "$dir.build"
			if [ ! -f "$dir/done" ] || [ -n "$(find "$dir/done" -mtime +7)" ]; then
				rm -rf "$dir" "$old"
			fi
		) 9>"$old"
	done
}

# One build at a time; whoever waited finds it done.
exec 9>"$entry.lock"
flock 9
if [ -f "$entry/done" ]; then
	touch "$entry/done"
	prune_others
	echo "$entry"
	exit 0
fi

scratch=$entry.build
rm -rf "$scratch" "$entry"
mkdir -p "$scratch"
log=$scratch/build.log
echo "building the debug kernel (linux-source $version) in $scratch, log in $log" >&2
tar -xf "$tarball" -C "$scratch"
tree=$scratch/linux-source-6.1
kmake() {
	make -C "$tree" KBUILD_BUILD_USER=ptzstep KBUILD_BUILD_HOST=vm "$@" >>"$log" 2>&1 || {
		tail -n 60 "$log" >&2
		echo "FAIL: make $* (log: $log)" >&2
		exit 1
	}
}

kmake tinyconfig
"$tree/scripts/kconfig/merge_config.sh" -m -O "$tree" "$tree/.config" "$fragment" >>"$log" 2>&1
kmake olddefconfig
# merge_config and olddefconfig only warn about what they drop.
missing=()
while read -r line; do
	case $line in
	CONFIG_*=*)
		grep -qxF -- "$line" "$tree/.config" || missing+=("$line") ;;
	"# CONFIG_"*" is not set")
		sym=${line#\# }
		sym=${sym%% *}
		! grep -q "^$sym=" "$tree/.config" || missing+=("$line") ;;
	esac
done <"$fragment"
if [ ${#missing[@]} -ne 0 ]; then
	printf 'FAIL: not in the configured kernel: %s\n' "${missing[@]}" >&2
	exit 1
fi

# "all" ends with modpost, which writes Module.symvers and scripts/module.lds.
kmake -j "${JOBS:-$(nproc)}" all

# What module builds need, chosen as the kernel's own builddeb chooses for a
# headers package; the rest of the tree (object files, sources) is dropped.
staged=$scratch/entry
kdir=$staged/kdir
mkdir -p "$kdir"
(
	cd "$tree"
	{
		find . arch/x86 -maxdepth 1 -name 'Makefile*'
		find include scripts -type f -o -type l
		find arch/x86 -name Kbuild.platforms -o -name Platform
		find $(find arch/x86 -name include -o -name scripts -type d) -type f
		find arch/x86/include Module.symvers -type f
		echo .config
		if grep -q '^CONFIG_OBJTOOL=y' .config; then echo tools/objtool/objtool; fi
	} | sort -u | tar -c -f - -T - | tar -x -f - -C "$kdir"
	cp arch/x86/boot/bzImage System.map .config "$staged/"
)
for need in Module.symvers scripts/module.lds include/config/kernel.release; do
	[ -s "$kdir/$need" ] || { echo "FAIL: the module-build tree lacks $need" >&2; exit 1; }
done
{
	echo "linux-source-6.1 $version"
	echo "$compiler"
	du -sh "$tree" "$kdir" | sed 's/^/size /'
} >"$staged/done"
mv "$staged" "$entry"
rm -rf "$scratch"
prune_others

echo "$entry"
