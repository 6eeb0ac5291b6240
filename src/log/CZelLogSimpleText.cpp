#include "log/CZelLogSimpleText.h"

#include "common/HotPath.h"

#include "common/BoundaryGuard.h"
#include "common/CScopedLock.h"
#include "common/Status.h"
#include "common/Win32.h"
#include "log/CBinaryCapture.h"
#include "log/CRecordSink.h"
#include "log/LevelPrefix.h"
#include "streams/CZelLogStreamBase.h"
#include "streams/CZelRecordBatch.h"

#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

// A record that finds its stream busy with another thread's record is made here
// meanwhile; a longer one waits for the stream and is made in its batch.
const size_t kStackRecordSize = 1024;

// Every indentation is written from here, so no depth needs memory of its own.
struct TabBuffer {
    char tabs[CZelLogSimpleText::kMaxIndentTabs];
    constexpr TabBuffer() : tabs()
    {
        for (char& tab : tabs)
            tab = '\t';
    }
};
constexpr TabBuffer kTabs;

static_assert(std::atomic<long>::is_always_lock_free, "Indent must not wait");

// Brackets one record, and ends it on every way out, so the pieces written before a
// failure still reach the system. Its sink is where the record's pieces go.
class CRecordScope {
public:
    // Begins the record.
    explicit CRecordScope(CZelLogStreamBase* stream) : m_stream(stream), m_sink(stream, stream->BeginRecord()) {}
    // Takes over a record already begun, with the batch its beginning gave.
    CRecordScope(CZelLogStreamBase* stream, CZelRecordBatch* batch) : m_stream(stream), m_sink(stream, batch) {}
    ~CRecordScope()
    {
        if (m_stream)
            m_stream->EndRecord();
    }
    CRecordScope(const CRecordScope&) = delete;
    CRecordScope& operator=(const CRecordScope&) = delete;

    CRecordSink& Sink() { return m_sink; }

    // Ends the record now. The status of its last piece stands, unless that was a
    // success and handing the record on failed.
    ZelStatus Finish(ZelStatus status)
    {
        ZelStatus ended = m_stream->EndRecord();
        m_stream = NULL;
        return status >= 0 && ended < 0 ? ended : status;
    }

private:
    CZelLogStreamBase* m_stream;
    CRecordSink m_sink;
};

// The fixed texts of a dump.
const char kFileWritten[] = "\r\n>>>>>>>>>> Binary output - in file:";
const char kFileFailed[] = "\r\nFailed to log binary data, file:";
const char kRawStart[] = "\r\n<<<<<<<<<< Start binary output\r\n";
const char kRawEnd[] = "           End binary output >>>>>>>>>>\r\n";
const char kHexStart[] = "\r\n<<<<<<<<<< Start binary hex output\r\n";
const char kHexEnd[] = "           End binary hex output >>>>>>>>>>\r\n";
static_assert(sizeof(kFileWritten) - 1 == 37 && sizeof(kFileFailed) - 1 == 34, "file block texts");
static_assert(sizeof(kRawStart) - 1 == 34 && sizeof(kRawEnd) - 1 == 41, "raw block texts");
static_assert(sizeof(kHexStart) - 1 == 38 && sizeof(kHexEnd) - 1 == 45, "hex block texts");

// The dump file's open flags: neither append nor asynchronous, so an earlier file of the
// same name goes into the backups and the bytes are written at once.
const unsigned long kDumpFileOpenFlags = 0x01;

// A hex line: 16 groups "XX " (48 characters), "|", up to 16 characters, "|", and room.
const unsigned long kHexBytesPerLine = 16;
const size_t kHexAreaChars = 48;
const size_t kHexLineBuffer = 76;
const size_t kHexColumnBuffer = 18;
static_assert(kHexAreaChars == 3 * kHexBytesPerLine, "three characters per byte");
static_assert(kHexAreaChars + 2 + kHexBytesPerLine < kHexLineBuffer, "a full line fits");
static_assert(kHexBytesPerLine < kHexColumnBuffer, "a full column fits");

