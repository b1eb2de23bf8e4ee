// SPDX-License-Identifier: MIT
// What the four tools' command lines have in common, and the failures each
// one reports without a device, a network or a server to talk to.
#include <gtest/gtest.h>

#include <camutil/version.h>

#include "tests/support/run_tool.h"

namespace toolstest {
namespace {

const struct Tool {
	const char *name, *path;
	const char *value_option; // one that takes a value
} kTools[] = {
	{"camarp", CAMARP_PATH, "--timeout"},
	{"camresolve", CAMRESOLVE_PATH, "--server"},
	{"ptzctl", PTZCTL_PATH, "--device"},
	{"ptzsim", PTZSIM_PATH, "--script"},
};

TEST(ToolCommandLines, HelpVersionAndUsageErrors)
{
	for (const Tool &t : kTools) {
		SCOPED_TRACE(t.name);
		const std::string name = t.name;
		const std::string try_help = "\nTry '" + name + " --help' for more information.\n";
		for (const char *help : {"-h", "--help"}) {
			const Outcome r = run_tool(t.path, {help});
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.out.rfind("usage: " + name + " ", 0), 0u) << r.out;
			EXPECT_NE(r.out.find("exit status:\n  0  "), std::string::npos) << r.out;
			EXPECT_EQ(r.err, "");
		}
		Outcome r = run_tool(t.path, {"--version"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, name + " (camutil) " CAMUTIL_VERSION_STRING "\n");

		const struct {
			std::vector<std::string> args;
			std::string says;
		} errors[] = {
			{{t.value_option}, std::string(t.value_option) + " needs a value"},
			{{"--bogus"}, "unknown option --bogus"},
			{{"-q"}, "unknown option -q"},
			{{"--help=1"}, "--help takes no value"},
		};
		for (const auto &e : errors) {
			r = run_tool(t.path, e.args);
			EXPECT_EQ(r.status, 2) << e.args[0];
			EXPECT_EQ(r.out, "");
			EXPECT_EQ(r.err, name + ": " + e.says + try_help);
		}
	}
}

// A value an option or a command refuses is echoed with what it must be.
TEST(ToolCommandLines, BadValuesAreEchoed)
{
	const struct {
		const char *name, *path;
		std::vector<std::string> args;
		std::string says;
	} rows[] = {
		{"camarp",
		 CAMARP_PATH,
		 {"--timeout", "soon", "lo", "127.0.0.1"},
		 "--timeout: invalid value 'soon' (milliseconds, 0 to 4294967295)"},
		{"camresolve",
		 CAMRESOLVE_PATH,
		 {"--server=300.1.1.1", "host.test"},
		 "--server: invalid value '300.1.1.1' (an IPv4 address)"},
		{"camresolve",
		 CAMRESOLVE_PATH,
		 {"host.test", "--fallback", "127.0.0.4"},
		 "--fallback: invalid value '127.0.0.4' (A,B: IPv4 addresses, either may be empty)"},
		{"ptzctl",
		 PTZCTL_PATH,
		 {"stop", "--speed", "fast"},
		 "--speed: invalid value 'fast' (a number from 0 to 65535)"},
		{"ptzctl",
		 PTZCTL_PATH,
		 {"abs", "1.5"},
		 "abs: '1.5' is not a number from -32768 to 32767"},
		{"ptzsim",
		 PTZSIM_PATH,
		 {"--start-y=up"},
		 "--start-y: invalid value 'up' (a position from -32768 to 32767)"},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.args[0]);
		const Outcome r = run_tool(row.path, row.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, std::string(row.name) + ": " + row.says + "\nTry '" + row.name +
					 " --help' for more information.\n");
	}
}

// Failures past the command line, with the --opt=value form and options
// after the operands.
TEST(ToolCommandLines, FailuresAreNamed)
{
	const struct {
		const char *path;
		std::vector<std::string> args;
		int status;
		std::string out, err;
	} rows[] = {
		// Three zero servers: the lookup fails before anything is sent.
		{CAMRESOLVE_PATH,
		 {"nowhere.test", "--server=0.0.0.0"},
		 1,
		 "nowhere.test DNS_ERR_NO_SERVER (1001): there is no DNS server to ask\n",
		 ""},
		{CAMRESOLVE_PATH,
		 {"--server", "0.0.0.0", std::string(128, 'a')},
		 1,
		 std::string(128, 'a') +
			 " DNS_ERR_PARAM (1002): the name is 128 characters or longer\n",
		 ""},
		{PTZCTL_PATH,
		 {"status", "--device=/nonexistent/x-motor"},
		 1,
		 "",
		 "ptzctl: /nonexistent/x-motor: No such file or directory (ENOENT)\n"},
		{CAMARP_PATH,
		 {"lo", "--timeout=10", "127.0.0.1"},
		 2,
		 "",
		 "camarp: lo is not an Ethernet interface\n"},
		// A start position the head cannot be at: refused before anything runs.
		{PTZSIM_PATH,
		 {"--script=/dev/null", "--start-x", "9999"},
		 2,
		 "",
		 "ptzsim: --start-x: position 9999 is outside the end stops -56..4039\n"},
	};
	for (const auto &row : rows) {
		const Outcome r = run_tool(row.path, row.args);
		SCOPED_TRACE(row.path);
		EXPECT_EQ(r.status, row.status);
		EXPECT_EQ(r.out, row.out);
		EXPECT_EQ(r.err, row.err);
	}
}

} // namespace
} // namespace toolstest
