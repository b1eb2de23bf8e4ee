// SPDX-License-Identifier: MIT
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace toolstest {
namespace {

// An unlinked temporary file for one stream; its text once the tool is done.
struct Capture {
	int fd;
	Capture()
	{
		char name[] = "/tmp/tools-test-XXXXXX";
		fd = mkstemp(name);
		// The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
		// if the test crashes.
		unlink(name);
	}
	~Capture() { close(fd); }
	std::string text() const
	{
		std::string all;
		char buf[4096];
		ssize_t got;
		// The child writes through a duplicate of this descriptor and so moves the shared file
		// offset to the end. Reading at explicit offsets from 0 does not depend on it.
		for (off_t at = 0; (got = pread(fd, buf, sizeof buf, at)) > 0; at += got)
			all.append(buf, size_t(got));
		return all;
	}
};

} // namespace

Outcome run_tool(const std::string &path, const std::vector<std::string> &args,
		 const std::string &stdin_file)
{
	std::vector<std::string> argv;
	std::istringstream emulator(TOOLS_EMULATOR);
	for (std::string word; emulator >> word;)
		argv.push_back(word);
	// LeakSanitizer cannot work under user-mode emulation.
	if (!argv.empty())
		argv.insert(argv.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
	argv.push_back(path);
	argv.insert(argv.end(), args.begin(), args.end());
	// These pointers refer into the strings of argv, so argv must be complete by now and stay
	// unchanged until execvp.
	std::vector<char *> cargv;
	for (auto &a : argv)
		cargv.push_back(a.data());
	cargv.push_back(nullptr);

	Capture out, err;
	Outcome result;
	const pid_t pid = fork();
	if (pid == 0) {
		const int in =
			open(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY);
		if (in < 0 || dup2(in, 0) < 0 || dup2(out.fd, 1) < 0 || dup2(err.fd, 2) < 0)
			_exit(126);
		execvp(cargv[0], cargv.data());
		// Reached only if execvp fails. _exit skips the exit handlers and buffered output
		// inherited from the test process.
		_exit(127);
	}
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid)
		return result;
	// A tool killed by a signal gives -1.
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	result.out = out.text();
	result.err = err.text();
	return result;
}

} // namespace toolstest
