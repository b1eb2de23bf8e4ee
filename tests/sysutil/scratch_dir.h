/* SPDX-License-Identifier: MIT */
// A scratch directory in the build tree for files the tests make.
#ifndef TESTS_SYSUTIL_SCRATCH_DIR_H
#define TESTS_SYSUTIL_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Gives each test a fresh directory of its own, with helpers to name files in it and read them
// back, and removes it with its contents afterwards.
class ScratchDir : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string pattern = (std::filesystem::current_path() / "sysutil-XXXXXX").string();
		// mkdtemp overwrites the X characters in place, so the pattern holds the real name only
		// after this call.
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		dir_ = pattern;
	}
	void TearDown() override { std::filesystem::remove_all(dir_); }
	std::string path(const std::string &name) const { return dir_ + "/" + name; }
	static std::string read(const std::string &file)
	{
		std::ifstream in(file);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

private:
	std::string dir_;
};

#endif
