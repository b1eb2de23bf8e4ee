# SPDX-License-Identifier: MIT
# camutil's tests whose outcome rests on the kernel rather than the CPU: the
# socket helpers, ARP between two namespaces of their own, and the shell
# launcher. The ARM VMs bring the armhf builds of them (the clock and RTC
# ones are rtc_vm_test); a VM without them says so.
. /checks/lib.sh

# The loopback interface is up on any system these tests meet.
ip link set lo up

# NAME and the tests to leave out. CamarpTool and LinkDownOrWithoutCarrier
# run camarp from the build tree under qemu-arm, which only the host has. The launcher's signal check
# reads what its command sees, and busybox's sh -c runs its last command
# with its own SIGQUIT ignore in place (the host's dash does not).
while read -r name leave_out; do
	if [ ! -x "/bin/$name" ]; then
		ok "$name # SKIP not in this VM"
		continue
	fi
	check "$name" "$name" --gtest_color=no ${leave_out:+--gtest_filter=-$leave_out}
done <<EOT
inet_sock_test
netcheck_arp_test Arp.CamarpTool:Arp.LinkDownOrWithoutCarrier
netcheck_arp_concurrency_test
sysutil_launch_test LaunchTest.CallerSignalSettingsComeBackAndReachTheChild
sysutil_launch_threads_test
EOT
done_checks
