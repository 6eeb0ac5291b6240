#pragma once

#include "common/ScopedHandle.h"
#include "common/Win32.h"
#include "streams/CZelAnchor.h"

#include <atomic>
#include <string>

// The crash journal of an asynchronous log while it runs (ZelJournalLayout.h): a file
// beside the log, mapped, whose view holds the log's channel, its two positions and the
// anchor. The system owns the view's pages, so whatever ends the process, the records
// whose calls returned are in the file, and the next opening of the log replays them
// (CZelJournalReplay). The machine's end (a power cut) is another matter: the pages are
// not written to the disk on each record.
//
// The file is made at the log's opening, shared for reading only, so that nobody else
// writes it; one that is there already (another log's, alive, or one that its replay
// could not write yet) is left alone, and the log runs without a journal.
class CZelJournal : public CZelAnchor::Sink {
public:
    CZelJournal();
    // Unmaps and closes; the file stays unless Remove was called.
    ~CZelJournal();

    CZelJournal(const CZelJournal&) = delete;
    CZelJournal& operator=(const CZelJournal&) = delete;

    // Makes the journal of the log at this path (UTF-8); false, and nothing made, when it
    // cannot be had.
    bool Create(const char* logPathUtf8);
    bool IsOpen() const { return m_view != nullptr; }

    // Where the channel keeps its bytes and publishes its positions.
    unsigned char* Ring() const;
    std::atomic<unsigned long long>* WritePosition() const;
    std::atomic<unsigned long long>* ReadPosition() const;

    // The orderly end, once everything in it was written: the journal goes.
    void Remove();

    void Anchored(unsigned long long position, unsigned long long offset, const ZelFileIdentity& file) override;
    void Copying(unsigned long long end) override;

private:
    // The position kept at this offset of the view.
    std::atomic<unsigned long long>* PositionAt(size_t at) const;
    void Close();

    std::wstring m_path;
    CFileHandle m_file;
    CKernelHandle m_mapping;
    unsigned char* m_view;
    unsigned long long m_sequence;
};
