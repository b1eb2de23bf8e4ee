// SPDX-License-Identifier: MIT
#include "machine.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#include <ksim/ksim.h>

#include "ptzcmd.h"
#include "ptzstep/uapi/motor_ioctl.h"

namespace ptzsim {
namespace {

// Brackets a script run on the simulated kernel: load_driver boots it and inserts the module,
// attach_axes fills the Head from the nodes, parameters and info of that loaded driver,
// status_line reads an axis back through the ptzctl command code, and take_down undoes it all. The
// order matters, since attach_axes works on what load_driver registered. A parameter that cannot
// be read counts as 0.
int param_int(const std::string &name)
{
	char buf[64];
	if (ksim_param_get(name.c_str(), buf, sizeof(buf)) < 0)
		return 0;
	return std::atoi(buf);
}

// Runs a ptzctl command word on the axis's device.
int ask(int fd, const char *word, std::string &out, std::string &error)
{
	ptzcmd::Command cmd;
	cmd.words = {word};
	return ptzcmd::run(
		cmd, [fd](unsigned c, void *arg) { return ksim_ioctl(fd, c, arg); }, out, error);
}

// The axis's lines, the sense its winding turns it and its end stops, from
// the parameters and the driver's info.
void read_axis(int a, Axis &ax, const motor_info &info)
{
	static const char *const prefix[2] = {"CONFIG_X_MOTOR_", "CONFIG_Y_MOTOR_"};
	static const char *const lines[4] = {"GPIO_A", "GPIO_B", "GPIO_C", "GPIO_D"};
	for (int i = 0; i < 4; i++)
		ax.gpio[i] = unsigned(param_int(std::string(prefix[a]) + lines[i]));
	ax.opp = param_int(std::string(prefix[a]) + "GPIO_OPP") != 0;
	// Narrowing to signed char makes 255 read as -1, whatever the sign of plain char; after that
	// only the sign counts.
	int md = int(static_cast<signed char>(param_int(std::string(prefix[a]) + "DIRECTION")));
	ax.motor_direction = md > 0 ? 1 : md < 0 ? -1 : 0;
	ax.phy_min = info.phy_min_steps;
	ax.phy_max = info.phy_max_steps;
}

bool attach_axis(const Options &opt, Head &head, int a)
{
	static const char *const nodes[2] = {"/dev/x-motor", "/dev/y-motor"};
	// A driver loaded with one axis is no failure: the other Head entry just stays untouched.
	if (!ksim_node_exists(nodes[a]))
		return true;
	Axis &ax = head.axis[a];
	ax.fd = ksim_open(nodes[a], O_RDONLY);
	motor_info info{};
	ksim_ioctl(ax.fd, MOTOR_IOC_GET_INFO, &info);
	read_axis(a, ax, info);
	// Without a start option, a max_steps of 2001 places the axis at 1000.
	ax.position = opt.start[a] != kMidRange ? opt.start[a] : info.max_steps / 2;
	if (ax.position < ax.phy_min || ax.position > ax.phy_max) {
		std::fprintf(stderr,
			     "ptzsim: --start-%s: position %d is outside the end stops %d..%d\n",
			     ax.name, ax.position, ax.phy_min, ax.phy_max);
		return false;
	}
	// Gives the curve a point at time 0 even if the axis never moves.
	head.samples.push_back(Sample{0, a, ax.position, 0});
	std::string out, error;
	ask(ax.fd, "info", out, error);
	std::printf("%s-motor: %s", ax.name, out.c_str());
	return true;
}

} // namespace

bool load_driver(const Options &opt)
{
	ksim_boot();
	ksim_log_echo(opt.log);
	ksim_gpio_record(0);
	int r = ksim_insmod(insmod_args(opt).c_str());
	if (!r)
		return true;
	std::fprintf(stderr, "ptzsim: loading the driver failed: %s\n",
		     ptzcmd::errno_text(r).c_str());
	for (size_t i = 0; i < ksim_log_count(); i++) {
		ksim_log_line l;
		ksim_log_get(i, &l);
		std::fprintf(stderr, "  %s\n", l.text);
	}
	ksim_shutdown();
	return false;
}

bool attach_axes(const Options &opt, Head &head)
{
	for (int a = 0; a < 2; a++)
		if (!attach_axis(opt, head, a))
			return false;
	// Set once both axes have their position and lines; it keeps a pointer to head, which must
	// live until take_down clears it.
	ksim_gpio_set_observer(head_observe_write, &head);
	return true;
}

std::string status_line(const Axis &ax)
{
	std::string out, error;
	ask(ax.fd, "status", out, error);
	return out.empty() ? error + "\n" : out;
}

void take_down(Head &head)
{
	for (Axis &ax : head.axis)
		if (ax.loaded())
			ksim_close(ax.fd);
	// The observer is still set here, so line writes during unloading reach the head too.
	ksim_rmmod();
	ksim_gpio_set_observer(nullptr, nullptr);
	ksim_shutdown();
}

} // namespace ptzsim
