#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# console_check.sh CONSOLE_LOG: fails, printing the offending lines, if the
# debug kernel's console log holds a report of any of its detectors, or shows
# that a detector was not running.
set -uo pipefail
log=$1
failed=0

# KIND|extended regular expression, one detector a line.
reports='KASAN|KASAN: 
lockdep|possible circular locking|Invalid wait context|inconsistent lock state|possible recursive locking|lock inversion dependency|-safe -> [A-Z]+-unsafe lock order|suspicious RCU usage|bad unlock balance|held lock freed|still has locks held|with a lock still held|lock held when returning to user space|Nested lock was not taken|bad contention detected|INFO: lockdep|non-static key|BUG: MAX_LOCK|BUG: MAX_STACK_TRACE|has not been registered|invalid subclass|turning off the locking correctness validator
atomic sleep|sleeping function called from invalid context|scheduling while atomic|scheduling in a non-blocking section|in preemptible \[|workqueue leaked lock
ODEBUG|ODEBUG: 
UBSAN|UBSAN: 
DEBUG_LIST|list_(add|del) corruption|list_add double add
kmemleak|suspected memory leak|unreferenced object 0x|Kernel memory leak detector disabled|kmemleak: (Cannot allocate|Memory pool empty)'

while IFS='|' read -r kind pattern; do
	if hits=$(grep -nE -- "$pattern" "$log"); then
		count=$(wc -l <<<"$hits")
		echo "console_check: $kind report in $log ($count lines):"
		# A report in the tick repeats at every step.
		head -n 20 <<<"$hits"
		[ "$count" -le 20 ] || echo "... and $((count - 20)) more"
		failed=1
	fi
done <<<"$reports"

# A kernel without them would pass the above unseen.
for banner in 'KernelAddressSanitizer initialized' 'Lock dependency validator' \
	'Kernel memory leak detector initialized'; do
	if ! grep -q "$banner" "$log"; then
		echo "console_check: \"$banner\" is not in $log: not the debug kernel?"
		failed=1
	fi
done
exit "$failed"
