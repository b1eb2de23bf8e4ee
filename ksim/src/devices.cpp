// Everything of the stand-in that holds no thread: GPIO lines, the kernel
// log, allocations, user copies, character-device regions, classes, devices
// and the files opened on them, and the failure injection that tests arm.
// Only the holder of the simulated processor calls in here, so this state
// needs no lock of its own (the processor hand-over orders the accesses).
#include "internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <vector>

#include <ksim/ksim.h>

#ifndef ENOIOCTLCMD
#define ENOIOCTLCMD 515
#endif

namespace {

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

Devices *dev_state = new Devices;

unsigned char poison_area[256];

bool ranges_overlap(ksim_dev_t a, unsigned an, ksim_dev_t b, unsigned bn)
{
	return a < b + bn && b < a + an;
}

struct cdev *cdev_for(ksim_dev_t devt)
{
	for (struct cdev *c : dev_state->cdevs)
		if (devt >= c->dev && devt < c->dev + c->count)
			return c;
	return nullptr;
}

void add_log_line(int level, const char *text, size_t len, bool terminated)
{
	dev_state->log.push_back(LogLine{level, std::string(text, len), ksim_now_ns(), terminated});
	if (dev_state->echo) {
		if (level == KSIM_LOG_DEFAULT)
			std::fprintf(stderr, "<d>%.*s\n", int(len), text);
		else
			std::fprintf(stderr, "<%d>%.*s\n", level, int(len), text);
	}
}

} // namespace

