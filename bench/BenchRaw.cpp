// The bare system calls that a record or a dump comes down to, and the C runtime's
// reference for the hexadecimal dump.
#include "BenchCases.h"

#include <ctype.h>
#include <share.h>
#include <stdio.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A raw file opened as zellog opens its files.
class RawFileCase : public BenchCase {
public:
    RawFileCase(const BenchContext& context, const std::string& name) : m_context(context), m_name(name) {}
    bool Start() override
    {
        m_file = OpenLikeZellog(m_context.Path(m_name));
        return m_file != INVALID_HANDLE_VALUE;
    }
    void Finish() override
    {
        CloseHandle(m_file);
        if (m_lines >= 0)
            CheckFile(m_context.Path(m_name), m_lines, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

protected:
    const BenchContext& m_context;
    std::string m_name;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    long m_lines = -1;
    long long m_bytes = 0;
};

// The line formatted whole, in one pass, and written with one WriteFile: the floor of
// any design that hands each record to the system before returning.
class RawLineCase : public RawFileCase {
public:
    RawLineCase(const BenchContext& context, const Message& message, int records, const std::string& name)
        : RawFileCase(context, name), m_message(message), m_records(records), m_line(message.LargestLine() + 1)
    {
        m_lines = 0;
    }
    Figures Sample() override
    {
        int from = static_cast<int>(m_lines);
        const char* format = m_message.LineFormat();
        const char* text = m_message.Text();
        DWORD done = 0;
        double start = NowSeconds();
        for (int i = from; i < from + m_records; ++i) {
            size_t n = FormatText(&m_line[0], m_line.size(), format, i, text);
            WriteFile(m_file, &m_line[0], static_cast<DWORD>(n), &done, NULL);
        }
        double seconds = Elapsed(start);
        m_lines += m_records;
        m_bytes += m_message.LinesBytes(from, m_records);
        return One(seconds * 1e9 / m_records);
    }

private:
    Message m_message;
    int m_records;
    std::vector<char> m_line;
};

// zellog's design before it gathered a record's pieces: the same four writes per record
// (indentation, prefix, message, line end), made directly.
class RawPiecesCase : public RawFileCase {
public:
    explicit RawPiecesCase(const BenchContext& context)
        : RawFileCase(context, "raw_pieces.log"), m_records(context.Scale(kSyncRecords))
    {
        m_lines = 0;
    }
    Figures Sample() override
    {
        Message message = Message::Standard();
        char text[256];
        DWORD done = 0;
        int from = static_cast<int>(m_lines);
        double start = NowSeconds();
        for (int i = from; i < from + m_records; ++i) {
            WriteFile(m_file, "", 0, &done, NULL);
            WriteFile(m_file, "DEBUG: ", 7, &done, NULL);
            size_t n = FormatText(text, sizeof(text), message.Format(), i, message.Text());
            WriteFile(m_file, text, static_cast<DWORD>(n), &done, NULL);
            WriteFile(m_file, "\r\n", 2, &done, NULL);
        }
        double seconds = Elapsed(start);
        m_lines += m_records;
        m_bytes += message.LinesBytes(from, m_records);
        return One(seconds * 1e9 / m_records);
    }

private:
    int m_records;
};

class RawDebuggerCase : public BenchCase {
public:
    RawDebuggerCase(const BenchContext& context, bool pieces)
        : m_records(context.Scale(kDebuggerRecords)), m_pieces(pieces)
    {
    }
    Figures Sample() override
    {
        Message message = Message::Standard();
        char text[256];
        double start = NowSeconds();
        for (int i = 0; i < m_records; ++i) {
            if (m_pieces) {
                // One debugger message per piece, as zellog's debugger stream emits them.
                OutputDebugStringA("");
                OutputDebugStringA("DEBUG: ");
                FormatText(text, sizeof(text), message.Format(), i, message.Text());
                OutputDebugStringA(text);
                OutputDebugStringA("\r\n");
            } else {
                FormatText(text, sizeof(text), message.LineFormat(), i, message.Text());
                OutputDebugStringA(text);
            }
        }
        return One(m_records / Elapsed(start));
    }

private:
    int m_records;
    bool m_pieces;
};

// The straightforward hexadecimal formatting: the C runtime's "%02X " for every byte,
// the same line layout as zellog's dump (48 columns of hex, the characters between bars).
void FormatHexReference(const unsigned char* data, size_t size, std::string& out)
{
    out.append("\r\n<<<<<<<<<< Start binary hex output\r\ncapture\r\n");
    for (size_t offset = 0; offset < size; offset += 16) {
        char line[76];
        char column[18];
        memset(line, 0, sizeof(line));
        memset(column, 0, sizeof(column));
        size_t n = size - offset < 16 ? size - offset : 16;
        for (size_t i = 0; i < n; ++i) {
            unsigned char byte = data[offset + i];
            sprintf_s(line + 3 * i, sizeof(line) - 3 * i, "%02X ", byte);
            column[i] = isprint(byte) ? static_cast<char>(byte) : '.';
        }
        size_t used = 3 * n;
        memset(line + used, ' ', 48 - used);
        sprintf_s(line + 48, sizeof(line) - 48, "|%s|", column);
        out.append(line);
        out.append("\r\n");
    }
    out.append("           End binary hex output >>>>>>>>>>\r\n");
}

// Reference: the dump formatted with the C runtime and, unless only the formatting is
// timed, written with one WriteFile.
class RefHexCase : public RawFileCase {
public:
    RefHexCase(const BenchContext& context, bool write)
        : RawFileCase(context, "ref_hex.log"), m_bytes(MakeCaptureBytes()), m_write(write)
    {
    }
    bool Start() override { return !m_write || RawFileCase::Start(); }
    void Finish() override
    {
        if (m_write)
            RawFileCase::Finish();
    }
    Figures Sample() override
    {
        double start = NowSeconds();
        m_text.clear();
        FormatHexReference(m_bytes.data(), m_bytes.size(), m_text);
        if (m_write) {
            DWORD done = 0;
            WriteFile(m_file, m_text.data(), static_cast<DWORD>(m_text.size()), &done, NULL);
        }
        return One(Elapsed(start) * 1e6);
    }

private:
    std::vector<unsigned char> m_bytes;
    bool m_write;
    std::string m_text;
};

// The C runtime's fwrite and fflush per record, the way spdlog's flushing file sink
// hands a record to the system, on a stream opened in append mode ("ab", as spdlog opens
// its files) or without it ("wb").
class CrtFlushCase : public BenchCase {
public:
    CrtFlushCase(const BenchContext& context, bool append)
        : m_context(context), m_append(append), m_name(append ? "crt_append.log" : "crt_no_append.log"),
          m_records(context.Scale(kSyncRecords))
    {
    }
    bool Start() override
    {
        m_file = _fsopen(m_context.Path(m_name).c_str(), m_append ? "ab" : "wb", _SH_DENYNO);
        return m_file != NULL;
    }
    Figures Sample() override
    {
        Message message = Message::Standard();
        char line[256];
        double start = NowSeconds();
        for (int i = m_written; i < m_written + m_records; ++i) {
            size_t n = FormatText(line, sizeof(line), message.LineFormat(), i, message.Text());
            fwrite(line, 1, n, m_file);
            fflush(m_file);
        }
        double seconds = Elapsed(start);
        m_bytes += message.LinesBytes(m_written, m_records);
        m_written += m_records;
        return One(seconds * 1e9 / m_records);
    }
    void Finish() override
    {
        fclose(m_file);
        CheckFile(m_context.Path(m_name), m_written, m_bytes);
        RemoveFile(m_context.Path(m_name));
    }

private:
    const BenchContext& m_context;
    bool m_append;
    std::string m_name;
    int m_records;
    FILE* m_file = NULL;
    int m_written = 0;
    long long m_bytes = 0;
};

// Two threads handing a turn back and forth through a condition variable: what one
// wake of a sleeping thread costs. spdlog's queue waits on std::condition_variable,
// which MinGW's threads library builds on kernel semaphores; zellog's channel waits on
// the system's CONDITION_VARIABLE.
class WakeCase : public BenchCase {
public:
    WakeCase(const BenchContext& context, bool standard) : m_rounds(context.Scale(2000)), m_standard(standard) {}
    Figures Sample() override { return One(m_standard ? StandardRounds() : SystemRounds()); }

private:
    double StandardRounds()
    {
        std::mutex mutex;
        std::condition_variable turned;
        int turn = 0;
        std::thread other([&] {
            for (int i = 0; i < m_rounds; ++i) {
                std::unique_lock<std::mutex> lock(mutex);
                turned.wait(lock, [&] { return turn == 1; });
                turn = 0;
                turned.notify_one();
            }
        });
        double start = NowSeconds();
        for (int i = 0; i < m_rounds; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            turn = 1;
            turned.notify_one();
            turned.wait(lock, [&] { return turn == 0; });
        }
        double seconds = Elapsed(start);
        other.join();
        return seconds * 1e6 / m_rounds;
    }
    double SystemRounds()
    {
        CRITICAL_SECTION lock;
        CONDITION_VARIABLE turned;
        InitializeCriticalSection(&lock);
        InitializeConditionVariable(&turned);
        int turn = 0;
        std::thread other([&] {
            for (int i = 0; i < m_rounds; ++i) {
                EnterCriticalSection(&lock);
                while (turn != 1)
                    SleepConditionVariableCS(&turned, &lock, INFINITE);
                turn = 0;
                WakeConditionVariable(&turned);
                LeaveCriticalSection(&lock);
            }
        });
        double start = NowSeconds();
        for (int i = 0; i < m_rounds; ++i) {
            EnterCriticalSection(&lock);
            turn = 1;
            WakeConditionVariable(&turned);
            while (turn != 0)
                SleepConditionVariableCS(&turned, &lock, INFINITE);
            LeaveCriticalSection(&lock);
        }
        double seconds = Elapsed(start);
        other.join();
        DeleteCriticalSection(&lock);
        return seconds * 1e6 / m_rounds;
    }

    int m_rounds;
    bool m_standard;
};

} // namespace

CasePtr CrtFlush(const BenchContext& context, bool append)
{
    return CasePtr(new CrtFlushCase(context, append));
}

CasePtr WakeRoundTrip(const BenchContext& context, bool standard)
{
    return CasePtr(new WakeCase(context, standard));
}

CasePtr RawLine(const BenchContext& context, const Message& message, int records, const std::string& name)
{
    return CasePtr(new RawLineCase(context, message, records, name));
}

CasePtr RawPieces(const BenchContext& context)
{
    return CasePtr(new RawPiecesCase(context));
}

CasePtr RawDebuggerLine(const BenchContext& context)
{
    return CasePtr(new RawDebuggerCase(context, false));
}

CasePtr RawDebuggerPieces(const BenchContext& context)
{
    return CasePtr(new RawDebuggerCase(context, true));
}

CasePtr RefHexDump(const BenchContext& context)
{
    return CasePtr(new RefHexCase(context, true));
}

CasePtr RefHexFormatOnly(const BenchContext& context)
{
    return CasePtr(new RefHexCase(context, false));
}
