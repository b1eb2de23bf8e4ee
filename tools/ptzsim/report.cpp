// SPDX-License-Identifier: MIT
#include "report.h"

#include <spawn.h>
#include <sys/wait.h>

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

int plot(const std::string &csv, const std::string &png)
{
	// The gnuplot script sits beside the picture, so out.png gets out.png.gp, replacing a file of
	// that name. Both curves come from the one CSV: where column 2 names the other axis the
	// expression gives 1/0, which gnuplot treats as undefined and does not draw.
	std::string script = png + ".gp";
	std::ofstream f(script);
	f << "set terminal pngcairo size 1400,900 font 'sans,10'\n"
	     "set output '"
	  << png
	  << "'\n"
	     "set datafile separator ','\n"
	     "set key autotitle columnhead\n"
	     "set multiplot layout 2,1 title 'ptzstep on the simulated head'\n"
	     "set grid\n"
	     "set ylabel 'position (half-steps)'\n"
	     "plot '"
	  << csv
	  << "' using 1:(strcol(2) eq 'x'?$3:1/0) with lines lw 2 title 'x (pan)', "
	     "'' using 1:(strcol(2) eq 'y'?$3:1/0) with lines lw 2 title 'y (tilt)'\n"
	     "set xlabel 'virtual time (s)'\n"
	     "set ylabel 'step frequency (steps/s)'\n"
	     "plot '"
	  << csv
	  << "' using 1:(strcol(2) eq 'x'?$4:1/0) with steps lw 1 title 'x (pan)', "
	     "'' using 1:(strcol(2) eq 'y'?$4:1/0) with steps lw 1 title 'y (tilt)'\n"
	     "unset multiplot\n";
	// Closing flushes the script to the file, which gnuplot must find complete when it starts.
	f.close();
	pid_t pid;
	const char *argv[] = {"gnuplot", script.c_str(), nullptr};
	if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, const_cast<char **>(argv), environ)) {
		std::fprintf(stderr, "ptzsim: cannot run gnuplot: %s\n", std::strerror(errno));
		return 1;
	}
	int status;
	// The script may be removed only after gnuplot has ended, since it reads it while running. An
	// end by a signal counts as failure, like a nonzero exit.
	waitpid(pid, &status, 0);
	std::remove(script.c_str());
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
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
	// plot returns 0 for success, unlike write_csv, which returns true. If it fails, the CSV
	// written above remains.
	if (plot(opt.csv, opt.plot))
		return false;
	std::printf("plot: %s\n", opt.plot.c_str());
	return true;
}

} // namespace ptzsim
