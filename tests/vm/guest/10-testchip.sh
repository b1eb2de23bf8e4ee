# SPDX-License-Identifier: MIT
# The test GPIO chip itself: loads at its fixed base and counts changes.
. /checks/lib.sh

check "test chip loads" insmod /modules/gpio_testchip.ko
check "lines listed in debugfs" test -r /sys/kernel/debug/gpio_testchip/lines
echo 431 >/sys/class/gpio/export
echo out >/sys/class/gpio/gpio431/direction
for v in 1 0 1 0 1; do echo $v >/sys/class/gpio/gpio431/value; done
check "changes counted" test "$(line_state 431)" = "1 5"
echo 431 >/sys/class/gpio/unexport
done_checks
