#include "streams/CZelAsyncWriter.h"

#include "common/HotPath.h"
#include "common/Status.h"

namespace {

const int kFinalDrainCalls = 9;

} // namespace

CZelAsyncWriter::CZelAsyncWriter(CZelFileTarget& target)
    : m_channel(kChannelSize),
      m_thread(*this),
      m_drain(target, m_channel, m_large, m_marks, m_anchor, m_room, m_thread.Stopping()),
      m_exitDrain(target, m_channel, m_large, m_anchor),
      m_backPressure(m_channel, m_large, m_marks, m_drain, m_room, m_thread),
      m_joined(false)
{
}

CZelAsyncWriter::~CZelAsyncWriter()
{
    // A thread that never ran its final drains leaves them to this one; one that was
    // ended from outside may have kept the drain lock, and then the drain takes none.
    if (!m_thread.Stop() && (m_channel.Pending() > 0 || m_large.IsHeld()) && !m_drain.TryDrain())
        m_exitDrain.Run();
    if (m_joined)
        CZelProcessEnd::Leave(this);
    // What could not be written stays in the journal, for the next opening to replay.
    if (m_channel.Pending() == 0)
        m_journal.Remove();
}

bool CZelAsyncWriter::Start(const char* journalFor)
{
    if (journalFor && m_journal.Create(journalFor)) {
        m_channel.Attach(m_journal.Ring(), m_journal.WritePosition(), m_journal.ReadPosition());
        m_anchor.SetSink(&m_journal);
        m_backPressure.WriteLargeRecordsAtOnce();
    }
    if (!m_channel.Reserve())
        return false;
    if (!m_thread.Start())
        return false;
    CZelProcessEnd::Join(this);
    m_joined = true;
    return true;
}

ZEL_HOT bool CZelAsyncWriter::Accept(const void* data, unsigned long size, bool rotateBefore)
{
    if (rotateBefore)
        m_marks.Put(m_channel.WritePosition());
    if (CZelProcessEnd::IsEnding())
        return m_exitDrain.Write(data, size);
    return m_backPressure.Put(data, size);
}

ZEL_HOT bool CZelAsyncWriter::AcceptWhole(CZelRecordBatch& batch, bool rotateBefore)
{
    if (rotateBefore)
        m_marks.Put(m_channel.WritePosition());
    if (CZelProcessEnd::IsEnding())
        return m_exitDrain.Write(batch.Data(), batch.Size());
    return m_backPressure.PutWhole(batch);
}

ZelStatus CZelAsyncWriter::Drain()
{
    if (CZelProcessEnd::IsEnding())
        return m_exitDrain.Run() ? S_OK : E_FAIL;
    return m_drain.Drain(false);
}

void CZelAsyncWriter::CloseFile()
{
    if (!CZelProcessEnd::IsEnding())
        m_drain.CloseFile();
}

void CZelAsyncWriter::Poll()
{
    m_drain.Drain(true);
}

void CZelAsyncWriter::Finish()
{
    for (int call = 0; call < kFinalDrainCalls; ++call) {
        if (!FAILED(m_drain.Drain(false)))
            break;
    }
}

void CZelAsyncWriter::EndAtExit()
{
    m_exitDrain.Run();
}
