#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# demo.sh BUILD_DIR: the project's main job, one part after another.
set -euo pipefail
build=$1
echo "== event loop: a periodic timer and a loopback UDP socket on the loop thread"
"$build/examples/loop_demo"
echo "== frame ring: a 25 fps producer, three readers (one slow) taking frames in place"
"$build/examples/ring_demo"
echo "== ARP probing: camarp between two network namespaces joined by veth"
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null; then
	(
		ns=camarp-demo-$$
		trap 'ip netns del $ns-a 2>/dev/null; ip netns del $ns-b 2>/dev/null' EXIT
		ip netns add $ns-a
		ip netns add $ns-b
		ip -n $ns-a link add demo-a type veth peer name demo-b netns $ns-b
		ip -n $ns-a addr add 192.0.2.1/24 dev demo-a
		ip -n $ns-b addr add 192.0.2.2/24 dev demo-b
		ip -n $ns-a link set demo-a up
		ip -n $ns-b link set demo-b up
		for addr in 192.0.2.2 192.0.2.77; do
			status=0
			ip netns exec $ns-a "$build/tools/camarp/camarp" demo-a $addr --timeout 300 || status=$?
			echo "   (exit status $status)"
		done
	)
else
	echo "   (skipped: network namespaces need root)"
fi
echo "== system utilities: arming schedule, region turn, address and CRC helpers, shell launch"
"$build/examples/sysutil_demo"
echo "== DNS resolver: camresolve against dnsmasq in a private network namespace"
if command -v unshare >/dev/null && { command -v dnsmasq >/dev/null || [ -x /usr/sbin/dnsmasq ]; }; then
	"$(dirname "$0")/../tools/camresolve/netns-demo.sh" "$build" || echo "(skipped: no private network namespace)"
else
	echo "(skipped: needs unshare and dnsmasq)"
fi
echo "== ptzstep: the stepper driver on a simulated pan/tilt head, in virtual time"
mkdir -p "$build/ptzsim"
"$build/tools/ptzsim/ptzsim" --script "$(dirname "$0")/../tools/ptzsim/demo.script" \
	--csv "$build/ptzsim/demo.csv" --plot "$build/ptzsim/demo.png"
echo "ptzstep plot (position and step frequency against time): $(cd "$build/ptzsim" && pwd)/demo.png"
