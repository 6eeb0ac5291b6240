#pragma once

#include "reliability/HostLibrary.h"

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

// A number as an answer.
inline std::string Number(long value)
{
    return std::to_string(value);
}

// The seams' commands, on the seams of the library the host loaded (set at its start);
// "bad" in zellog.dll, which has none:
//   hold <point>        ZelSeamsHoldAt: "ok"
//   held <point> <ms>   ZelSeamsWaitUntilHeld: "1", or "0" once the time has passed
//   let <point>         ZelSeamsRelease: "ok"
inline HostSeams g_hostSeams = {NULL, NULL, NULL};

// A command that hands its one point to the seam.
inline std::string PointCommand(void(__cdecl* seam)(int point), const char* arguments)
{
    int point = -1;
    if (!seam || sscanf(arguments, "%d", &point) != 1)
        return "bad";
    seam(point);
    return "ok";
}

inline std::string HoldCommand(const char* arguments)
{
    return PointCommand(g_hostSeams.holdAt, arguments);
}

inline std::string HeldCommand(const char* arguments)
{
    int point = -1;
    unsigned long timeoutMs = 0;
    if (!g_hostSeams.waitUntilHeld || sscanf(arguments, "%d %lu", &point, &timeoutMs) != 2)
        return "bad";
    return Number(g_hostSeams.waitUntilHeld(point, timeoutMs));
}

inline std::string LetCommand(const char* arguments)
{
    return PointCommand(g_hostSeams.release, arguments);
}
