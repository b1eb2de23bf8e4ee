#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# known_reports.sh <CONSOLE_LOG >FILTERED: the console log without the debug
# kernel's reports about its own code that no check can avoid, each named
# on stderr. Only one so far: lockdep's wait-type check flags the 8250
# console's port lock (a spinlock_t) when the kernel itself prints from hard
# interrupt context, as hrtimer_interrupt does once after a slow interrupt
# ("hrtimer: interrupt took"), which qemu on a busy host can cause. On
# PREEMPT_RT printk never writes a console from there, so this is no bug;
# but lockdep is off for the rest of the boot, which the note says.
set -euo pipefail
awk '
function flush(known) {
	if (known)
		print "known_reports: dropped lockdep'"'"'s report of the 8250 console lock taken by printk in hard IRQ (lockdep is off after it)" >"/dev/stderr"
	else
		printf "%s", block
	block = ""; on = 0
}
# The serial console ends its lines in CR LF.
{ line = $0; sub(/\r$/, "", line) }
on {
	block = block $0 "\n"
	if (line ~ /<TASK>$/) task = 1
	if (task && line ~ /<\/TASK>$/)
		flush(block ~ /trying to lock:\r?\n[^\n]*port_lock_key[^\n]*serial8250_console_write/ &&
		      block ~ /<IRQ>/ && block ~ /vprintk_emit/)
	next
}
line ~ /\[ BUG: Invalid wait context \]$/ && prev ~ /=====$/ {
	block = prev_line "\n" $0 "\n"; on = 1; task = 0; prev = ""; next
}
{
	if (prev != "") print prev_line
	prev = line; prev_line = $0
}
END {
	if (prev != "") print prev_line
	if (on) printf "%s", block
}'
