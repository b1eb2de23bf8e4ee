# The real loader's failure paths.
. /checks/lib.sh

params=$(cat /tmp/ptzstep.params)

# shellcheck disable=SC2086
load_fails() { ! insmod /modules/ptzstep.ko "$@"; }

dmesg -c >/dev/null
# shellcheck disable=SC2046
check "a y model that does not match fails the load" \
	load_fails $(echo "$params" | sed 's/CONFIG_Y_MOTOR_MODEL=[^ ]*/CONFIG_Y_MOTOR_MODEL=NO_SUCH_MODEL/')
check "x was registered first, then undone" sh -c \
	'dmesg | grep -q "Registered character driver x-motor" && dmesg | grep -q "motor model NO_SUCH_MODEL match failed"'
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
done_checks
