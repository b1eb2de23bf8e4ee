#!/usr/bin/env bash
# demo.sh BUILD_DIR: the project's main job, one part after another.
set -euo pipefail
build=$1
echo "== event loop: a periodic timer and a loopback UDP socket on the loop thread"
"$build/examples/loop_demo"
echo "== system utilities: arming schedule, region turn, address and CRC helpers, shell launch"
"$build/examples/sysutil_demo"
