# SPDX-License-Identifier: MIT
# The real loader's failure paths.
. /checks/lib.sh

params=$(cat /tmp/ptzstep.params)

# shellcheck disable=SC2086
load_fails() { ! insmod /modules/ptzstep.ko "$@"; }

dmesg -c >/dev/null
# shellcheck disable=SC2046
check "a y model that does not match fails the load" \
	load_fails $(echo "$params" | sed 's/CONFIG_Y_MOTOR_MODEL=[^ ]*/CONFIG_Y_MOTOR_MODEL=NO_SUCH_MODEL/')
check "the model is reported and nothing was registered first" sh -c \
	'dmesg | grep -q "motor model NO_SUCH_MODEL match failed" && ! dmesg | grep -q "Registered character driver"'
check "no node, no class, no module left" test ! -e /dev/x-motor -a ! -e /sys/class/x-motor -a ! -d /sys/module/ptzstep

dmesg -c >/dev/null
# shellcheck disable=SC2086
check "a GPIO number of 512 loads" insmod /modules/ptzstep.ko $(echo "$params" | sed 's/CONFIG_X_MOTOR_GPIO_A=400/CONFIG_X_MOTOR_GPIO_A=512/')
check "and is reported as invalid" sh -c 'dmesg | grep -q "invalid motor gpio 512"'
reset_counts
ptzctl --device /dev/x-motor abs 50 --wait >/dev/null 2>&1
check "a move on it changes nothing" test "$(status_field /dev/x-motor position)" = 0 -a \
	"$(lines_of 401 402 403)" = "0:0 0:0 0:0 "
rmmod ptzstep

# A line held by another owner (the sysfs interface) cannot be requested.
echo 405 >/sys/class/gpio/export
dmesg -c >/dev/null
# shellcheck disable=SC2086
check "loads with a y line held elsewhere" insmod /modules/ptzstep.ko $params
check "the request failure is reported" sh -c 'dmesg | grep -q "failed to request motor gpios"'
reset_counts
ptzctl --device /dev/y-motor abs 40 --wait >/dev/null 2>&1
check "a y move changes nothing" test "$(status_field /dev/y-motor position)" = 0 -a \
	"$(lines_of 404 406 407)" = "0:0 0:0 0:0 "
check "x still moves" ptzctl --device /dev/x-motor abs 20 --wait
rmmod ptzstep
echo 405 >/sys/class/gpio/unexport

# Configurations that cannot work are refused at load.
with() { echo "$params" | sed "s/$1=[^ ]*/$1=$2/"; }
dmesg -c >/dev/null
# shellcheck disable=SC2046
check "gearing beyond 16-bit steps fails the load" \
	load_fails $(with CONFIG_X_MOTOR_CONSTRUCT_SLAVE_TEETH 90)
check "and says so" sh -c 'dmesg | grep -q "motor steps error: max steps:35840"'
# shellcheck disable=SC2046
check "a line used by both motors fails the load" load_fails $(with CONFIG_Y_MOTOR_GPIO_A 403)
check "and names it" sh -c 'dmesg | grep -q "motor 1 gpio 403 used twice"'

# Soft limits beyond the user range keep moves inside it.
# shellcheck disable=SC2086
insmod /modules/ptzstep.ko $params
max=$(info_field /dev/x-motor max_steps)
ptzctl --device /dev/x-motor set-limit 5000 6000 >/dev/null
check "a limit move with limits above max_steps" ptzctl --device /dev/x-motor limit 0 --wait
check "ends at max_steps ($max)" test "$(status_field /dev/x-motor position)" = "$max"
ptzctl --device /dev/x-motor set-limit 100 100 >/dev/null
ptzctl --device /dev/x-motor abs 0 --wait >/dev/null

# A line its owner holds: a calibration that cannot move fails and declares
# nothing, and closing a file leaves the owner's level alone.
echo 402 >/sys/class/gpio/export
echo high >/sys/class/gpio/gpio402/direction
dmesg -c >/dev/null
check "a calibration whose lines are refused fails" sh -c '! ptzctl --device /dev/x-motor calib 1 --wait 2>/dev/null'
check "and leaves the position as it was" test "$(status_field /dev/x-motor position)" = 0
check "and says so" sh -c 'dmesg | grep -q "x-motor calibration failed errno -16"'
ptzctl --device /dev/x-motor status >/dev/null
check "closing a file does not drive the owner's line" test "$(cat /sys/class/gpio/gpio402/value)" = 1
check "nor any line the driver never had" sh -c '! dmesg | grep -q "invalid GPIO"'
echo 402 >/sys/class/gpio/unexport
rmmod ptzstep

# Unload cuts a slow calibration short (it would take minutes at this speed).
# shellcheck disable=SC2046
insmod /modules/ptzstep.ko $(with CONFIG_X_MOTOR_MAX_SPEED 10)
ptzctl --device /dev/x-motor sweep 1 >/dev/null
sleep 1
check "rmmod during a slow calibration returns within seconds" test "$(seconds_of rmmod ptzstep)" -le 10
check "and the module is gone" test ! -d /sys/module/ptzstep

# Inverted lines are requested at their idle level (high): no coil is
# powered before the first step.
# shellcheck disable=SC2046
insmod /modules/ptzstep.ko $(echo "$params" | sed 's/CONFIG_X_MOTOR_GPIO_A=/CONFIG_X_MOTOR_GPIO_OPP=1 &/')
reset_counts
check "inverted x moves 30 steps" ptzctl --device /dev/x-motor abs 30 --wait
check "inverted lines changed as 30 steps from idle high imply" \
	test "$(lines_of 400 401 402 403)" = "$(expected_lines 0 1 30 1)"
rmmod ptzstep
done_checks
