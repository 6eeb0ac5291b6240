#pragma once

#include <stdio.h>
#include <string.h>

#include <string>

// The command lines of the hosts that a test drives one command at a time (HostProcess):
// a command's name, then its arguments, which its handler reads and answers; "bad" for a
// name no handler has.
struct HostCommand {
    const char* name;
    std::string (*run)(const char* arguments);
};

// The answer to one command line (without its line end); false for quit.
template <size_t Count>
bool RunHostCommand(const HostCommand (&commands)[Count], const char* line, std::string* answer)
{
    char name[16] = "";
    int length = 0;
    if (sscanf(line, "%15s%n", name, &length) != 1 || strcmp(name, "quit") == 0)
        return false;
    *answer = "bad";
    for (const HostCommand& command : commands) {
        if (strcmp(name, command.name) == 0)
            *answer = command.run(line + length);
    }
    return true;
}
