#pragma once

#include "common/Seams.h"

// The tests' side of the library's seams (src/common/Seams.h), for programs that link the
// library's build with seams. One handler for the whole process, called at every seam on
// whichever thread reaches it; none is set at the start.
namespace SeamControl {

typedef void (*Handler)(ZelSeamPoint point, const void* object, void* context);

void SetHandler(Handler handler, void* context);

// How often each seam was reached since the last Reset.
long Count(ZelSeamPoint point);
void Reset();

} // namespace SeamControl
