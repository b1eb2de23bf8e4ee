#!/usr/bin/env bash
# demo.sh BUILD_DIR: the project's main job, one part after another.
set -euo pipefail
build=$1
echo "== event loop: a periodic timer and a loopback UDP socket on the loop thread"
"$build/examples/loop_demo"
echo "== frame ring: a 25 fps producer, three readers (one slow) taking frames in place"
"$build/examples/ring_demo"
