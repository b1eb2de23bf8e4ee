/* SPDX-License-Identifier: MIT */
// The state of the stand-in's devices (GPIO lines, the log, allocations,
// character devices, files and armed faults), shared by the units that
// implement them. Only the holder of the simulated processor touches it, so
// it needs no lock of its own.
#ifndef KSIM_SRC_DEVICES_H
#define KSIM_SRC_DEVICES_H

#include "internal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <ksim/ksim.h>

namespace ksim {

constexpr unsigned kGpioCount = 1024;

struct GpioLine {
	bool requested = false;
	bool claimed = false;
	bool cansleep = false;
	int level = 0;
	std::string label;
};

struct LogLine {
	int level;
	std::string text;
	int64_t time_ns;
	bool terminated;
};

struct Region {
	ksim_dev_t first;
	unsigned count;
	std::string name;
};

struct KClass {
	std::string name;
};

struct KDevice {
	KClass *cls;
	ksim_dev_t devt;
	std::string name;
};

struct OpenFile {
	struct file file;
	struct inode inode;
	struct module *owner;
};

struct Fault {
	int countdown;
	int err;
};

struct Devices {
	GpioLine gpio[kGpioCount];
	std::vector<ksim_gpio_write> writes;
	bool record = true;
	ksim_gpio_observer observer = nullptr;
	void *observer_ctx = nullptr;
	unsigned long foreign_writes = 0;
	unsigned long unheld_writes = 0;
	unsigned long bad_frees = 0;
	std::vector<LogLine> log;
	bool echo = false;
	std::set<const void *> allocations;
	std::vector<Region> regions;
	std::vector<struct cdev *> cdevs;
	std::vector<KClass *> classes;
	std::vector<KDevice *> devices;
	std::map<int, OpenFile *> files;
	int next_fd = 3;
	std::map<std::string, Fault> faults;
	void (*cdev_add_hook)(void *ctx, unsigned int devt) = nullptr;
	void *cdev_add_hook_ctx = nullptr;
};

extern Devices *dev_state;

} // namespace ksim

#endif
