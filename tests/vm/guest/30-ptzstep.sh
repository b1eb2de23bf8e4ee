# SPDX-License-Identifier: MIT
# The real module on the test chip: load, devices, moves, stop, calibration,
# unload during a move.
. /checks/lib.sh

X="CONFIG_X_MOTOR_MODEL=24BYJ48_64 CONFIG_X_MOTOR_GPIO_A=400 CONFIG_X_MOTOR_GPIO_B=401
CONFIG_X_MOTOR_GPIO_C=402 CONFIG_X_MOTOR_GPIO_D=403 CONFIG_X_MOTOR_MAX_SPEED=900
CONFIG_X_MOTOR_DIRECTION=1 CONFIG_X_MOTOR_START_ANGLE=0 CONFIG_X_MOTOR_END_ANGLE=350
CONFIG_X_MOTOR_PHY_START_ANGLE=-5 CONFIG_X_MOTOR_PHY_END_ANGLE=355
CONFIG_X_MOTOR_CONSTRUCT_MASTER_TEETH=10 CONFIG_X_MOTOR_CONSTRUCT_SLAVE_TEETH=10"
Y="CONFIG_Y_MOTOR_MODEL=24BYJ48_64 CONFIG_Y_MOTOR_GPIO_A=404 CONFIG_Y_MOTOR_GPIO_B=405
CONFIG_Y_MOTOR_GPIO_C=406 CONFIG_Y_MOTOR_GPIO_D=407 CONFIG_Y_MOTOR_MAX_SPEED=600
CONFIG_Y_MOTOR_DIRECTION=-1 CONFIG_Y_MOTOR_FORWARD_DIRECTION=-1
CONFIG_Y_MOTOR_START_ANGLE=0 CONFIG_Y_MOTOR_END_ANGLE=90
CONFIG_Y_MOTOR_PHY_START_ANGLE=-5 CONFIG_Y_MOTOR_PHY_END_ANGLE=95
CONFIG_Y_MOTOR_CONSTRUCT_MASTER_TEETH=10 CONFIG_Y_MOTOR_CONSTRUCT_SLAVE_TEETH=10"
# One line of NAME=VALUE words, for the later groups.
# shellcheck disable=SC2086
echo $X $Y >/tmp/ptzstep.params

# The .modinfo section, as modinfo would show it.
check "metadata: name, licence, description" sh -c \
	'strings /modules/ptzstep.ko >/tmp/modinfo &&
	 grep -qx "license=GPL v2" /tmp/modinfo && grep -qx "name=ptzstep" /tmp/modinfo &&
	 grep -q "^description=." /tmp/modinfo'
check "every one of the 38 parameters is described" test \
	"$(grep -c '^parm=CONFIG_[XY]_MOTOR_[A-Z_]*:[XY] motor: .*(' /tmp/modinfo)" = 38

dmesg -c >/dev/null
# shellcheck disable=SC2086
check "module loads with both motors" insmod /modules/ptzstep.ko $X $Y
check "x registered, then y" test "$(dmesg | grep -o 'Registered character driver [xy]-motor' | tr '\n' ,)" = \
	"Registered character driver x-motor,Registered character driver y-motor,"
check "device nodes appear" test -c /dev/x-motor -a -c /dev/y-motor
check "38 parameters, mode 0644" test "$(ls -l /sys/module/ptzstep/parameters | grep -c '^-rw-r--r--')" = 38
check "a read-write open is refused (EACCES)" sh -c \
	'! (exec 3<>/dev/x-motor) 2>/tmp/rw.err && grep -q "Permission denied" /tmp/rw.err'

# A first move from phase row 0: each line toggles as the half-step sequence says.
reset_counts
check "x moves to 100 and waits" ptzctl --device /dev/x-motor abs 100 --wait
check "x status reports the target" test "$(status_field /dev/x-motor position)" = 100
check "x lines toggled as 100 steps forward imply, idle at the end" \
	test "$(lines_of 400 401 402 403)" = "$(expected_lines 0 1 100)"
