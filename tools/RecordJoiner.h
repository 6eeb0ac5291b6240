#pragma once

#include "common/Win32.h"

#include <functional>
#include <map>
#include <string>

// Joins debugger messages into the lines they make: zellog sends a record as one message
// per piece, and its last piece ends the line with CR LF. Each thread's messages are
// joined on their own, because pieces of records on two threads arrive interleaved (each
// record is written whole by the thread that made it).
class RecordJoiner {
public:
    // Receives a line without its CR LF.
    typedef std::function<void(const std::string& line)> LineHandler;

    explicit RecordJoiner(LineHandler onLine);

    // Adds one message of the thread; hands over every line that it completes.
    void Add(DWORD threadId, const std::string& message);
    // Hands over what is left without a CR LF, thread by thread in the order they began.
    void Finish();

private:
    struct Pending {
        unsigned long order;
        std::string text;
    };

    LineHandler m_onLine;
    std::map<DWORD, Pending> m_pending;
    unsigned long m_nextOrder;
};
