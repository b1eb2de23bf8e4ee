# SPDX-License-Identifier: MIT
# A real-time thread beside a moving motor. Where the step timer is a soft
# one, PREEMPT_RT (rt-armmp) runs it in a thread that such a loop starves;
# every kernel must keep stepping.
. /checks/lib.sh

# shellcheck disable=SC2046
insmod /modules/ptzstep.ko $(cat /tmp/ptzstep.params)
kind=$(uname -v | grep -q PREEMPT_RT && echo PREEMPT_RT || echo "not PREEMPT_RT")
check "a SCHED_FIFO-50 busy loop does not stop the motor ($kind)" \
	motion_checks rt-busy /dev/x-motor
rmmod ptzstep
done_checks
