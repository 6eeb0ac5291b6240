// A program for the tests to run under the debugger. The first argument names what it
// does; it reports a failure through its exit code.
//   writes   the writes of DebugWriteCases() on a debugger-output stream, then one text
//            record on a text log over such a stream; exit code 0
//   escapes  a few raw debugger messages that need escaping; exit code 7
//   records  pieces of records from two threads, interleaved, a text log's record, its
//            binary record with a zero byte and messages with line ends inside; exit code 9
#include "common/ScopedHandle.h"
#include "log/CZelLogBoundary.h"
#include "streams/CZelWin32DebugLogStream.h"
#include "support/ConfiguredManager.h"
#include "support/DebugWriteCases.h"

#include <string.h>

namespace {

// Two pages: the first readable and writable, the second reserved without access.
class GuardedPage {
public:
    GuardedPage()
    {
        m_base = static_cast<char*>(VirtualAlloc(NULL, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
        if (m_base)
            VirtualAlloc(m_base, kPage, MEM_COMMIT, PAGE_READWRITE);
    }
    ~GuardedPage()
    {
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    // Copies the bytes so that they end where the readable page ends.
    const char* PlaceAtEnd(const std::string& bytes)
    {
        if (!m_base || bytes.size() > kPage)
            return NULL;
        char* at = m_base + kPage - bytes.size();
        memcpy(at, bytes.data(), bytes.size());
        return at;
    }

private:
    static const size_t kPage = 65536; // the allocation granularity covers any page size
    char* m_base;
};

int Writes()
{
    IZelLogStream* stream = new CZelWin32DebugLogStream();
    std::vector<DebugWriteCase> cases = DebugWriteCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        GuardedPage page;
        const char* data = cases[i].bytes.data();
        if (cases[i].atPageEnd && !(data = page.PlaceAtEnd(cases[i].bytes)))
            return 99;
        if (stream->Write(data, cases[i].length) != 0)
            return 100 + static_cast<int>(i);
    }
    stream->Release();

    ManagerPtr manager = ConfiguredManager(LOGLEVEL_DEBUG);
    IZelLog* log = new CZelLogBoundary(new CZelWin32DebugLogStream(), manager.get());
    ZelStatus status = log->Log(LOGLEVEL_DEBUG, "n=%d", 5);
    log->Release();
    return status == 0 ? 0 : 98;
}

int Escapes()
{
    OutputDebugStringA("plain text");
    OutputDebugStringA("");
    OutputDebugStringA("tab\there\r\nback\\slash \x01\x7F\x80\xFF end");
    return 7;
}

DWORD WINAPI OtherThreadRecord(LPVOID)
{
    OutputDebugStringA("\t");
    OutputDebugStringA("ERROR: ");
    OutputDebugStringA("b\x01");
    OutputDebugStringA("\r\n");
    return 0;
}

// The other thread writes its whole record between the pieces of this thread's first one.
int Records()
{
    OutputDebugStringA("");
    OutputDebugStringA("DEBUG: ");
    CKernelHandle other(CreateThread(NULL, 0, OtherThreadRecord, NULL, 0, NULL));
    if (!other.IsValid() || WaitForSingleObject(other.Get(), 10000) != WAIT_OBJECT_0)
        return 97;
    OutputDebugStringA("first");
    OutputDebugStringA("\r\n");

    ManagerPtr manager = ConfiguredManager(LOGLEVEL_DEBUG | LOGLEVEL_BINARY);
    IZelLog* log = new CZelLogBoundary(new CZelWin32DebugLogStream(), manager.get());
    ZelStatus status = log->LogWithSource(LOGLEVEL_DEBUG, "C:\\src\\a.cpp", 3, "n=%d", 5);
    // The file has "BINARY: AB\0\r\nC\r\n"; the debugger gets every byte but the zero.
    if (status == 0)
        status = log->LogBinary(LOGLEVEL_BINARY, 0, "AB\0\r\nC", 6, true);
    log->Release();

    OutputDebugStringA("two\r\nlines\r");
    OutputDebugStringA("\nend without line end");
    return status == 0 ? 9 : 98;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (strcmp(argv[1], "writes") == 0)
        return Writes();
    if (strcmp(argv[1], "escapes") == 0)
        return Escapes();
    if (strcmp(argv[1], "records") == 0)
        return Records();
    return 3;
}
