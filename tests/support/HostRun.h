#pragma once

#include "support/HostProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Helpers for tests that run a host program of their own with RunProgram.

// A folder as one argument of the host's command line: quoted, without its final
// backslash, which would escape the closing quote.
std::string FolderArgument(const TempFolder& folder);

// How the run ended, for a failure message: the exit code in decimal and hexadecimal (a
// crash shows as its exception code), or that it had not ended by the deadline.
std::string DescribeEnd(long code, DWORD deadlineMs);

// The host's answer to the command is the one expected.
::testing::AssertionResult Answered(HostProcess& host, const std::string& command, const std::string& expected);
