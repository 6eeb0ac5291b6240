/*
 * Answers each operation with success without looking at its arguments, so a null pointer passes
 * too.
 */
#include "streams/CZelNullLogStream.h"

ZelStatus CZelNullLogStream::Open(const char*, unsigned long) { return ZELLOG_S_OK; }

ZelStatus CZelNullLogStream::Close() { return ZELLOG_S_OK; }

ZelStatus CZelNullLogStream::Write(const void*, unsigned long) { return ZELLOG_S_OK; }

ZelStatus CZelNullLogStream::Flush() { return ZELLOG_S_OK; }
