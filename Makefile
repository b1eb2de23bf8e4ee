# SPDX-License-Identifier: MIT
# Thin wrapper over CMake/CTest: the two commands of the README and a few helpers.
JOBS ?= $(shell nproc)
BUILD ?= build
FUZZ_SECONDS ?= 20
FUZZ_LONG_SECONDS ?= 600
# make fuzz also fuzzes the kernel module in the debug VM for this long.
VM_FUZZ_SECONDS ?= 1800
CMAKE_FLAGS ?=
# The builds made here run tests, benchmarks and the demo: their DNS
# fallback resolvers default to loopback so nothing can leave the machine.
# A shipping build configures its own directory (see the README).
TEST_CMAKE_FLAGS ?= -DCAMUTIL_DNS_FALLBACK=127.0.0.4,127.0.0.5

.PHONY: all deps bench-armhf module module-clean build build-fuzz check test unit test-asan test-tsan test-armhf test-armhf-asan fuzz-smoke fuzz demo bench bench-icount format format-check clean

all: build

deps:
	@scripts/install-deps.sh

# The normal build's configure step, shared by the targets that build in it.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The normal build's tests that boot no VM and build no kernel module (the
# packaging checks that build none are in).
unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE 'vm|kbuild'

# $(call build_and_test,DIR,CMAKE OPTIONS,CTEST OPTIONS): one test build.
define build_and_test
	cmake -S . -B $(1) $(2) $(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(1) -j $(JOBS)
	ctest --test-dir $(1) --output-on-failure -j $(JOBS) $(3)
endef

ASAN = -DCMAKE_BUILD_TYPE=Debug -DCAMUTIL_SANITIZER=address -DCAMUTIL_BUILD_BENCH=OFF

test-asan: deps
	$(call build_and_test,build-asan,$(ASAN))

test-tsan: deps
	$(call build_and_test,build-tsan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMUTIL_SANITIZER=thread \
		-DCAMUTIL_CONCURRENCY_ONLY=ON,-L concurrency)

# The camera's architecture: cross-built, every test run under qemu-arm
# (ptzsim too, which a cross build leaves out unless asked).
ARMHF_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
ARMHF_TEST = $(ARMHF_TOOLCHAIN) -DCAMUTIL_BUILD_PTZSIM=ON

test-armhf: deps
	$(call build_and_test,build-armhf,$(ARMHF_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo)

test-armhf-asan: deps
	$(call build_and_test,build-armhf-asan,$(ARMHF_TEST) $(ASAN))

build-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMUTIL_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)

fuzz-smoke: build-fuzz
	scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS) $(JOBS)

fuzz: build-fuzz build
	scripts/run-fuzz.sh build-fuzz $(FUZZ_LONG_SECONDS) $(JOBS)
	PTZ_FUZZ_SECONDS=$(VM_FUZZ_SECONDS) cmake --build $(BUILD) --target vm_fuzz

# Every test: the normal build (with the x86-64 kernel VMs), ASan+UBSan,
# ThreadSanitizer on the concurrency tests, the armhf builds (plain, with the
# ARMv7 kernel VMs, and ASan+UBSan) under qemu-arm, and a short run of every
# fuzz target, after the formatting check.
check: format-check test test-asan test-tsan test-armhf test-armhf-asan fuzz-smoke

demo: build
	scripts/demo.sh $(BUILD)

bench: build
	scripts/bench.sh $(BUILD)

# Instructions (callgrind) and system calls (strace) per operation beside
# the peers' (libuv, c-ares, iconv, Boost.CRC): figures that hold still on a
# shared machine, where wall-clock ones move by half. Not part of check.
bench-icount: build
	scripts/bench-icount.py $(BUILD)

# The ring, text and CRC benchmarks on the camera's architecture under
# qemu-arm, with Debian's armhf Google Benchmark unpacked into the build.
ARMHF_BENCH_DEPS = $(CURDIR)/build-armhf-bench/deps
bench-armhf: deps
	scripts/fetch-armhf-benchmark.sh $(ARMHF_BENCH_DEPS)
	cmake -S . -B build-armhf-bench $(ARMHF_TOOLCHAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBUILD_TESTING=OFF -DCAMUTIL_BUILD_BENCH=ON -DCAMUTIL_BUILD_EXAMPLES=OFF -DCAMUTIL_BUILD_TOOLS=OFF \
		-Dbenchmark_DIR=$(ARMHF_BENCH_DEPS)/usr/lib/arm-linux-gnueabihf/cmake/benchmark \
		$(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)
	cmake --build build-armhf-bench -j $(JOBS) --target bench_media bench_text_conversion bench_checksums
	LD_LIBRARY_PATH=$(ARMHF_BENCH_DEPS)/usr/lib/arm-linux-gnueabihf \
		GCONV_PATH=$(ARMHF_BENCH_DEPS)/libc6/usr/lib/arm-linux-gnueabihf/gconv \
		scripts/bench.sh build-armhf-bench qemu-arm -L /usr/arm-linux-gnueabihf

# The real kernel module. For the camera:
#   make module ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf- KDIR=<camera kernel tree>
# Without KDIR, the headers of the installed linux-headers-amd64.
KDIR ?= /usr/src/linux-headers-$(shell scripts/installed-kernel-version.sh)
module:
	$(MAKE) -C $(KDIR) M=$(CURDIR)/ptzstep W=1 modules

module-clean:
	$(MAKE) -C $(KDIR) M=$(CURDIR)/ptzstep clean

clean:
	rm -rf build build-asan build-tsan build-armhf build-armhf-asan build-armhf-bench build-fuzz

# Formatting (settings in .clang-format): report differences, or apply them.
format-check: deps
	scripts/format.sh check

format: deps
	scripts/format.sh apply

# The API reference alone (it is also part of every build that finds Doxygen).
.PHONY: docs
docs: deps
	$(CONFIGURE)
	cmake --build $(BUILD) --target docs
	@echo "API reference: $(BUILD)/docs/html/index.html and $(BUILD)/docs/man/man3"
