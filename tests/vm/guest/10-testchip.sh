# SPDX-License-Identifier: MIT
# The test GPIO chip itself: loads at its fixed base, counts changes and
# keeps them with their times.
. /checks/lib.sh

check "test chip loads" insmod /modules/gpio_testchip.ko
check "lines listed in debugfs" test -r /sys/kernel/debug/gpio_testchip/lines
reset_counts
echo 431 >/sys/class/gpio/export
echo out >/sys/class/gpio/gpio431/direction
for v in 1 0 1 0 1; do echo $v >/sys/class/gpio/gpio431/value; done
check "changes counted" test "$(line_state 431)" = "1 5"
check "changes kept in order, with rising times" awk '
	$2 == 431 { levels = levels $3; if (n++ && $1 <= last) bad = 1; last = $1 }
	END { exit bad || levels != "10101" }' /sys/kernel/debug/gpio_testchip/edges
reset_counts
check "a reset forgets them" test -z "$(cat /sys/kernel/debug/gpio_testchip/edges)"
echo 431 >/sys/class/gpio/unexport
done_checks
