// SPDX-License-Identifier: MIT
#include "report.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <ksim/ksim.h>

#include "machine.h"

// POSIX leaves this declaration to the program. It hands gnuplot the environment ptzsim runs in.
extern char **environ;

namespace ptzsim {
namespace {

bool write_csv(const std::string &path, const Head &head)
{
	std::ofstream f(path);
	if (!f)
		return false;
	// One axis after the other, so that each draws as one line.
	std::vector<Sample> sorted = head.samples;
	// Samples are appended in time order with the axes mixed. A stable sort on the axis alone
	// keeps that time order within each axis; an ordinary sort could shuffle it.
	std::stable_sort(sorted.begin(), sorted.end(),
			 [](const Sample &a, const Sample &b) { return a.axis < b.axis; });
	f << "time_s,axis,position,freq_hz\n";
	char line[96];
	for (const Sample &s : sorted) {
		// Six decimals of a second resolve microseconds: 1500000 ns is written as 0.001500.
		std::snprintf(line, sizeof(line), "%.6f,%s,%d,%.1f\n", s.time_ns / 1e9,
			      head.axis[s.axis].name, s.position, s.freq);
		f << line;
	}
	return bool(f);
}

// A file name as a gnuplot string. Inside single quotes gnuplot expands
// nothing (no backquotes, no macros) and a quote is written twice; "./"
// before a relative name keeps gnuplot's special names ('-', '+', '<cmd',
// '|cmd', '$block') plain files. Control characters are refused earlier.
std::string gnuplot_string(const std::string &name)
{
	std::string quoted = name.empty() || name[0] != '/' ? "'./" : "'";
	for (char c : name)
		quoted += c == '\'' ? std::string("''") : std::string(1, c);
	return quoted + "'";
}

std::string plot_script(const std::string &csv, const std::string &png)
{
	const std::string data = gnuplot_string(csv);
	return "set terminal pngcairo size 1400,900 font 'sans,10'\n"
	       "set output " +
	       gnuplot_string(png) +
	       "\n"
	       "set datafile separator ','\n"
	       "set key autotitle columnhead\n"
	       "set multiplot layout 2,1 title 'ptzstep on the simulated head'\n"
	       "set grid\n"
	       "set ylabel 'position (half-steps)'\n"
	       "plot " +
	       data +
	       " using 1:(strcol(2) eq 'x'?$3:1/0) with lines lw 2 title 'x (pan)', "
	       "'' using 1:(strcol(2) eq 'y'?$3:1/0) with lines lw 2 title 'y (tilt)'\n"
	       "set xlabel 'virtual time (s)'\n"
	       "set ylabel 'step frequency (steps/s)'\n"
	       "plot " +
	       data +
	       " using 1:(strcol(2) eq 'x'?$4:1/0) with steps lw 1 title 'x (pan)', "
	       "'' using 1:(strcol(2) eq 'y'?$4:1/0) with steps lw 1 title 'y (tilt)'\n"
	       "unset multiplot\n";
}

// Writes all of text to fd. A gnuplot that exits early closes its end:
// EPIPE (SIGPIPE is ignored meanwhile) stops the write, and gnuplot's exit
// status tells what went wrong.
bool send_script(int fd, const std::string &text)
{
	struct sigaction ignore = {};
	struct sigaction previous = {};
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &previous);
	size_t sent = 0;
	bool ok = true;
	while (sent < text.size()) {
		const ssize_t n = write(fd, text.data() + sent, text.size() - sent);
		if (n >= 0) {
			sent += size_t(n);
		} else if (errno != EINTR) {
			ok = errno == EPIPE;
			if (!ok)
				std::fprintf(stderr, "ptzsim: cannot send gnuplot its script: %s\n",
					     std::strerror(errno));
			break;
		}
	}
	sigaction(SIGPIPE, &previous, nullptr);
	return ok;
}

// gnuplot reads the script on its standard input, so no file is written
// beside the plot; its standard output (where a plot goes when the output
// file cannot be opened) is discarded. False, told on standard error, on
// any failure.
bool plot(const std::string &csv, const std::string &png)
{
	int to_gnuplot[2];
	if (pipe2(to_gnuplot, O_CLOEXEC) != 0) {
		std::fprintf(stderr, "ptzsim: cannot run gnuplot: %s\n", std::strerror(errno));
		return false;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, to_gnuplot[0], 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	const char *argv[] = {"gnuplot", nullptr};
	const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr,
					 const_cast<char **>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(to_gnuplot[0]);
	if (spawned != 0) {
		close(to_gnuplot[1]);
		std::fprintf(stderr, "ptzsim: cannot run gnuplot: %s\n", std::strerror(spawned));
		return false;
	}
	const bool sent = send_script(to_gnuplot[1], plot_script(csv, png));
	close(to_gnuplot[1]);
	int status = 0;
	pid_t waited;
	while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
	}
	if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
		return sent;
	if (waited != pid)
		std::fprintf(stderr, "ptzsim: cannot wait for gnuplot: %s\n", std::strerror(errno));
	else if (WIFEXITED(status))
		std::fprintf(stderr, "ptzsim: gnuplot could not plot %s (exit status %d)\n",
			     png.c_str(), WEXITSTATUS(status));
	else
		std::fprintf(stderr, "ptzsim: gnuplot could not plot %s (killed by signal %d)\n",
			     png.c_str(), WTERMSIG(status));
	return false;
}

} // namespace

void report_ends(Head &head)
{
	// Waiting first makes the positions final and gives both axes the same end time. The devices
	// must still be open for status_line, so this runs before take_down.
	ksim_wait_idle();
	int64_t end = ksim_now_ns();
	for (int a = 0; a < 2; a++) {
		const Axis &ax = head.axis[a];
		if (!ax.loaded())
			continue;
		// This sample carries each curve on to the end of the run at frequency 0, even if the axis
		// stopped long before.
		head.samples.push_back(Sample{end, a, ax.position, 0});
		std::printf("[%9.3f s] end: %s-motor head at %d after %llu steps; driver %s",
			    end / 1e9, ax.name, ax.position,
			    static_cast<unsigned long long>(ax.steps), status_line(ax).c_str());
	}
}

bool write_report(const Options &opt, const Head &head)
{
	if (!write_csv(opt.csv, head)) {
		std::fprintf(stderr, "ptzsim: cannot write %s\n", opt.csv.c_str());
		return false;
	}
	std::printf("samples: %s\n", opt.csv.c_str());
	if (opt.plot.empty())
		return true;
	if (!plot(opt.csv, opt.plot))
		return false;
	std::printf("plot: %s\n", opt.plot.c_str());
	return true;
}

} // namespace ptzsim
