#include "log/CRecordSink.h"

#include "common/HotPath.h"

#include "common/CopyShort.h"
#include "common/Status.h"
#include "common/Win32.h"
#include "streams/CZelLogStreamBase.h"
#include "streams/CZelRecordBatch.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

namespace {

// A piece of kMaxPieceChars characters and its terminating zero: the working buffer of a
// piece that is formatted on the caller's stack.
const size_t kWorkingBufferSize = CRecordSink::kMaxPieceChars + 2;
const size_t kShortPieceBuffer = 512;

// Whether the conversions of a printf format can put a zero byte into the text: %c and %C
// (a character of value 0) and %Z (a counted string) can; a conversion this does not know
// is taken to. Every other conversion ends its text at a zero byte, so the formatted
// length is then the length up to the first zero byte, with no need to look for one.
ZEL_HOT bool MayHoldZeroByte(const char* format)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // Flags, width, precision and the size prefixes (h, l, ll, L, I, I32, I64, w, ...).
        for (++p;; ++p) {
            switch (*p) {
            case '-': case '+': case ' ': case '#': case '.': case '*':
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            case 'h': case 'l': case 'L': case 'I': case 'w': case 'j': case 'z': case 't':
                continue;
            case '\0':
                return false;
            case '%': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'e': case 'E': case 'f':
            case 'g': case 'G': case 'a': case 'A': case 'n': case 'p': case 's': case 'S':
                break;
            default:
                return true;
            }
            break;
        }
    }
    return false;
}

// The length up to the first zero byte within length, read a word at a time (the C
// runtime's strlen reads a byte at a time under Wine).
size_t LengthToZero(const char* text, size_t length)
{
    size_t i = 0;
    for (; i < length && (reinterpret_cast<uintptr_t>(text + i) & 3) != 0; ++i) {
        if (text[i] == '\0')
            return i;
    }
    for (; i + 4 <= length; i += 4) {
        uint32_t word;
        memcpy(&word, text + i, sizeof(word));
        if (((word - 0x01010101U) & ~word & 0x80808080U) != 0)
            break;
    }
    for (; i < length; ++i) {
        if (text[i] == '\0')
            return i;
    }
    return length;
}

// The length of a formatted text of count characters: up to its first zero byte.
ZEL_HOT size_t TextLength(const char* text, size_t count, const char* format)
{
    return MayHoldZeroByte(format) ? LengthToZero(text, count) : count;
}

// Formats into buffer (kMaxPieceChars characters and a zero of room) and returns the
// length up to the first zero byte of the result.
//
// msvcrt's _vsnprintf, not the secure _vsnprintf_s: the secure form rejects formats it
// does not know through the invalid-parameter handler, which ends the host by default,
// while the classic form follows the runtime's long-standing lenient rules. It does not
// terminate a cut result and returns -1 both for a cut and for a conversion that failed
// part way (a wide string the code page cannot hold); the count tells the two apart. A
// failed conversion leaves the text before it unterminated, so that case is formatted
// again into a zeroed buffer: the text before the failure is kept, nothing after it.
ZEL_HOT size_t FormatPiece(char* buffer, const char* format, va_list args)
{
    const size_t limit = CRecordSink::kMaxPieceChars;
    va_list forCount, forRetry;
    va_copy(forCount, args);
    va_copy(forRetry, args);
    int n = _vsnprintf(buffer, limit, format, args);
    size_t length = limit;
    if (n >= 0) {
        length = TextLength(buffer, static_cast<size_t>(n), format);
    } else if (_vscprintf(format, forCount) < 0) {
        memset(buffer, 0, limit + 1);
        _vsnprintf(buffer, limit, format, forRetry);
        length = LengthToZero(buffer, limit);
    } else {
        length = TextLength(buffer, limit, format);
    }
    va_end(forRetry);
    va_end(forCount);
    buffer[length] = '\0';
    return length;
}

// The argument list of a 32-bit Windows target is a pointer handed over by value: the
// formatting function reads the arguments through its own copy and leaves the caller's as
// it was, so an attempt that does not fit can be made again from the same list without
// va_copy, which would keep the attempt from being inlined into its callers.
static_assert(std::is_pointer<va_list>::value, "va_list is a pointer on this target");