check "x run time grew" test "$(ptzctl --device /dev/x-motor runtime | sed 's/run_time_ms://')" -gt 0
# Over means over: the lines are free for others the moment the wait returns.
check "a waited move has given its lines back when it returns" sh -c \
	'ptzctl --device /dev/x-motor abs 150 --wait >/dev/null &&
	 echo 400 >/sys/class/gpio/export && echo 400 >/sys/class/gpio/unexport'
check "a stop right after a move holds (real-time caller, 5 rounds)" stop_race /dev/x-motor 2000 5
if [ -x /bin/compat32 ]; then
	check "a 32-bit caller reaches every command" compat32 /dev/x-motor 60
fi

# The tilt motor is wound the other way: its rows run backwards.
reset_counts
check "y moves to 77 and waits" ptzctl --device /dev/y-motor abs 77 --wait
check "y status reports the target" test "$(status_field /dev/y-motor position)" = 77
check "y lines toggled as 77 steps with reversed winding imply" \
	test "$(lines_of 404 405 406 407)" = "$(expected_lines 0 -1 77)"

max=$(info_field /dev/x-motor max_steps)
check "a move one past the range is refused (EINVAL)" sh -c \
	"ptzctl --device /dev/x-motor abs $((max + 1)) 2>&1 | grep -q EINVAL"

# A stop during a long move ends it early, slowing down.
ptzctl --device /dev/x-motor abs "$max" >/dev/null
sleep 0.5
check "stop is accepted" ptzctl --device /dev/x-motor stop
check "x comes to rest" wait_rest /dev/x-motor 20
pos=$(status_field /dev/x-motor position)
check "stopped between start and target ($pos)" test "$pos" -gt 100 -a "$pos" -lt "$max"
dmesg -c >/dev/null
ptzctl --device /dev/x-motor dump >/dev/null
check "the dump shows is_rotating:0" sh -c 'dmesg | grep "name:x-motor," | grep -q "is_rotating:0"'
check "the dump has five lines" test "$(dmesg | grep -c -e '^.*name:x-motor,' -e 'start_angle:' -e 'model: name:' -e 'construct: ' -e '-------------------------------------------$')" = 5

# Calibration into the end stop; any action during it is refused.
phy_max=$(info_field /dev/y-motor phy_max_steps)
check "y calibration starts" ptzctl --device /dev/y-motor calib -1
check "an action during calibration is refused (EBUSY)" sh -c \
	'ptzctl --device /dev/y-motor abs 10 2>&1 | grep -q EBUSY'
check "calibration ends" wait_rest /dev/y-motor 60
check "position is the end stop's value ($phy_max)" test "$(status_field /dev/y-motor position)" = "$phy_max"
check "calibration with --wait returns at the stop" ptzctl --device /dev/y-motor calib -1 --wait
check "still at the end stop" test "$(status_field /dev/y-motor position)" = "$phy_max"

# Unload in the middle of a long move: no oops (oops=panic would end the VM).
# The timer is listed only between expiries, so it is looked for repeatedly.
ptzctl --device /dev/x-motor abs 0 --wait >/dev/null
ptzctl --device /dev/x-motor abs "$max" >/dev/null
check "the step timer is armed during the move" sampled 20 grep -q step_timer_expire /proc/timer_list
check "rmmod during a move" rmmod ptzstep
check "no timer left" sh -c '! grep -q -e step_timer_expire -e ptzstep /proc/timer_list'
check "nodes and classes are gone" test ! -e /dev/x-motor -a ! -e /sys/class/x-motor -a ! -e /sys/class/y-motor
check "no warning or oops in the log" sh -c '! dmesg | grep -q -e "WARNING:" -e "BUG:" -e "Oops"'
# shellcheck disable=SC2046
check "loads again" insmod /modules/ptzstep.ko $(cat /tmp/ptzstep.params)
check "and unloads" rmmod ptzstep
done_checks
