# SPDX-License-Identifier: MIT
# The clock functions on the VM's real RTC (the program sets the clock).
. /checks/lib.sh

check "clock and RTC" rtc_vm_test
done_checks
