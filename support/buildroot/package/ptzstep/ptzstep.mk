################################################################################
#
# ptzstep
#
################################################################################
# SPDX-License-Identifier: MIT

# The module's sources (ptzstep/) in the checkout this external tree lives
# in, with the udev rule and module options beside them (support/ptzstep/).
PTZSTEP_VERSION = 1.0.0
PTZSTEP_SITE = $(BR2_EXTERNAL_CAMUTIL_PATH)/../..
PTZSTEP_SITE_METHOD = local
PTZSTEP_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS = --exclude=/build* --exclude=/obj-* --exclude=/debian
PTZSTEP_LICENSE = GPL-2.0-only
PTZSTEP_LICENSE_FILES = LICENSE LICENSES/GPL-2.0-only.txt
PTZSTEP_MODULE_SUBDIRS = ptzstep

# The motor nodes' group (the udev rule names it).
define PTZSTEP_USERS
	- - ptz -1 * - - - Pan/tilt motor devices
endef

# kernel-module builds and installs the module; this, the rest.
define PTZSTEP_INSTALL_TARGET_CMDS
	$(INSTALL) -D -m 0644 $(@D)/support/ptzstep/60-ptzstep.rules \
		$(TARGET_DIR)/usr/lib/udev/rules.d/60-ptzstep.rules
endef

ifeq ($(BR2_PACKAGE_PTZSTEP_PRESET_OPTIONS),y)
define PTZSTEP_INSTALL_PRESET_OPTIONS
	$(INSTALL) -D -m 0644 $(@D)/support/ptzstep/ptzstep.conf \
		$(TARGET_DIR)/etc/modprobe.d/ptzstep.conf
endef
PTZSTEP_POST_INSTALL_TARGET_HOOKS += PTZSTEP_INSTALL_PRESET_OPTIONS
endif

$(eval $(kernel-module))
$(eval $(generic-package))
