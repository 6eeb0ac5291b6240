/*
 * Turns a folder, an exit code and a host's answer into text that a test can pass on or print when
 * it fails.
 */
#include "support/HostRun.h"

#include <stdio.h>

std::string FolderArgument(const TempFolder& folder)
{
    std::string path = folder.Path();
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return "\"" + path + "\"";
}

std::string DescribeEnd(long code, DWORD deadlineMs)
{
    char text[64];
    if (code == -1)
        snprintf(text, sizeof(text), "no end within %lu ms", static_cast<unsigned long>(deadlineMs));
    else
        snprintf(text, sizeof(text), "exit code %ld (0x%lx)", code, static_cast<unsigned long>(code));
    return text;
}

::testing::AssertionResult Answered(HostProcess& host, const std::string& command, const std::string& expected)
{
    std::string answer = host.Ask(command);
    if (answer == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << command << "\" answered \"" << answer << "\", not \"" << expected
                                         << "\"";
}
