/*
 * Lets a host log through IZelLog without testing whether output is on. The class keeps no state
 * and takes no lock, so calls from several threads cannot disturb each other; Release must come
 * last, because it destroys the object.
 */
#pragma once

#include "zellog.h"

// The log handed out when no output is enabled: accepts every call, does nothing.
class CZelLogNull : public IZelLog {
public:
    ZelStatus ZELLOG_CDECL Log(unsigned long level, const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogWithSource(unsigned long level, const char* sourceFile, long line,
                                         const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogTimed(unsigned long level, const char* format, ...) override;
    ZelStatus ZELLOG_CDECL LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                              const char* format, ...) override;
    ZelStatus LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data, unsigned long size,
                        bool lineEnd) override;
    ZelStatus BeginBinary(const char* name, unsigned long dumpMode, ZelCaptureHandle* outHandle) override;
    ZelStatus EndBinary(ZelCaptureHandle capture) override;
    void Release() override;
    long Indent(long change) override;

protected:
    // Protected, so outside code can neither delete the log directly nor put one on the stack: it
    // ends through Release.
    ~CZelLogNull() override {}
};
