#pragma once

class CZelAnchor;
class CZelChannel;
class CZelFileTarget;
class CZelLargeRecord;

// An asynchronous log's drain at process exit, after Windows has ended every other thread,
// the writer among them, wherever it was: in a copy (before or after its write, before it
// took the bytes out), in an opening, in a close. What is pending, the channel's bytes and
// the large record between them, goes to the place the anchor gives, so a copy that was
// cut short is written over with the same bytes, and is then taken out, so that nothing
// written here is written again by a later drain (another DLL's release or Flush at exit,
// or the library's own end).
//
// No lock, no allocation (the bytes are written from where they lie), no wait, nothing
// closed.
class CZelExitDrain {
public:
    CZelExitDrain(CZelFileTarget& target, CZelChannel& channel, CZelLargeRecord& large, CZelAnchor& anchor);

    CZelExitDrain(const CZelExitDrain&) = delete;
    CZelExitDrain& operator=(const CZelExitDrain&) = delete;

    // Writes what is pending, flushes and takes it out; false when the file could not be
    // opened or written (the bytes stay).
    bool Run();
    // A record logged while the process ends: after what is pending, straight into the
    // file at its place. False, with nothing of it in the file, when it could not go in.
    bool Write(const void* data, unsigned long size);

private:
    bool HasPending();
    bool WriteNext();
    // Opens the file if need be and finds where the channel's next byte goes.
    bool Open(unsigned long long* offset);

    CZelFileTarget& m_target;
    CZelChannel& m_channel;
    CZelLargeRecord& m_large;
    CZelAnchor& m_anchor;
};
