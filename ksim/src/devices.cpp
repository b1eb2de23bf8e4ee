// SPDX-License-Identifier: MIT
// The devices' state as a whole: reset at boot, the failure injection that
// tests arm, and the counts of what is registered or held.
#include "devices.h"

#include <cstdlib>

namespace ksim {

// Holds the one Devices object that the simulator's units share, and replaces it on reset.
// ksim_fail_next arms a countdown under a service's name, should_fail uses it up as that service
// is called, and ksim_get_counts sums up what is currently registered or held.
Devices *dev_state = new Devices;

bool should_fail(const char *point, int *err)
{
	auto it = dev_state->faults.find(point);
	if (it == dev_state->faults.end())
		return false;
	// Armed with nth 3, the first two calls leave 2 and 1 and pass; the third reaches 0, fails and
	// disarms the point.
	if (--it->second.countdown > 0)
		return false;
	*err = it->second.err;
	dev_state->faults.erase(it);
	return true;
}

void reset_faults()
{
	dev_state->faults.clear();
}

int open_files_of_module()
{
	int n = 0;
	for (auto &f : dev_state->files)
		n += f.second->owner != nullptr;
	return n;
}

} // namespace ksim

using namespace ksim;

extern "C" {

void ksim_reset_devices(void)
{
	// These containers hold raw pointers, so what they point to must be freed before dev_state is
	// deleted. The cdevs are the callers' storage and are left alone.
	for (auto &f : dev_state->files)
		delete f.second;
	for (KClass *c : dev_state->classes)
		delete c;
	for (KDevice *d : dev_state->devices)
		delete d;
	for (const void *p : dev_state->allocations)
		std::free(const_cast<void *>(p));
	delete dev_state;
	dev_state = new Devices;
	ksim_reset_module();
}

void ksim_fail_next(const char *point, int nth, int err)
{
	// Arming a point again replaces its earlier fault.
	dev_state->faults[point] = Fault{nth < 1 ? 1 : nth, err};
}

void ksim_get_counts(struct ksim_counts *out)
{
	out->regions = int(dev_state->regions.size());
	out->cdevs = int(dev_state->cdevs.size());
	out->classes = int(dev_state->classes.size());
	out->devices = int(dev_state->devices.size());
	out->gpios_held = 0;
	for (const GpioLine &l : dev_state->gpio)
		out->gpios_held += l.requested;
	out->allocations = long(dev_state->allocations.size());
	out->timers_armed = ksim_timers_armed();
	out->works_busy = ksim_works_busy();
	out->open_files = int(dev_state->files.size());
}

} // extern "C"
