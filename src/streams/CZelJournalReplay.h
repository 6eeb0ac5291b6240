#pragma once

// The replay of a crash journal (ZelJournalLayout.h) when its log is opened again, before
// the log's file is touched: the bytes the journal holds that the file lacks go into the
// file whose identity the journal's anchor names (the log, or the backup it has become),
// each at the offset where it belongs, so that a replay cut short by another crash writes
// the same bytes at the same places again and nothing is doubled. Then the journal goes.
//
// A journal that does not hold together (truncated, another version, a wrong checksum,
// positions that do not add up, a file that is neither the log nor one of its backups)
// is moved aside, never replayed, and the opening goes on; one that is in use (its log is
// open in another process) or whose file cannot be written now is left for a later
// opening.
class CZelJournalReplay {
public:
    static void ReplayBeside(const char* logPathUtf8);
};