// Printable means 0x20 to 0x7E whatever the process's locale: a stored dump reads the
// same on every host, and no byte of a multi-byte code page lands in the column half.
bool IsPrintable(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

struct StreamReleaser {
    void operator()(IZelLogStream* stream) const { stream->Release(); }
};
typedef std::unique_ptr<IZelLogStream, StreamReleaser> OwnedStream;

} // namespace

CZelLogSimpleText::CZelLogSimpleText(CZelLogStreamBase* stream, IZelLogOwner* owner, bool timestampAll) noexcept
    : m_levels(owner ? owner->LevelMask() : 0),
      m_refusal(stream && owner ? ZELLOG_S_FILTERED : E_POINTER),
      m_stream(stream),
      m_owner(owner),
      m_writable(stream && owner),
      m_streamHoldsRecords(stream && stream->HoldsRecords()),
      m_timestampAll(timestampAll),
      m_depth(0)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CZelLogSimpleText, m_levels) == kLevelsOffset &&
                      offsetof(CZelLogSimpleText, m_refusal) == kRefusalOffset,
                  "where the level test reads");
#pragma GCC diagnostic pop
}

CZelLogSimpleText::~CZelLogSimpleText()
{
    if (m_stream) {
        // Nothing may leave a destructor; a flush that fails for want of memory leaves
        // the bytes to the stream's own release.
        CallGuardedVoid([this] { m_stream->Flush(); });
        m_stream->Release();
        m_stream = NULL;
    }
    DiscardCaptures();
}

ZEL_HOT ZelStatus CZelLogSimpleText::WriteRecord(unsigned long level, bool timed, SourceForm sourceForm,
                                         const char* sourceFile, long line, const char* format, va_list args)
{
    RecordHead head;
    // The depth is read once: an Indent on another thread counts from the next record.
    head.depth = m_depth.load();
    head.level = level;
    head.timed = timed || m_timestampAll;
    if (head.timed)
        GetLocalTime(&head.time);
    head.sourceForm = sourceForm;
    head.sourceName = sourceFile ? sourceFile : "";
    head.line = line;

    if (!m_streamHoldsRecords)
        return WriteRecordLocked(head, format, args);
    CZelRecordBatch* batch = NULL;
    if (!m_stream->TryBeginRecord(&batch))
        return WriteRecordWhileBusy(head, format, args);
    CRecordScope record(m_stream, batch);
    return record.Finish(WriteRecordPieces(record.Sink(), head, format, args));
}

// A stream that leaves keeping records whole to its log.
ZelStatus CZelLogSimpleText::WriteRecordLocked(const RecordHead& head, const char* format, va_list args)
{
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return E_FAIL;
    CRecordScope record(m_stream);
    return record.Finish(WriteRecordPieces(record.Sink(), head, format, args));
}

// Another thread's record holds the stream: this one is made on the stack meanwhile and
// handed over whole. A record too long for that waits for the stream and is made again
// in its batch.
ZelStatus CZelLogSimpleText::WriteRecordWhileBusy(const RecordHead& head, const char* format, va_list args)
{
    char text[kStackRecordSize];
    CRecordSink made(text, sizeof(text));
    va_list attempt;
    va_copy(attempt, args);
    WriteRecordPieces(made, head, format, attempt);
    va_end(attempt);
    if (!made.Overflowed())
        return m_stream->Write(made.Text(), made.Size());
    CRecordScope record(m_stream);
    return record.Finish(WriteRecordPieces(record.Sink(), head, format, args));
}

