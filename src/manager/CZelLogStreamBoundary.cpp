/*
 * Forwards the calls to the owned stream through the exception guard; only Release and Open
 * consult CZelProcessEnd first, so Close, Write and Flush still reach the stream while the process
 * ends.
 */
#include "manager/CZelLogStreamBoundary.h"

#include "common/BoundaryGuard.h"
#include "common/CZelProcessEnd.h"

void CZelLogStreamBoundary::Release()
{
    // When this returns true, neither the stream nor this object is freed.
    if (CZelProcessEnd::EndInsteadOfRelease())
        return;
    IZelLogStream* stream = m_stream;
    // Guarded so that an exception from the stream cannot skip the delete below.
    CallGuardedVoid([stream] { stream->Release(); });
    delete this;
}

unsigned long CZelLogStreamBoundary::GetOutputMask()
{
    // With no status to return, a failure reads as mask 0.
    return CallGuarded<unsigned long>(0, 0, [this] { return m_stream->GetOutputMask(); });
}

ZelStatus CZelLogStreamBoundary::Open(const char* pathUtf8, unsigned long flags)
{
    // An opening would rotate files and take memory.
    if (CZelProcessEnd::IsEnding())
        return E_FAIL;
    return CallGuardedStatus([&] { return m_stream->Open(pathUtf8, flags); });
}

ZelStatus CZelLogStreamBoundary::Close()
{
    return CallGuardedStatus([this] { return m_stream->Close(); });
}

ZelStatus CZelLogStreamBoundary::Write(const void* data, unsigned long length)
{
    return CallGuardedStatus([&] { return m_stream->Write(data, length); });
}

ZelStatus CZelLogStreamBoundary::Flush()
{
    return CallGuardedStatus([this] { return m_stream->Flush(); });
}
