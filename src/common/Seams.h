#pragma once

// Seams: points where the tests' build of the library lets a test step in, to hold a
// thread at a chosen moment of a race, to end one there as the process's exit would, or
// to count how often a point is reached. That build (zellog_seams.dll, and the static
// zellog_core_seams for tests of the internals) is compiled from the same sources with
// ZELLOG_SEAMS=1 and links a test side from tests/seams/ that defines Seams::Reached. In
// zellog.dll every seam expands to nothing.
//
// A new seam is one more Point and one ZEL_SEAM(point, subject) where it is reached; the
// subject is the object the point concerns (the manager, a writer, a file), or null.
namespace Seams {

enum Point {
    // Release found the count at one or below and is about to take the singleton lock to
    // decide whether this is the last reference.
    kManagerReleaseDeciding,
    // The last Release has taken the manager out of the singleton and is about to
    // destroy it.
    kManagerDestroying,
    // An asynchronous writer's thread woke: by its poll, or because the channel filled.
    kWriterWokenByPoll,
    kWriterWokenByFill,
    // The steps of a drain, in their order: the file opened, one copy from the channel
    // (its write into the file, then the bytes taken out), the file closed.
    kAfterFileOpen,
    kBeforeFileWrite,
    kAfterFileWrite,
    kAfterConsume,
    kBeforeFileClose,
    // Inside the file's close: the handle out of its field and not yet closed, then
    // closed and not yet forgotten.
    kClosingBeforeClose,
    kClosingAfterClose,
    kAfterFileClose,
    // A copy's write into the file, which a test may have fail as on a full disk.
    kFileWrite,
    // A synchronous log's rotation has moved its files and not yet opened the new one.
    kBeforeReopenAfterRotation,
    // A replay of a crash journal has written the first part of its bytes into the log's
    // file and not yet the rest, nor removed the journal.
    kReplayPartWritten,
    kPointCount
};

#if defined(ZELLOG_SEAMS) && ZELLOG_SEAMS
void Reached(Point point, const void* subject);
// The clock as the library reads it for daily rotation (system time in 100 ns ticks),
// which a test may move without touching the machine's clock.
void AdjustTime(unsigned long long* systemTicks);
// True when the test wants the step at the point to fail.
bool Refuses(Point point, const void* subject);
#endif

} // namespace Seams

#if defined(ZELLOG_SEAMS) && ZELLOG_SEAMS
#define ZEL_SEAM(point, subject) ::Seams::Reached(::Seams::point, (subject))
#define ZEL_SEAM_TIME(systemTicks) ::Seams::AdjustTime(systemTicks)
#define ZEL_SEAM_REFUSES(point, subject) ::Seams::Refuses(::Seams::point, (subject))
#else
#define ZEL_SEAM(point, subject) ((void)0)
#define ZEL_SEAM_TIME(systemTicks) ((void)0)
#define ZEL_SEAM_REFUSES(point, subject) false
#endif