ZEL_HOT ZelStatus CZelLogSimpleText::WriteRecordPieces(CRecordSink& sink, const RecordHead& head, const char* format,
                                               va_list args)
{
    if (WriteIndentation(sink, head.depth) < 0)
        return E_FAIL;
    if (WriteLevelPrefix(sink, head.level) < 0)
        return E_FAIL;
    if (head.timed && WriteTimestamp(sink, head.time) < 0)
        return E_FAIL;

    if (head.sourceForm != kNoSource) {
        const char* name = head.sourceName;
        if (head.sourceForm == kSourceLeafName) {
            // Only the backslash separates: a forward slash stays part of the name.
            const char* separator = strrchr(name, '\\');
            if (separator)
                name = separator + 1;
        }
        if (sink.PutFormattedOf("%s: %ld ", name, head.line) < 0)
            return E_FAIL;
    }

    if (sink.PutFormatted(format, args) < 0)
        return E_FAIL;
    return WriteLineEnd(sink);
}

ZEL_HOT ZelStatus CZelLogSimpleText::WriteIndentation(CRecordSink& sink, long depth)
{
    long tabs = depth < kMaxIndentTabs ? depth : kMaxIndentTabs;
    return sink.Put(kTabs.tabs, static_cast<unsigned long>(tabs));
}

ZEL_HOT ZelStatus CZelLogSimpleText::WriteLevelPrefix(CRecordSink& sink, unsigned long level)
{
    LevelPrefix prefix = GetLevelPrefix(level);
    return sink.Put(prefix.text, static_cast<unsigned long>(prefix.length));
}

