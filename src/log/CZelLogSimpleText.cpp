#include "log/CZelLogSimpleText.h"

#include "common/CScopedLock.h"
#include "common/Win32.h"
#include "log/LevelPrefix.h"
#include "manager/CZelLogManager.h"
#include "streams/IZelRecordBatch.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// One working buffer per record, on the caller's stack: the source piece, then the
// message, each at most kMaxPieceChars characters and a terminating zero.
const size_t kWorkingBufferSize = 100000;
const size_t kMaxPieceChars = 99998;

#define ZEL_TABS8 "\t\t\t\t\t\t\t\t"
const char kTabs[] = ZEL_TABS8 ZEL_TABS8 ZEL_TABS8 ZEL_TABS8 ZEL_TABS8 ZEL_TABS8 ZEL_TABS8 ZEL_TABS8;
#undef ZEL_TABS8
const long kStaticTabs = static_cast<long>(sizeof(kTabs) - 1);

static_assert(std::atomic<long>::is_always_lock_free, "Indent must not wait");

// Formats into buffer (kMaxPieceChars characters and a zero of room) and returns the
// length up to the first zero byte of the result.
//
// msvcrt's _vsnprintf, not the secure _vsnprintf_s: the secure form rejects formats it
// does not know through the invalid-parameter handler, which ends the host by default,
// while the classic form follows the runtime's long-standing lenient rules. It does not
// terminate a cut result and returns -1 both for a cut and for a conversion that failed
// part way (a wide string the code page cannot hold); the count tells the two apart. A
// failed conversion leaves the text before it unterminated, so that case is formatted
// again into a zeroed buffer: the text before the failure is kept, nothing after it.
size_t FormatPiece(char* buffer, const char* format, va_list args)
{
    va_list forCount, forRetry;
    va_copy(forCount, args);
    va_copy(forRetry, args);
    int n = _vsnprintf(buffer, kMaxPieceChars, format, args);
    size_t length = kMaxPieceChars;
    if (n >= 0) {
        length = static_cast<size_t>(n);
    } else if (_vscprintf(format, forCount) < 0) {
        memset(buffer, 0, kMaxPieceChars + 1);
        _vsnprintf(buffer, kMaxPieceChars, format, forRetry);
    }
    va_end(forRetry);
    va_end(forCount);
    buffer[length] = '\0';
    return strlen(buffer);
}

// Brackets one record for a stream that gathers its pieces, and ends it on every way
// out, so the pieces written before a failure still reach the system.
class CRecordScope {
public:
    explicit CRecordScope(IZelRecordBatch* batch) : m_batch(batch)
    {
        if (m_batch)
            m_batch->BeginRecord();
    }
    ~CRecordScope()
    {
        if (m_batch)
            m_batch->EndRecord();
    }
    CRecordScope(const CRecordScope&) = delete;
    CRecordScope& operator=(const CRecordScope&) = delete;

    // Ends the record now. The status of its last piece stands, unless that was a
    // success and handing the record on failed.
    ZelStatus Finish(ZelStatus status)
    {
        if (!m_batch)
            return status;
        ZelStatus ended = m_batch->EndRecord();
        m_batch = NULL;
        return status >= 0 && ended < 0 ? ended : status;
    }

private:
    IZelRecordBatch* m_batch;
};

size_t FormatPieceOf(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t length = FormatPiece(buffer, format, args);
    va_end(args);
    return length;
}

} // namespace

CZelLogSimpleText::CZelLogSimpleText(IZelLogStream* stream, CZelLogManager* manager)
    : m_stream(stream), m_batch(dynamic_cast<IZelRecordBatch*>(stream)), m_manager(manager), m_depth(0)
{
}

CZelLogSimpleText::~CZelLogSimpleText()
{
    if (m_stream) {
        m_stream->Flush();
        m_stream->Release();
        m_stream = NULL;
    }
}

void CZelLogSimpleText::Release()
{
    delete this;
}

