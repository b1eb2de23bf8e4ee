// SPDX-License-Identifier: MIT
// GPIO lines: requests, raw writes with their record and observer, and lines
// other owners hold or whose chip sleeps.
#include "devices.h"

#include <cerrno>

using namespace ksim;

extern "C" {

// Simulates GPIO lines as an array in dev_state, with a descriptor being a plain pointer to an
// array element. A line is requested, written and freed by its user, while a claimed line refuses
// requests. Writes to a claimed or unrequested line still take effect but are counted, so a test
// can detect them afterwards. A write through a descriptor sets the level, then goes to the
// optional record and the optional observer.
int ksim_gpio_request_one(unsigned int gpio, unsigned long flags, const char *label)
{
	int err;
	if (gpio >= kGpioCount)
		return -EINVAL;
	GpioLine &line = dev_state->gpio[gpio];
	if (line.requested || line.claimed)
		return -EBUSY;
	// Consulted after the range and busy checks, so a request those refuse does not use up the
	// countdown.
	if (ksim::should_fail("gpio_request", &err))
		return err;
	line.requested = true;
	line.label = label ? label : "?";
	// Flags 2 starts the line high and 0 starts it low; with bit 0 set the level stays as it was.
	if (!(flags & 1)) /* output: the initial level comes with the request */
		line.level = (flags & 2) ? 1 : 0;
	return 0;
}

void ksim_gpio_free(unsigned int gpio)
{
	if (gpio >= kGpioCount || !dev_state->gpio[gpio].requested) {
		dev_state->bad_frees++;
		return;
	}
	// Only the request and its label end here; the level and the claimed and cansleep marks
	// outlive a free.
	dev_state->gpio[gpio].requested = false;
	dev_state->gpio[gpio].label.clear();
}

int ksim_gpiod_cansleep(const void *desc)
{
	return desc && static_cast<const GpioLine *>(desc)->cansleep;
}

void ksim_gpio_set_cansleep(unsigned int gpio)
{
	if (gpio < kGpioCount)
		dev_state->gpio[gpio].cansleep = true;
}

void *ksim_gpio_to_desc(unsigned int gpio)
{
	return gpio < kGpioCount ? &dev_state->gpio[gpio] : nullptr;
}

void ksim_gpiod_set_raw_value(void *desc, int value)
{
	if (!desc)
		return;
	auto *line = static_cast<GpioLine *>(desc);
	// Pointer subtraction recovers the line number, so desc must point into the current array:
	// &gpio[17] gives 17.
	unsigned gpio = unsigned(line - dev_state->gpio);
	int v = value ? 1 : 0;
	if (line->claimed)
		dev_state->foreign_writes++;
	if (!line->requested)
		dev_state->unheld_writes++;
	// Set before the observer is called, so ksim_gpio_level read from inside it returns the new
	// value.
	line->level = v;
	int64_t now = ksim_now_ns();
	if (dev_state->record)
		dev_state->writes.push_back(ksim_gpio_write{now, gpio, v});
	if (dev_state->observer)
		dev_state->observer(dev_state->observer_ctx, now, gpio, v);
}

int ksim_gpiod_get_raw_value(const void *desc)
{
	return desc ? static_cast<const GpioLine *>(desc)->level : 0;
}

size_t ksim_gpio_write_count(void)
{
	return dev_state->writes.size();
}

const struct ksim_gpio_write *ksim_gpio_writes(void)
{
	// Points into a vector: a later recorded write may move the data, so fetch it again after more
	// writes.
	return dev_state->writes.data();
}

void ksim_gpio_clear_writes(void)
{
	dev_state->writes.clear();
}

void ksim_gpio_record(int on)
{
	dev_state->record = on != 0;
}

void ksim_gpio_set_observer(ksim_gpio_observer fn, void *ctx)
{
	dev_state->observer = fn;
	dev_state->observer_ctx = ctx;
}

int ksim_gpio_level(unsigned int gpio)
{
	return gpio < kGpioCount ? dev_state->gpio[gpio].level : -1;
}

int ksim_gpio_requested(unsigned int gpio)
{
	return gpio < kGpioCount && dev_state->gpio[gpio].requested;
}

int ksim_gpio_claimed(unsigned int gpio)
{
	return gpio < kGpioCount && dev_state->gpio[gpio].claimed;
}

const char *ksim_gpio_label(unsigned int gpio)
{
	// The returned text belongs to the line and is valid only until the line is freed.
	if (gpio >= kGpioCount || !dev_state->gpio[gpio].requested)
		return nullptr;
	return dev_state->gpio[gpio].label.c_str();
}

void ksim_gpio_claim(unsigned int gpio)
{
	if (gpio < kGpioCount)
		dev_state->gpio[gpio].claimed = true;
}

unsigned long ksim_gpio_foreign_writes(void)
{
	return dev_state->foreign_writes;
}

unsigned long ksim_gpio_unheld_writes(void)
{
	return dev_state->unheld_writes;
}

unsigned long ksim_gpio_bad_frees(void)
{
	return dev_state->bad_frees;
}

} // extern "C"
