# SPDX-License-Identifier: MIT
SUMMARY = "Stepper motor driver of a pan/tilt camera head"
LICENSE = "GPL-2.0-only"
LIC_FILES_CHKSUM = "file://${CAMUTIL_SRC_DIR}/LICENSES/GPL-2.0-only.txt;md5=b234ee4d69f5fce4486a80fdaf4a4263"

# The module's sources in the checkout this layer lives in (CAMUTIL_SRC_DIR,
# layer.conf): module.bbclass runs ptzstep/Makefile with KERNEL_SRC, then
# its modules_install.
inherit externalsrc module useradd
EXTERNALSRC = "${CAMUTIL_SRC_DIR}/ptzstep"

RPROVIDES:${PN} += "kernel-module-ptzstep"

# The motor nodes' group, and the udev rule that gives it the nodes.
USERADD_PACKAGES = "${PN}"
GROUPADD_PARAM:${PN} = "--system ptz"

do_install:append() {
    install -D -m 0644 ${CAMUTIL_SRC_DIR}/support/ptzstep/60-ptzstep.rules \
        ${D}${nonarch_base_libdir}/udev/rules.d/60-ptzstep.rules
}
FILES:${PN} += "${nonarch_base_libdir}/udev/rules.d/60-ptzstep.rules"

# The preset head's module options, GPIO numbers included: only for a board
# wired so. KERNEL_MODULE_PROBECONF += "ptzstep" (local.conf or a bbappend)
# writes them to modprobe.d.
def ptzstep_preset_options(d):
    import os
    if 'ptzstep' not in (d.getVar('KERNEL_MODULE_PROBECONF') or '').split():
        return ''
    path = os.path.join(d.getVar('CAMUTIL_SRC_DIR'), 'support/ptzstep/ptzstep.conf')
    with open(path) as conf:
        options = [line.split(None, 2)[2].strip() for line in conf
                   if line.startswith('options ptzstep ')]
    return 'options ptzstep ' + ' '.join(options)

module_conf_ptzstep = "${@ptzstep_preset_options(d)}"
