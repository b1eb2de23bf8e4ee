#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_debian.sh WORK SRC VERSION CC: builds the Debian packages from a copy
# of SRC with dpkg-buildpackage (a shipping build: tests and benchmarks
# off; every symbol must match debian/libcamutil1.symbols), runs lintian
# (an error fails, warnings are shown), unpacks the packages with
# dpkg-deb -x and checks what each holds, and builds the installed-client
# programs against the unpacked libcamutil-dev through pkg-config and
# find_package. Nothing is installed on this machine.
set -euo pipefail
work=$1 src=$2 version=$3 cc=$4
. "$src/tests/packaging/packaging_lib.sh"
need dpkg-buildpackage dh dh_dkms lintian dpkg-architecture fakeroot
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The three places a release names its version agree.
changelog=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "${changelog%%-*}" = "$version" ] || fail "debian/changelog is at $changelog, the project at $version"
dkms=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$src/ptzstep/dkms.conf")
[ "$dkms" = "$version" ] || fail "ptzstep/dkms.conf is at $dkms, the project at $version"

rm -rf "$work/out"
copy_source "$src" "$work/out/camutil-$version"
cd "$work/out/camutil-$version"
# Level 4: a symbol the library gains or loses without the symbols file
# saying so fails the build.
DEB_BUILD_OPTIONS="nocheck parallel=${JOBS:-4}" DPKG_GENSYMBOLS_CHECK_LEVEL=4 \
	run_logged "$work/dpkg-buildpackage.log" dpkg-buildpackage -b -uc -us
cd "$work/out"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes="camutil_${version}_$arch.changes"

lintian_opts=(--pedantic --info --fail-on error)
[ "$(id -u)" -ne 0 ] || lintian_opts+=(--allow-root)
echo "lintian ${lintian_opts[*]} $changes:"
status=0
lintian "${lintian_opts[@]}" "$changes" >"$work/lintian.log" 2>&1 || status=$?
sed 's/^/  /' "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors"

root="$work/root"
rm -rf "$root"
mkdir -p "$root"
for package in libcamutil1 libcamutil-dev camutil-tools; do
	dpkg-deb -x "${package}_${version}_$arch.deb" "$root"
done
dpkg-deb -x "ptzstep-dkms_${version}_all.deb" "$root"

# What each package must hold, and that the DKMS tree is the module's alone.
holds() {
	local deb=$1 path listing
	shift
	# Listed once into a variable: grep -q quitting early would kill the
	# listing with SIGPIPE, which pipefail reports as a failure.
	listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
	for path; do
		grep -qx "./$path" <<<"$listing" || fail "$deb lacks $path"
	done
}
libdir="usr/lib/$multiarch"
holds "libcamutil1_${version}_$arch.deb" "$libdir/libcamutil.so.${version%%.*}" "$libdir/libcamutil.so.$version"
holds "libcamutil-dev_${version}_$arch.deb" "$libdir/libcamutil.so" "$libdir/pkgconfig/camutil.pc" \
	"$libdir/cmake/camutil/camutilConfig.cmake" usr/include/camutil/version.h \
	usr/include/ptzstep/motor_ioctl.h usr/share/doc/libcamutil-dev/examples/loop_demo.c \
	usr/share/man/man3/inet_init.3camutil.gz
holds "camutil-tools_${version}_$arch.deb" usr/bin/camarp usr/bin/camresolve usr/bin/ptzctl \
	usr/bin/ptzsim usr/share/man/man8/camarp.8.gz
holds "ptzstep-dkms_${version}_all.deb" "usr/src/ptzstep-$version/dkms.conf" \
	"usr/src/ptzstep-$version/Kbuild" "usr/src/ptzstep-$version/uapi/motor_ioctl.h" \
	lib/udev/rules.d/60-ptzstep.rules usr/share/doc/ptzstep-dkms/examples/ptzstep.conf
for deb in libcamutil1 libcamutil-dev camutil-tools; do
	! dpkg-deb -c "${deb}_${version}_$arch.deb" | grep ' \./usr/src/' >/dev/null || fail "$deb carries DKMS sources"
	! dpkg-deb -f "${deb}_${version}_$arch.deb" Depends | grep -q dkms || fail "$deb depends on dkms"
done
# No run path: the library is in the default search path.
! readelf -d "$root/usr/bin/camarp" | grep -q 'R.*PATH' || fail "camarp carries a run path"
# The maintainer scripts give camarp its capability and make the nodes' group.
dpkg-deb -e "camutil-tools_${version}_$arch.deb" "$work/tools-control"
grep -q 'setcap cap_net_raw+ep' "$work/tools-control/postinst" || fail "camutil-tools' postinst sets no capability"
! grep -q 'chmod u+s' "$work/tools-control/postinst" || fail "camutil-tools' postinst makes camarp setuid"
dpkg-deb -f "camutil-tools_${version}_$arch.deb" Depends | grep -q libcap2-bin || fail "camutil-tools does not depend on libcap2-bin"
dpkg-deb -e "ptzstep-dkms_${version}_all.deb" "$work/dkms-control"
grep -q 'addgroup --system --quiet ptz' "$work/dkms-control/postinst" || fail "ptzstep-dkms' postinst makes no group"
grep -q 'GROUP="ptz"' "$root/lib/udev/rules.d/60-ptzstep.rules" || fail "the udev rule names no group ptz"

# A daemon built against the unpacked development package, as a cross
# build would see a sysroot: pkg-config, then find_package.
pkgconfig_client "$work/client" "$src" "$version" "$cc" "$root" "$root/$libdir/pkgconfig" "" \
	env LD_LIBRARY_PATH="$root/$libdir"
cmake_client "$work/cm" "$src" "$version" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_C_COMPILER="$cc"
LD_LIBRARY_PATH="$root/$libdir" "$work/cm/build/client" >/dev/null || fail "the find_package client does not run"
LD_LIBRARY_PATH="$root/$libdir" "$root/usr/bin/camarp" --version | grep -q "$version" ||
	fail "the packaged camarp does not run"

echo "packages:"
for deb in *.deb; do
	printf '  %-45s %8d bytes\n' "$deb" "$(stat -c %s "$deb")"
done
pass "the Debian packages build, pass lintian and serve a client"
