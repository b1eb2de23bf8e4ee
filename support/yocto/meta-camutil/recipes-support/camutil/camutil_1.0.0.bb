# SPDX-License-Identifier: MIT
SUMMARY = "Device-side support library of a pan/tilt network camera"
DESCRIPTION = "Event loop, sockets, asynchronous DNS, ARP probing, a frame \
ring buffer, text encodings and system helpers behind a C interface, with \
the tools camarp, camresolve and ptzctl."
LICENSE = "MIT & (GPL-2.0-only | MIT)"
LIC_FILES_CHKSUM = "file://LICENSES/MIT.txt;md5=7363bbc17a6218b8709c3d8c3ddd4d06"

# Built from the checkout this layer lives in (CAMUTIL_SRC_DIR, layer.conf),
# in a build directory of its own.
inherit externalsrc cmake pkgconfig
EXTERNALSRC = "${CAMUTIL_SRC_DIR}"

# No tests or benchmarks (they run on the build machine); ptzsim is a host
# tool; the library is in the default path, so no run path.
CAMUTIL_DNS_FALLBACK ??= "8.8.8.8,8.8.4.4"
EXTRA_OECMAKE = "-DBUILD_TESTING=OFF -DCAMUTIL_BUILD_BENCH=OFF \
    -DCAMUTIL_BUILD_EXAMPLES=OFF -DCAMUTIL_BUILD_PTZSIM=OFF -DCAMUTIL_BUILD_DOCS=OFF \
    -DCMAKE_SKIP_INSTALL_RPATH=ON -DCAMUTIL_DNS_FALLBACK=${CAMUTIL_DNS_FALLBACK}"

PACKAGECONFIG ??= "tools"
PACKAGECONFIG[tools] = "-DCAMUTIL_BUILD_TOOLS=ON,-DCAMUTIL_BUILD_TOOLS=OFF"
# the tools' postinst needs setcap; the library alone does not
RDEPENDS:${PN}-tools += "${@bb.utils.contains('PACKAGECONFIG', 'tools', 'libcap-bin', '', d)}"

PACKAGES =+ "${PN}-tools"
FILES:${PN}-tools = "${bindir}/camarp ${bindir}/camresolve ${bindir}/ptzctl"
# camarp needs CAP_NET_RAW, set on the target (never setuid root).
pkg_postinst_ontarget:${PN}-tools() {
    setcap cap_net_raw+ep ${bindir}/camarp || \
        echo "setcap failed on ${bindir}/camarp: only root can probe with it"
}