ZelStatus CZelLogSimpleText::WriteTimestamp(CRecordSink& sink, const SYSTEMTIME& now)
{
    char text[34];
    int length = _snprintf(text, sizeof(text) - 1, "%04d-%02d-%02d %02d:%02d:%02d:%03d ", now.wYear, now.wMonth,
                           now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    text[sizeof(text) - 1] = '\0';
    if (length < 0)
        length = static_cast<int>(strlen(text));
    return sink.Put(text, static_cast<unsigned long>(length));
}

ZEL_HOT ZelStatus CZelLogSimpleText::WriteLineEnd(CRecordSink& sink)
{
    return sink.Put("\r\n", 2);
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

ZelStatus CZelLogSimpleText::WriteBinary(unsigned long level, ZelCaptureHandle capture, const void* data,
                                         unsigned long size, bool lineEnd)
{
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return E_FAIL;
    if (capture != 0) {
        auto found = m_captures.find(capture);
        if (found == m_captures.end())
            return E_INVALIDARG;
        // Captured bytes are stored exactly as given: no indentation, prefix or line end.
        return found->second->Append(data, size);
    }

    CRecordScope record(m_stream);
    CRecordSink& sink = record.Sink();
    if (WriteIndentation(sink, m_depth.load()) < 0)
        return E_FAIL;
    if (WriteLevelPrefix(sink, level) < 0)
        return E_FAIL;
    // The bytes go out as they are: zero bytes and line breaks included.
    if (sink.Put(data, size) < 0)
        return E_FAIL;
    return record.Finish(lineEnd ? WriteLineEnd(sink) : ZELLOG_S_OK);
}

// No level is tested and nothing is written: a capture opens whatever the levels say.
ZelStatus CZelLogSimpleText::BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle)
{
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return E_FAIL;
    if (!name || !outHandle)
        return E_POINTER;
    std::unique_ptr<CBinaryCapture> capture(new CBinaryCapture(name, dumpMode));
    ZelCaptureHandle handle = capture->Handle();
    m_captures.emplace(handle, std::move(capture));
    *outHandle = handle;
    return S_OK;
}

ZelStatus CZelLogSimpleText::EndBinary(ZelCaptureHandle handle)
{
    CScopedLock lock(m_lock.Get());
    if (!lock.Held())
        return E_FAIL;
    auto found = m_captures.find(handle);
    if (found == m_captures.end())
        return E_INVALIDARG;
    // Out of the registry first: from here on the handle is ended, whatever follows.
    std::unique_ptr<CBinaryCapture> capture(std::move(found->second));
    m_captures.erase(found);

    unsigned long pending = capture->Pending();
    if (pending != 0) {
        // One byte more than the data, zeroed, so the data handed on ends in a zero byte.
        std::unique_ptr<char[]> buffer(new char[pending + 1]());
        unsigned long got = capture->Take(buffer.get(), pending);
        // Bracketed like a record: a file gets the whole dump in a few system calls.
        CRecordScope dump(m_stream);
        WriteBinaryDump(dump.Sink(), buffer.get(), got, capture->Name().c_str(), capture->DumpMode());
    }
    return S_OK;
}

// Runs in the destructor, when no other call can be inside the log: no lock, no dumps.
void CZelLogSimpleText::DiscardCaptures()
{
    while (!m_captures.empty()) {
        std::unique_ptr<CBinaryCapture> capture(std::move(m_captures.begin()->second));
        m_captures.erase(m_captures.begin());
    }
}

// Straight to the stream: a dump has no indentation, prefix or timestamp, and the
// statuses of its writes are not looked at.
void CZelLogSimpleText::WriteBinaryDump(CRecordSink& sink, const void* data, unsigned long size, const char* name,
                                        unsigned long mode)
{
    if (mode & LOGDUMP_FILE)
        WriteDumpFile(sink, data, size, name);
    if (mode & LOGDUMP_RAW) {
        WriteText(sink, kRawStart);
        WriteText(sink, name);
        WriteLineEnd(sink);
        sink.Put(data, size);
        WriteLineEnd(sink);
        WriteText(sink, kRawEnd);
    }
    if (mode & LOGDUMP_HEX) {
        WriteText(sink, kHexStart);
        WriteText(sink, name);
        WriteLineEnd(sink);
        WriteHexDump(sink, data, size);
        WriteText(sink, kHexEnd);
    }
}

// The bytes alone in the log folder's file of the capture's name, and one line in the
// log naming it. With file output off there is no stream, and nothing at all is written.
// A path longer than a path buffer holds is not cut (a cut path names another file): it
// is refused like a file that cannot be opened, and the line names it whole.
void CZelLogSimpleText::WriteDumpFile(CRecordSink& sink, const void* data, unsigned long size, const char* name)
{
    OwnedStream file(m_owner->CreateStream(LOGOUTPUT_FILE));
    if (!file)
        return;
    std::string path = m_owner->GetLogFolder() + name;
    bool opened = path.size() < kPathBufferSize && file->Open(path.c_str(), kDumpFileOpenFlags) >= 0;
    if (opened) {
        file->Write(data, size);
        file->Close();
        WriteText(sink, kFileWritten);
    } else {
        WriteText(sink, kFileFailed);
    }
    sink.Put(path.data(), static_cast<unsigned long>(path.size()));
    WriteLineEnd(sink);
}

void CZelLogSimpleText::WriteHexDump(CRecordSink& sink, const void* data, unsigned long size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    char line[kHexLineBuffer];
    char column[kHexColumnBuffer];
    for (unsigned long offset = 0; offset < size; offset += kHexBytesPerLine) {
        unsigned long count = size - offset < kHexBytesPerLine ? size - offset : kHexBytesPerLine;
        memset(line, 0, sizeof(line));
        memset(column, 0, sizeof(column));
        for (unsigned long i = 0; i < count; ++i) {
            unsigned char byte = bytes[offset + i];
            line[3 * i] = kDigits[byte >> 4];
            line[3 * i + 1] = kDigits[byte & 0x0F];
            line[3 * i + 2] = ' ';
            column[i] = IsPrintable(byte) ? static_cast<char>(byte) : '.';
        }
        memset(line + 3 * count, ' ', kHexAreaChars - 3 * count);
        line[kHexAreaChars] = '|';
        memcpy(line + kHexAreaChars + 1, column, count);
        line[kHexAreaChars + 1 + count] = '|';
        if (sink.Put(line, static_cast<unsigned long>(kHexAreaChars + 2 + count)) < 0)
            return;
        WriteLineEnd(sink);
    }
}

ZelStatus CZelLogSimpleText::WriteText(CRecordSink& sink, const char* text)
{
    return sink.Put(text, static_cast<unsigned long>(strlen(text)));
}
