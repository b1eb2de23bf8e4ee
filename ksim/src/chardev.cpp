// SPDX-License-Identifier: MIT
// Character-device regions, cdevs, classes, devices and the files opened on
// them.
#include "devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#ifndef ENOIOCTLCMD
// Keeps the registries of device-number regions, cdevs, classes and device nodes, plus the table
// of open files, all in the shared dev_state. The driver's calls add and remove entries; on the
// user side a path is resolved to a device number, the number to a cdev, and the cdev's file
// operations then serve open, ioctl and close. Creation failures come back as negative errnos,
// cast to pointers where a pointer is returned.
#define ENOIOCTLCMD 515
#endif

using namespace ksim;

namespace {

bool ranges_overlap(ksim_dev_t a, unsigned an, ksim_dev_t b, unsigned bn)
{
	// Both ranges exclude their end: first 10 with count 2 overlaps a range starting at 11, but
	// not one starting at 12.
	return a < b + bn && b < a + an;
}

struct cdev *cdev_for(ksim_dev_t devt)
{
	// ksim_cdev_add refuses overlapping ranges, so at most one cdev can match.
	for (struct cdev *c : dev_state->cdevs)
		if (devt >= c->dev && devt < c->dev + c->count)
			return c;
	return nullptr;
}

} // namespace

extern "C" {

int ksim_register_chrdev_region(ksim_dev_t first, unsigned int count, const char *name)
{
	int err;
	// Injected faults are tested before any state changes, so a failed call leaves nothing to
	// undo.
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
		// A region must be given back with the same first number and count it was registered with;
		// releasing part of one ends in the abort below.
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
	// Clears the owner too, so a caller that sets it must do so after this call.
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
	// The list keeps the caller's pointer, so the structure must stay in place until
	// ksim_cdev_del.
	dev_state->cdevs.push_back(cdev);
	// Runs once the cdev is listed, so the hook can already open the device by number before the
	// driver gets its result.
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
	// Null and error pointers, the top 4095 addresses, are ignored; a failed create that returned
	// -EEXIST (-17) falls in that range.
	if (!cls || reinterpret_cast<unsigned long>(cls) >= static_cast<unsigned long>(-4095))
		return;
	auto *c = static_cast<KClass *>(cls);
	auto &v = dev_state->classes;
	auto it = std::find(v.begin(), v.end(), c);
	if (it == v.end()) {
		std::fprintf(stderr, "ksim: BUG: class_destroy of an unknown class\n");
		std::abort();
	}
	// Devices hold a bare pointer to their class, so they have to be destroyed first.
	for (KDevice *d : dev_state->devices)
		if (d->cls == c) {
			std::fprintf(stderr,
				     "ksim: BUG: class_destroy with device %s still in it\n",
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
		// Class and number must both match; if no device does, the call does nothing.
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
	// The node supplies only the number, so a node with no cdev behind it gives -ENXIO rather than
	// -ENOENT.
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
	// Bit 1 means readable and bit 2 writable, so O_RDWR gives 3.
	f->file.f_mode = (acc == O_RDONLY || acc == O_RDWR ? 1u : 0u) |
			 (acc == O_WRONLY || acc == O_RDWR ? 2u : 0u);
	f->file.f_flags = unsigned(flags);
	f->file.f_op = c->ops;
	f->file.f_inode = &f->inode;
	f->owner = c->ops ? c->ops->owner : nullptr;
	// The module reference is taken before the driver's open runs, and handed back if that open
	// fails.
	if (f->owner)
		f->owner->refcnt++;
	// A driver without an open handler counts as a successful open.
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
	// The handler must have restored interrupts on every path out, or the run stops here.
	if (ksim_in_atomic()) {
		std::fprintf(stderr, "ksim: BUG: ioctl returned with interrupts disabled\n");
		std::abort();
	}
	// Comes after the handler has returned, so a signal that interrupted its waits stays pending
	// until then.
	ksim_signal_delivered();
	return r == -ENOIOCTLCMD ? -ENOTTY : r;
}

int ksim_close(int fd)
{
	auto it = dev_state->files.find(fd);
	if (it == dev_state->files.end())
		return -EBADF;
	OpenFile *f = it->second;
	// The descriptor goes first, so it is already invalid to other threads if the release handler
	// blocks.
	dev_state->files.erase(it);
	if (f->file.f_op && f->file.f_op->release)
		f->file.f_op->release(&f->inode, &f->file);
	// Dropped only after release returns, which keeps the module counted as in use while its code
	// still runs.
	if (f->owner)
		f->owner->refcnt--;
	delete f;
	return 0;
}

} // extern "C"
