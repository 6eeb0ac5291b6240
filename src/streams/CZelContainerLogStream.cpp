/*
 * Presents a group of owned streams as one. Open, Close, Write and Flush go through FanOut, which
 * walks m_streams in order and stops at the first negative status. The record brackets walk the
 * array themselves, because each member that was told of a record's start must also be told of its
 * end. Members join through AddStream, which widens the shared output mask.
 */
#include "streams/CZelContainerLogStream.h"

#include "common/Win32.h"

CZelContainerLogStream::CZelContainerLogStream() : CZelLogStreamBase(0) {}

CZelContainerLogStream::~CZelContainerLogStream()
{
    Close();
    // Each member leaves the array before it is released, first added first.
    while (!m_streams.empty()) {
        CZelLogStreamBase* stream = m_streams.front();
        m_streams.erase(m_streams.begin());
        stream->Release();
    }
}

ZelStatus CZelContainerLogStream::AddStream(CZelLogStreamBase* stream)
{
    if (!stream)
        return E_POINTER;
    for (CZelLogStreamBase* member : m_streams) {
        if (member == stream)
            return S_OK;
    }
    // A repeat never gets here: a second entry would write each piece twice and release the stream
    // twice in the destructor.
    m_streams.push_back(stream);
    m_outputMask |= stream->GetOutputMask();
    return S_OK;
}

template <typename Operation>
ZelStatus CZelContainerLogStream::FanOut(Operation operation)
{
    ZelStatus result = S_OK;
    for (CZelLogStreamBase* member : m_streams) {
        // A later success replaces an earlier one, so statuses 1 and 0 yield 0; with no members
        // the result stays S_OK.
        result = operation(member);
        if (result < 0)
            return result;
    }
    return result;
}

ZelStatus CZelContainerLogStream::Open(const char* pathUtf8, unsigned long flags)
{
    return FanOut([=](IZelLogStream* s) { return s->Open(pathUtf8, flags); });
}

ZelStatus CZelContainerLogStream::Close()
{
    return FanOut([](IZelLogStream* s) { return s->Close(); });
}

ZelStatus CZelContainerLogStream::Write(const void* data, unsigned long length)
{
    return FanOut([=](IZelLogStream* s) { return s->Write(data, length); });
}

ZelStatus CZelContainerLogStream::Flush()
{
    return FanOut([](IZelLogStream* s) { return s->Flush(); });
}

// Each piece goes to every member in turn, so none of the members' batches is handed on.
CZelRecordBatch* CZelContainerLogStream::BeginRecord()
{
    for (CZelLogStreamBase* member : m_streams)
        member->BeginRecord();
    return nullptr;
}

ZelStatus CZelContainerLogStream::EndRecord()
{
    ZelStatus result = S_OK;
    for (CZelLogStreamBase* member : m_streams) {
        ZelStatus ended = member->EndRecord();
        // The first failure is kept while the loop goes on: statuses 0, -2, -3 yield -2.
        if (ended < 0 && result >= 0)
            result = ended;
    }
    return result;
}
