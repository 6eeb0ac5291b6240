#pragma once

// Points where a test build of the library lets a test step in: it is built from the same
// sources with ZELLOG_SEAMS defined and links the tests' own ZelSeam. In the shipped build
// every seam is nothing at all.
enum ZelSeamPoint {
    // The asynchronous writer's thread woke: by its poll, or because the channel filled.
    kSeamWriterWokenByPoll,
    kSeamWriterWokenByFill,
    // The steps of one copy from the channel into the file, in their order.
    kSeamAfterFileOpen,
    kSeamBeforeFileWrite,
    kSeamAfterFileWrite,
    kSeamAfterConsume,
    kSeamBeforeFileClose,
    // Inside the file's close: its handle out of the field and not yet closed, then closed
    // and not yet forgotten.
    kSeamClosingBeforeClose,
    kSeamClosingAfterClose,
    kSeamAfterFileClose,
};

#if defined(ZELLOG_SEAMS)
// object: the writer or stream at the seam, so that a test can tell its logs apart.
void ZelSeam(ZelSeamPoint point, const void* object);
#define ZEL_SEAM(point, object) ZelSeam(point, object)
#else
#define ZEL_SEAM(point, object) ((void)0)
#endif
