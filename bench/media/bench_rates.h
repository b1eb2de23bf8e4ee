/* SPDX-License-Identifier: MIT */
// Rates the benchmarks measured, kept for the ratio lines printed at the end.
#ifndef CAMUTIL_BENCH_MEDIA_RATES_H
#define CAMUTIL_BENCH_MEDIA_RATES_H

#include <map>
#include <string>

// Frames per second by "kind/frame bytes/readers"; the last run of a
// benchmark (the measured one, after Google Benchmark's trial runs) wins.
std::map<std::string, double> &frame_rates();

#endif
