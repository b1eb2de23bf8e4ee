# Shared by the check groups: TAP-like lines, and a failing exit status if
# any check failed.
failures=0
ok() { echo "ok - $*"; }
not_ok() { echo "not ok - $*"; failures=$((failures + 1)); }
check() {
	name=$1
	shift
	if "$@"; then ok "$name"; else not_ok "$name"; fi
}
done_checks() { [ "$failures" -eq 0 ]; }

# Level and change count of a test-chip line: "LEVEL CHANGES".
line_state() { awk -v n="$1" '$1 == n { print $2, $3 }' /sys/kernel/debug/gpio_testchip/lines; }
