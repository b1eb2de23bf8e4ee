#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# netns-demo.sh BUILD_DIR: camresolve against a dnsmasq of our own inside a
# private user + network namespace (only loopback exists there, so nothing
# can leave the machine; the fallbacks point at that dnsmasq too).
set -euo pipefail
build=$(cd "$1" && pwd)
dnsmasq=$(command -v dnsmasq || echo /usr/sbin/dnsmasq)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/dnsmasq.conf" <<CONF
port=53
listen-address=127.0.0.10
bind-interfaces
no-resolv
no-hosts
pid-file=
local-ttl=300
local=/test/
host-record=camera.test,10.20.0.1
host-record=ntp.test,10.20.0.2
host-record=ntp.test,10.20.0.3
host-record=ntp.test,10.20.0.4
cname=time.test,ntp.test
CONF
exec unshare --user --map-root-user --net bash -c '
	set -e
	ip link set lo up
	"$0" -d --conf-file="$1/dnsmasq.conf" --log-facility="$1/dnsmasq.log" </dev/null >/dev/null 2>&1 &
	server=$!
	trap "kill $server" EXIT
	sleep 0.5
	"$2/tools/camresolve/camresolve" camera.test time.test missing.test 192.168.1.20 \
		--server 127.0.0.10 --fallback 127.0.0.10,127.0.0.10 || true
' "$dnsmasq" "$work" "$build"
