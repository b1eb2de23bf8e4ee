# SPDX-License-Identifier: MIT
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

# The four lines of a motor as "LEVEL:CHANGES" words, A to D.
lines_of() {
	for n in "$@"; do
		set -- $(line_state "$n")
		printf '%s:%s ' "$1" "$2"
	done
	echo
}

# What a move of N half-steps from phase row R0, advancing A (+1 or -1) per
# step, does to lines A to D starting and ending idle: each line's level and
# number of changes, in the form of lines_of. IDLE (default 0) is the idle
# level; with 1 the lines are inverted and an energised phase is low.
expected_lines() {
	awk -v r="$1" -v a="$2" -v n="$3" -v idle="${4:-0}" 'BEGIN {
		split("1000 1100 0100 0110 0010 0011 0001 1001", rows, " ")
		for (i = 1; i <= 4; i++) { level[i] = idle; changes[i] = 0 }
		for (s = 0; s < n; s++) {
			r = (r + a + 8) % 8
			for (i = 1; i <= 4; i++) {
				v = (substr(rows[r + 1], i, 1) + idle) % 2
				if (v != level[i]) { changes[i]++; level[i] = v }
			}
		}
		for (i = 1; i <= 4; i++) {
			if (level[i] != idle) changes[i]++
			printf "%d:%d ", idle, changes[i]
		}
		printf "\n"
	}'
}

# Succeeds if CMD succeeds in any of N tries a tenth of a second apart:
# for states a check can only catch in passing.
sampled() {
	n=$1
	shift
	while [ "$n" -gt 0 ]; do
		"$@" && return 0
		sleep 0.1
		n=$((n - 1))
	done
	return 1
}

# Seconds CMD takes, to stdout; CMD's own output is dropped.
seconds_of() {
	t0=$(date +%s)
	"$@" >/dev/null 2>&1
	echo $(($(date +%s) - t0))
}

reset_counts() { echo 1 >/sys/kernel/debug/gpio_testchip/reset; }

# A NAME:VALUE field of ptzctl's output, e.g. field status /dev/x-motor position.
field() {
	ptzctl --device "$2" "$1" | awk -v want="$3:" 'NR == 1 {
		for (i = 1; i <= NF; i++)
			if (index($i, want) == 1) print substr($i, length(want) + 1)
	}'
}
status_field() { field status "$1" "$2"; }
info_field() { field info "$1" "$2"; }

# Waits up to $2 seconds for the motor to come to rest.
wait_rest() {
	t=0
	while [ "$(status_field "$1" rotating)" != 0 ] || [ "$(status_field "$1" calibrating)" != 0 ]; do
		sleep 0.1
		t=$((t + 1))
		[ $t -lt $(($2 * 10)) ] || return 1
	done
}
