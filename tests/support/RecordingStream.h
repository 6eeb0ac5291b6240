#pragma once

#include "zellog.h"
#include "streams/CZelLogStreamBase.h"

#include <functional>
#include <string>
#include <vector>

// A stream that keeps every call it receives. Writes keep their bytes (copied, so the
// record is independent of the caller's addresses) and their length. It can fail the
// Nth write (1-based) with a chosen status, and logs its calls to a shared journal so
// that tests can see the order across several streams.
class RecordingStream : public CZelLogStreamBase {
public:
    explicit RecordingStream(unsigned long outputMask = 0, std::vector<std::string>* journal = nullptr,
                             std::string name = "s")
        : CZelLogStreamBase(outputMask), m_journal(journal), m_name(std::move(name))
    {
    }

    // Created with new; Release deletes it. Tests that keep ownership call Release.
    void Release() override
    {
        Note("Release");
        delete this;
    }
    ZelStatus Open(const char* path, unsigned long flags) override
    {
        Note("Open");
        openPath = path ? path : "(null)";
        openFlags = flags;
        return openStatus;
    }
    ZelStatus Close() override
    {
        Note("Close");
        return closeStatus;
    }
    ZelStatus Write(const void* data, unsigned long length) override
    {
        Note("Write");
        ++writeCalls;
        if (onWrite)
            onWrite(writeCalls);
        if (failOnWrite != 0 && writeCalls >= failOnWrite && (failAllAfter || writeCalls == failOnWrite))
            return failStatus;
        writes.emplace_back(static_cast<const char*>(data), length);
        addresses.push_back(data);
        return writeStatus;
    }
    ZelStatus Flush() override
    {
        Note("Flush");
        return flushStatus;
    }

    // Everything written, joined.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& w : writes)
            all += w;
        return all;
    }

    std::vector<std::string> writes;
    // The address each recorded write came from, to tell the caller's bytes from a copy.
    std::vector<const void*> addresses;
    unsigned writeCalls = 0;
    // Called at every write with its 1-based number, before it is recorded.
    std::function<void(unsigned)> onWrite;
    unsigned failOnWrite = 0;
    bool failAllAfter = false;
    ZelStatus failStatus = ZELLOG_E_FAIL;
    ZelStatus openStatus = 0, closeStatus = 0, writeStatus = 0, flushStatus = 0;
    std::string openPath;
    unsigned long openFlags = 0;

protected:
    ~RecordingStream() override = default;

    void Log(const char* what) { Note(what); }

private:
    void Note(const char* what)
    {
        if (m_journal)
            m_journal->push_back(m_name + "." + what);
    }

    std::vector<std::string>* m_journal;
    std::string m_name;
};

// A recording stream that also takes a record's brackets, as the file stream does, and
// notes them in the journal ("s.BeginRecord", "s.EndRecord"). It hands out no batch, so
// every piece still reaches it as a Write.
class BatchingRecordingStream : public RecordingStream {
public:
    using RecordingStream::RecordingStream;

    CZelRecordBatch* BeginRecord() override
    {
        Log("BeginRecord");
        ++begins;
        return nullptr;
    }
    ZelStatus EndRecord() override
    {
        Log("EndRecord");
        ++ends;
        return endStatus;
    }

    unsigned begins = 0, ends = 0;
    ZelStatus endStatus = 0;
};