namespace ksim {

bool should_fail(const char *point, int *err)
{
	auto it = dev_state->faults.find(point);
	if (it == dev_state->faults.end())
		return false;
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

extern "C" {

void ksim_reset_devices(void)
{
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
	dev_state->faults[point] = Fault{nth < 1 ? 1 : nth, err};
}

/* Log */

int ksim_vprintk(const char *fmt, va_list args)
{
	char buf[1024];
	int level = KSIM_LOG_DEFAULT;
	if (fmt[0] == '\001' && fmt[1]) {
		if (fmt[1] >= '0' && fmt[1] <= '7')
			level = fmt[1] - '0';
		fmt += 2;
	}
	int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
	if (n < 0)
		return n;
	size_t len = std::min(size_t(n), sizeof(buf) - 1);
	const char *p = buf;
	const char *end = buf + len;
	while (p < end) {
		const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
		if (!nl) {
			add_log_line(level, p, size_t(end - p), false);
			break;
		}
		add_log_line(level, p, size_t(nl - p), true);
		p = nl + 1;
	}
	return n;
}

int printk(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int n = ksim_vprintk(fmt, args);
	va_end(args);
	return n;
}

size_t ksim_log_count(void)
{
	return dev_state->log.size();
}

int ksim_log_get(size_t index, struct ksim_log_line *out)
{
	if (index >= dev_state->log.size())
		return -1;
	const LogLine &l = dev_state->log[index];
	out->level = l.level;
	out->text = l.text.c_str();
	out->time_ns = l.time_ns;
	out->terminated = l.terminated;
	return 0;
}

void ksim_log_clear(void)
{
	dev_state->log.clear();
}

void ksim_log_echo(int on)
{
	dev_state->echo = on != 0;
}

/* Memory and user copies */

void *ksim_kmalloc(size_t size, int zero)
{
	int err;
	if (ksim::should_fail("kmalloc", &err))
		return nullptr;
	void *p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
	if (p)
		dev_state->allocations.insert(p);
	return p;
}

void ksim_kfree(const void *ptr)
{
	if (!ptr)
		return;
	if (!dev_state->allocations.erase(ptr)) {
		std::fprintf(stderr, "ksim: BUG: kfree of memory kmalloc did not give\n");
		std::abort();
	}
	std::free(const_cast<void *>(ptr));
}

void *ksim_bad_user_address(void)
{
	return poison_area + 16;
}

int ksim_access_ok(const void *addr, unsigned long size)
{
	uintptr_t a = reinterpret_cast<uintptr_t>(addr);
	uintptr_t poison = reinterpret_cast<uintptr_t>(poison_area);
	if (a < 4096 || a + size < a)
		return 0;
	return !(a < poison + sizeof(poison_area) && poison < a + size);
}

unsigned long ksim_copy_from_user(void *to, const void *from, unsigned long n)
{
	int err;
	if (!ksim_access_ok(from, n) || ksim::should_fail("copy_from_user", &err)) {
		std::memset(to, 0, n);
		return n;
	}
	std::memcpy(to, from, n);
	return 0;
}

unsigned long ksim_copy_to_user(void *to, const void *from, unsigned long n)
{
	int err;
	if (!ksim_access_ok(to, n) || ksim::should_fail("copy_to_user", &err))
		return n;
	std::memcpy(to, from, n);
	return 0;
}

/* GPIO */

int ksim_gpio_request_one(unsigned int gpio, unsigned long flags, const char *label)
{
	int err;
	if (gpio >= kGpioCount)
		return -EINVAL;
	GpioLine &line = dev_state->gpio[gpio];
	if (line.requested || line.claimed)
		return -EBUSY;
	if (ksim::should_fail("gpio_request", &err))
		return err;
	line.requested = true;
	line.label = label ? label : "?";
	if (!(flags & 1))	/* output: the initial level comes with the request */
		line.level = (flags & 2) ? 1 : 0;
	return 0;
}

void ksim_gpio_free(unsigned int gpio)
{
	if (gpio >= kGpioCount || !dev_state->gpio[gpio].requested) {
		dev_state->bad_frees++;
		return;
	}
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
	unsigned gpio = unsigned(line - dev_state->gpio);
	int v = value ? 1 : 0;
	if (line->claimed)
		dev_state->foreign_writes++;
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

const char *ksim_gpio_label(unsigned int gpio)
{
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

unsigned long ksim_gpio_bad_frees(void)
{
	return dev_state->bad_frees;
}

/* Character devices, classes and devices */

int ksim_register_chrdev_region(ksim_dev_t first, unsigned int count, const char *name)
{
	int err;
	if (ksim::should_fail("register_chrdev_region", &err))
		return err;
	for (const Region &r : dev_state->regions)
		if (ranges_overlap(r.first, r.count, first, count))
			return -EBUSY;
	dev_state->regions.push_back(Region{first, count, name ? name : ""});
	return 0;
}

void ksim_unregister_chrdev_region(ksim_dev_t first, unsigned int count)
{
	auto &v = dev_state->regions;
	for (auto it = v.begin(); it != v.end(); ++it) {
		if (it->first == first && it->count == count) {
			v.erase(it);
			return;
		}
	}
	std::fprintf(stderr, "ksim: BUG: unregister_chrdev_region of a region never registered\n");
	std::abort();
}

void ksim_cdev_init(struct cdev *cdev, const struct file_operations *fops)
{
	std::memset(cdev, 0, sizeof(*cdev));
	cdev->ops = fops;
}

int ksim_cdev_add(struct cdev *cdev, ksim_dev_t dev, unsigned int count)
{
	int err;
	if (ksim::should_fail("cdev_add", &err))
		return err;
	for (struct cdev *c : dev_state->cdevs)
		if (ranges_overlap(c->dev, c->count, dev, count))
			return -EBUSY;
	cdev->dev = dev;
	cdev->count = count;
	cdev->added = 1;
	dev_state->cdevs.push_back(cdev);
	if (dev_state->cdev_add_hook)
		dev_state->cdev_add_hook(dev_state->cdev_add_hook_ctx, dev);
	return 0;
}

void ksim_cdev_del(struct cdev *cdev)
{
	auto &v = dev_state->cdevs;
	auto it = std::find(v.begin(), v.end(), cdev);
	if (it == v.end()) {
		std::fprintf(stderr, "ksim: BUG: cdev_del of a cdev never added\n");
		std::abort();
	}
	v.erase(it);
	cdev->added = 0;
}

void *ksim_class_create(struct module *owner, const char *name)
{
	(void)owner;
	int err;
	if (ksim::should_fail("class_create", &err))
		return reinterpret_cast<void *>(long(err));
	for (KClass *c : dev_state->classes)
		if (c->name == name)
			return reinterpret_cast<void *>(long(-EEXIST));
	auto *c = new KClass{name};
	dev_state->classes.push_back(c);
	return c;
}

void ksim_class_destroy(void *cls)
{
	if (!cls || reinterpret_cast<unsigned long>(cls) >= static_cast<unsigned long>(-4095))
		return;
	auto *c = static_cast<KClass *>(cls);
	auto &v = dev_state->classes;
	auto it = std::find(v.begin(), v.end(), c);
	if (it == v.end()) {
		std::fprintf(stderr, "ksim: BUG: class_destroy of an unknown class\n");
		std::abort();
	}
	for (KDevice *d : dev_state->devices)
		if (d->cls == c) {
			std::fprintf(stderr, "ksim: BUG: class_destroy with device %s still in it\n",
				     d->name.c_str());
			std::abort();
		}
	v.erase(it);
	delete c;
}

void *ksim_device_create(void *cls, void *parent, ksim_dev_t devt, void *drvdata, const char *name)
{
	(void)parent;
	(void)drvdata;
	int err;
	if (ksim::should_fail("device_create", &err))
		return reinterpret_cast<void *>(long(err));
	for (KDevice *d : dev_state->devices)
		if (d->name == name)
			return reinterpret_cast<void *>(long(-EEXIST));
	auto *d = new KDevice{static_cast<KClass *>(cls), devt, name};
	dev_state->devices.push_back(d);
	return d;
}

void ksim_device_destroy(void *cls, ksim_dev_t devt)
{
	auto &v = dev_state->devices;
	for (auto it = v.begin(); it != v.end(); ++it) {
		if ((*it)->cls == cls && (*it)->devt == devt) {
			delete *it;
			v.erase(it);
			return;
		}
	}
}

/* Files */

int ksim_node_exists(const char *path)
{
	if (std::strncmp(path, "/dev/", 5) != 0)
		return 0;
	for (KDevice *d : dev_state->devices)
		if (d->name == path + 5)
			return 1;
	return 0;
}

void ksim_on_cdev_add(void (*fn)(void *ctx, unsigned int devt), void *ctx)
{
	dev_state->cdev_add_hook = fn;
	dev_state->cdev_add_hook_ctx = ctx;
}

int ksim_open(const char *path, int flags)
{
	KDevice *node = nullptr;
	if (std::strncmp(path, "/dev/", 5) == 0)
		for (KDevice *d : dev_state->devices)
			if (d->name == path + 5)
				node = d;
	if (!node)
		return -ENOENT;
	return ksim_open_devt(node->devt, flags);
}

int ksim_open_devt(unsigned int devt, int flags)
{
	struct cdev *c = cdev_for(devt);
	if (!c)
		return -ENXIO;
	auto *f = new OpenFile{};
	f->inode.i_rdev = devt;
	f->inode.i_cdev = c;
	int acc = flags & O_ACCMODE;
	f->file.f_mode = (acc == O_RDONLY || acc == O_RDWR ? 1u : 0u) |
			 (acc == O_WRONLY || acc == O_RDWR ? 2u : 0u);
	f->file.f_flags = unsigned(flags);
	f->file.f_op = c->ops;
	f->file.f_inode = &f->inode;
	f->owner = c->ops ? c->ops->owner : nullptr;
	if (f->owner)
		f->owner->refcnt++;
	int r = c->ops && c->ops->open ? c->ops->open(&f->inode, &f->file) : 0;
	if (r < 0) {
		if (f->owner)
			f->owner->refcnt--;
		delete f;
		return r;
	}
	int fd = dev_state->next_fd++;
	dev_state->files[fd] = f;
	return fd;
}

long ksim_ioctl(int fd, unsigned int cmd, void *arg)
{
	auto it = dev_state->files.find(fd);
	if (it == dev_state->files.end())
		return -EBADF;
	OpenFile *f = it->second;
	if (!f->file.f_op || !f->file.f_op->unlocked_ioctl)
		return -ENOTTY;
	long r = f->file.f_op->unlocked_ioctl(&f->file, cmd, reinterpret_cast<unsigned long>(arg));
	if (ksim_in_atomic()) {
		std::fprintf(stderr, "ksim: BUG: ioctl returned with interrupts disabled\n");
		std::abort();
	}
	return r == -ENOIOCTLCMD ? -ENOTTY : r;
}

int ksim_close(int fd)
{
	auto it = dev_state->files.find(fd);
	if (it == dev_state->files.end())
		return -EBADF;
	OpenFile *f = it->second;
	dev_state->files.erase(it);
	if (f->file.f_op && f->file.f_op->release)
		f->file.f_op->release(&f->inode, &f->file);
	if (f->owner)
		f->owner->refcnt--;
	delete f;
	return 0;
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
