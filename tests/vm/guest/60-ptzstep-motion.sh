# SPDX-License-Identifier: MIT
# The real module with several callers at once, with the step times the
# test chip keeps, and with lines no chip provides.
. /checks/lib.sh

params=$(cat /tmp/ptzstep.params)
with() { echo "$params" | sed "s/$1=[^ ]*/$1=$2/"; }

# shellcheck disable=SC2086
insmod /modules/ptzstep.ko $params
check "STOP returns with its run; GET_STATUS waits for no other caller's move" \
	motion_checks stop-post /dev/x-motor
check "SIGKILL ends a waiter whose move another caller extended; a signal gives EINTR" \
	motion_checks kill-waiter /dev/x-motor
check "after a short retarget, moves end and start at the ramp's start" \
	motion_checks ramp-from-rest /dev/x-motor
check "a retarget behind the motor slows down before it turns" \
	motion_checks reverse /dev/x-motor
rmmod ptzstep

# Lines 440 to 443 are valid numbers that no chip provides (yet).
# shellcheck disable=SC2046
insmod /modules/ptzstep.ko $(echo "$params" | sed 's/\(CONFIG_X_MOTOR_GPIO_.\)=40/\1=44/g')
check "a waited move on absent lines fails with ENODEV" sh -c \
	'ptzctl --device /dev/x-motor abs 50 --wait 2>&1 | grep -q ENODEV'
check "so does a waited calibration" sh -c \
	'ptzctl --device /dev/x-motor calib 1 --wait 2>&1 | grep -q ENODEV'
rmmod ptzstep

# MAX_SPEED is used as a signed 16-bit speed.
refused() { if insmod /modules/ptzstep.ko "$@"; then rmmod ptzstep; return 1; fi; }
dmesg -c >/dev/null
# shellcheck disable=SC2046
check "MAX_SPEED 65535 is refused at load" refused $(with CONFIG_X_MOTOR_MAX_SPEED 65535)
check "with a message that names it" sh -c 'dmesg | grep -i "max.speed" | grep -q 65535'
# shellcheck disable=SC2046
check "MAX_SPEED 32767 loads" insmod /modules/ptzstep.ko $(with CONFIG_X_MOTOR_MAX_SPEED 32767)
rmmod ptzstep
done_checks
