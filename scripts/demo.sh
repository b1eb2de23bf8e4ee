#!/usr/bin/env bash
# demo.sh BUILD_DIR: the project's main job, one part after another.
set -euo pipefail
build=$1
echo "== event loop: a periodic timer and a loopback UDP socket on the loop thread"
"$build/examples/loop_demo"
echo "== ptzstep: the stepper driver on a simulated pan/tilt head, in virtual time"
mkdir -p "$build/ptzsim"
"$build/tools/ptzsim/ptzsim" --script "$(dirname "$0")/../tools/ptzsim/demo.script" \
	--csv "$build/ptzsim/demo.csv" --plot "$build/ptzsim/demo.png"
echo "ptzstep plot (position and step frequency against time): $(cd "$build/ptzsim" && pwd)/demo.png"
