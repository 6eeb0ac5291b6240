#pragma once

#include "common/Seams.h"

// The tests' side of the seams for programs that link the library's internals built with
// seams (zellog_core_seams): one handler for the whole process, called at every seam on
// whichever thread reaches it; none is set at the start.
namespace SeamControl {

typedef void (*Handler)(Seams::Point point, const void* subject, void* context);

void SetHandler(Handler handler, void* context);

// The next `times` steps at the point fail (where the library asks: Seams::Refuses).
void Refuse(Seams::Point point, long times);
long RefusalsLeft(Seams::Point point);

// Moves the clock the library reads for daily rotation by this many 100 ns ticks (0: the
// real clock).
void ShiftTime(long long ticks);

// How often each seam was reached since the last Reset.
long Count(Seams::Point point);
void Reset();

} // namespace SeamControl
