################################################################################
#
# camutil
#
################################################################################
# SPDX-License-Identifier: MIT

# Built from the checkout this external tree lives in.
CAMUTIL_VERSION = 1.0.0
CAMUTIL_SITE = $(BR2_EXTERNAL_CAMUTIL_PATH)/../..
CAMUTIL_SITE_METHOD = local
# The checkout's own build directories are not sources.
CAMUTIL_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS = --exclude=/build* --exclude=/obj-* --exclude=/debian
CAMUTIL_LICENSE = MIT (library, tools), GPL-2.0-only OR MIT (ptzstep/uapi/motor_ioctl.h)
CAMUTIL_LICENSE_FILES = LICENSE LICENSES/MIT.txt
CAMUTIL_INSTALL_STAGING = YES
CAMUTIL_SUPPORTS_IN_SOURCE_BUILD = NO

# Tests stay off as libgpiod's do: they run on the build machine. ptzsim is
# a host tool; the benchmarks, the example daemons and the API reference
# (which would need a host Doxygen) are not firmware.
CAMUTIL_CONF_OPTS = \
	-DCAMUTIL_BUILD_TESTS=OFF \
	-DCAMUTIL_BUILD_BENCH=OFF \
	-DCAMUTIL_BUILD_EXAMPLES=OFF \
	-DCAMUTIL_BUILD_PTZSIM=OFF \
	-DCAMUTIL_BUILD_DOCS=OFF \
	-DCAMUTIL_DNS_FALLBACK=$(call qstrip,$(BR2_PACKAGE_CAMUTIL_DNS_FALLBACK))

ifeq ($(BR2_PACKAGE_CAMUTIL_TOOLS),y)
CAMUTIL_CONF_OPTS += -DCAMUTIL_BUILD_TOOLS=ON
else
CAMUTIL_CONF_OPTS += -DCAMUTIL_BUILD_TOOLS=OFF
endif

$(eval $(cmake-package))
