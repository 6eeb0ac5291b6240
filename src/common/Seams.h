#pragma once

// Seams: points where the fault-injecting build of the library lets a test step in, for
// instance to hold a thread at a chosen moment of a race. That build, zellog_seams.dll, is
// compiled from the same sources with ZELLOG_SEAMS=1 and links the test side from
// tests/seams/, which defines Seams::Reached. In zellog.dll every seam expands to nothing.
//
// A new seam is one more Point and one ZEL_SEAM(point, subject) where it is reached; the
// subject is the object the point concerns (the manager, a stream), or null.
namespace Seams {

enum Point {
    // Release found the count at one or below and is about to take the singleton lock to
    // decide whether this is the last reference.
    kManagerReleaseDeciding,
    // The last Release has taken the manager out of the singleton and is about to
    // destroy it.
    kManagerDestroying,
    kPointCount
};

#if defined(ZELLOG_SEAMS) && ZELLOG_SEAMS
void Reached(Point point, const void* subject);
#endif

} // namespace Seams

#if defined(ZELLOG_SEAMS) && ZELLOG_SEAMS
#define ZEL_SEAM(point, subject) ::Seams::Reached(::Seams::point, (subject))
#else
#define ZEL_SEAM(point, subject) ((void)0)
#endif