// One try in the room there is (no zero byte needed after the text); false when the text
// does not fit whole, or its formatting failed, and the room is left as garbage. args is
// left as it was, for another try.
ZEL_HOT inline bool FormatIfItFits(char* buffer, size_t room, const char* format, va_list args, size_t* length)
{
    if (room < 2)
        return false;
    size_t limit = room - 1 < CRecordSink::kMaxPieceChars ? room - 1 : CRecordSink::kMaxPieceChars;
    int n = _vsnprintf(buffer, limit, format, args);
    if (n < 0 || static_cast<size_t>(n) >= limit)
        return false;
    *length = TextLength(buffer, static_cast<size_t>(n), format);
    return true;
}

} // namespace

// A piece for the fixed buffer, or one the batch cannot take, or with no batch.
ZelStatus CRecordSink::PutElsewhere(const void* data, unsigned long size)
{
    if (m_fixed) {
        if (m_overflowed || size > m_room - m_size) {
            m_overflowed = true;
            return S_OK;
        }
        CopyBytes(m_fixed + m_size, data, size);
        m_size += size;
        return S_OK;
    }
    return m_stream->Write(data, size);
}

// The batch first: every record of a file stream formats its message there.
ZEL_HOT ZelStatus CRecordSink::PutFormatted(const char* format, va_list args)
{
    if (m_batch) {
        if (PutFormattedInBatch(format, args))
            return S_OK;
        return PutFormattedLong(format, args);
    }
    size_t length = 0;
    if (m_fixed) {
        if (m_overflowed || !FormatIfItFits(m_fixed + m_size, m_room - m_size, format, args, &length))
            m_overflowed = true;
        else
            m_size += length;
        return S_OK;
    }
    // Each piece a Write of its own: most are short, and are made in a small buffer.
    char small[kShortPieceBuffer];
    if (FormatIfItFits(small, sizeof(small), format, args, &length))
        return Put(small, static_cast<unsigned long>(length));
    return PutFormattedLong(format, args);
}

ZEL_HOT bool CRecordSink::PutFramed(const char* before, unsigned long beforeSize, const char* format, va_list args,
                                    const char* after, unsigned long afterSize)
{
    char* to = NULL;
    size_t room = 0;
    if (m_batch) {
        to = m_batch->Tail();
        room = m_batch->Room();
    } else if (m_fixed && !m_overflowed) {
        to = m_fixed + m_size;
        room = m_room - m_size;
    }
    if (room <= beforeSize + afterSize)
        return false;
    char* text = to + beforeSize;
    size_t textRoom = room - beforeSize - afterSize;
    size_t length = 0;
    if (m_batch && textRoom >= kWorkingBufferSize)
        length = FormatPiece(text, format, args);
    else if (!FormatIfItFits(text, textRoom, format, args, &length))
        return false;
    CopyShort(to, before, beforeSize);
    CopyShort(text + length, after, afterSize);
    size_t total = beforeSize + length + afterSize;
    if (m_batch)
        m_batch->Commit(static_cast<unsigned long>(total));
    else
        m_size += total;
    return true;
}

ZelStatus CRecordSink::PutFormattedOf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ZelStatus status = PutFormatted(format, args);
    va_end(args);
    return status;
}

ZEL_HOT __attribute__((always_inline)) inline bool CRecordSink::PutFormattedInBatch(const char* format,
                                                                                     va_list args)
{
    size_t length = 0;
    if (m_batch->Room() < kWorkingBufferSize) {
        if (FormatIfItFits(m_batch->Tail(), m_batch->Room(), format, args, &length)) {
            m_batch->Commit(static_cast<unsigned long>(length));
            return true;
        }
        if (!m_batch->MakeRoom(kWorkingBufferSize))
            return false;
    }
    length = FormatPiece(m_batch->Tail(), format, args);
    m_batch->Commit(static_cast<unsigned long>(length));
    return true;
}

// The working buffer on the stack, in a call of its own so that its 100,000 bytes are set
// up only for a piece that needs them: one too long for a batch (an asynchronous stream's
// is the channel's size) or for the small buffer.
__attribute__((noinline)) ZelStatus CRecordSink::PutFormattedLong(const char* format, va_list args)
{
    char buffer[kWorkingBufferSize];
    size_t length = FormatPiece(buffer, format, args);
    return Put(buffer, static_cast<unsigned long>(length));
}
