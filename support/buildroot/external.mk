# SPDX-License-Identifier: MIT
include $(sort $(wildcard $(BR2_EXTERNAL_CAMUTIL_PATH)/package/*/*.mk))
