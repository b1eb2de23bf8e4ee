#!/usr/bin/env bash
# demo.sh BUILD_DIR: the project's main job, one part after another.
set -euo pipefail
build=$1
echo "== event loop: a periodic timer and a loopback UDP socket on the loop thread"
"$build/examples/loop_demo"
echo "== DNS resolver: camresolve against dnsmasq in a private network namespace"
if command -v unshare >/dev/null && { command -v dnsmasq >/dev/null || [ -x /usr/sbin/dnsmasq ]; }; then
	"$(dirname "$0")/../tools/camresolve/netns-demo.sh" "$build" || echo "(skipped: no private network namespace)"
else
	echo "(skipped: needs unshare and dnsmasq)"
fi