ZelStatus CZelLogSimpleText::Log(unsigned long level, const char* format, ...)
{
    ZelStatus refused = Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = WriteRecord(level, false, kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogSimpleText::LogWithSource(unsigned long level, const char* sourceFile, long line,
                                           const char* format, ...)
{
    ZelStatus refused = Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = WriteRecord(level, false, kSourceLeafName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogSimpleText::LogTimed(unsigned long level, const char* format, ...)
{
    ZelStatus refused = Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = WriteRecord(level, true, kNoSource, NULL, 0, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogSimpleText::LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                                const char* format, ...)
{
    ZelStatus refused = Admit(level, format);
    if (refused != S_OK)
        return refused;
    va_list args;
    va_start(args, format);
    ZelStatus status = WriteRecord(level, true, kSourceWholeName, sourceFile, line, format, args);
    va_end(args);
    return status;
}

ZelStatus CZelLogSimpleText::Admit(unsigned long level, const void* required) const
{
    // Decided before the log's lock, and before the record's working buffer is put on
    // the stack: the stream and manager pointers change only in the destructor and the
    // level mask is one word read whole, so a refusal waits for no other thread's record
    // and no caller can tell the difference. A log always has its manager; a missing one
    // is refused like a missing stream.
    if (!m_stream || !m_manager || !required)
        return E_POINTER;
    // The manager's own test, called directly: no virtual dispatch on the hot path.
    if (!m_manager->CZelLogManager::IsLevelEnabled(level))
        return ZELLOG_S_FILTERED;
    return S_OK;
}

ZelStatus CZelLogSimpleText::WriteRecord(unsigned long level, bool timed, SourceForm sourceForm,
                                         const char* sourceFile, long line, const char* format, va_list args)
{
    CScopedLock lock(m_lock.Get());
    CRecordScope record(m_batch);

    if (WriteIndentation() < 0)
        return E_FAIL;
    if (WriteLevelPrefix(level) < 0)
        return E_FAIL;
    if (timed && WriteTimestamp() < 0)
        return E_FAIL;

    char buffer[kWorkingBufferSize];
    if (sourceForm != kNoSource) {
        const char* name = sourceFile ? sourceFile : "";
        if (sourceForm == kSourceLeafName) {
            // Only the backslash separates: a forward slash stays part of the name.
            const char* separator = strrchr(name, '\\');
            if (separator)
                name = separator + 1;
        }
        size_t length = FormatPieceOf(buffer, "%s: %ld ", name, line);
        if (m_stream->Write(buffer, static_cast<unsigned long>(length)) < 0)
            return E_FAIL;
    }

    size_t length = FormatPiece(buffer, format, args);
    if (m_stream->Write(buffer, static_cast<unsigned long>(length)) < 0)
        return E_FAIL;
    return record.Finish(WriteLineEnd());
}

ZelStatus CZelLogSimpleText::WriteIndentation()
{
    // The depth is read once: an Indent on another thread counts from the next record.
    long depth = m_depth.load();
    if (depth <= kStaticTabs)
        return m_stream->Write(kTabs, static_cast<unsigned long>(depth));
    std::string tabs(static_cast<size_t>(depth), '\t');
    return m_stream->Write(tabs.data(), static_cast<unsigned long>(tabs.size()));
}

ZelStatus CZelLogSimpleText::WriteLevelPrefix(unsigned long level)
{
    LevelPrefix prefix = GetLevelPrefix(level);
    return m_stream->Write(prefix.text, static_cast<unsigned long>(prefix.length));
}

ZelStatus CZelLogSimpleText::WriteTimestamp()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[34];
    int length = _snprintf(text, sizeof(text) - 1, "%04d-%02d-%02d %02d:%02d:%02d:%03d ", now.wYear, now.wMonth,
                           now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    text[sizeof(text) - 1] = '\0';
    if (length < 0)
        length = static_cast<int>(strlen(text));
    return m_stream->Write(text, static_cast<unsigned long>(length));
}

ZelStatus CZelLogSimpleText::WriteLineEnd()
{
    return m_stream->Write("\r\n", 2);
}

long CZelLogSimpleText::Indent(long change)
{
    long before = m_depth.load();
    long after;
    do {
        if (change == 0) {
            after = 0;
        } else {
            // Clamped both ways: never below 0, and no signed overflow at the top.
            long long sum = static_cast<long long>(before) + change;
            after = sum < 0 ? 0 : sum > LONG_MAX ? LONG_MAX : static_cast<long>(sum);
        }
    } while (!m_depth.compare_exchange_weak(before, after));
    return before;
}

ZelStatus CZelLogSimpleText::LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data,
                                       unsigned long size, bool lineEnd)
{
    ZelStatus refused = Admit(level, data);
    if (refused != S_OK)
        return refused;
    CScopedLock lock(m_lock.Get());
    // Captures are built next; until then no handle is one of this log's captures.
    if (capture != 0)
        return E_INVALIDARG;

    CRecordScope record(m_batch);
    if (WriteIndentation() < 0)
        return E_FAIL;
    if (WriteLevelPrefix(level) < 0)
        return E_FAIL;
    // The bytes go out as they are: zero bytes and line breaks included.
    if (m_stream->Write(data, size) < 0)
        return E_FAIL;
    return record.Finish(lineEnd ? WriteLineEnd() : ZELLOG_S_OK);
}

// Captures are built next; until then none can be set up.
ZelStatus CZelLogSimpleText::BeginBinary(const char*, unsigned long, ZelCaptureHandle*)
{
    return E_FAIL;
}

ZelStatus CZelLogSimpleText::EndBinary(ZelCaptureHandle)
{
    return E_INVALIDARG;
}
