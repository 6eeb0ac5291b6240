/*
 * Builds a byte sequence piece by piece and compares a file's content with it. The Add methods all
 * end in Put, which stores a byte together with a flag saying whether any decimal digit will do at
 * that position. Matches walks both sequences in step and, on a difference, prints the offset and
 * the bytes around it. Once a piece has not fitted, Matches fails until Clear.
 */
#include "ExpectedBytes.h"

#include "HostRuntime.h"

void ExpectedBytes::Put(unsigned char byte, bool anyDigit)
{
    // Adding reports nothing to the caller; the flag makes Matches fail later instead of comparing
    // a cut sequence.
    if (m_length == kCapacity) {
        m_overflow = true;
        return;
    }
    m_bytes[m_length] = byte;
    m_anyDigit[m_length] = anyDigit;
    ++m_length;
}

void ExpectedBytes::Clear()
{
    m_length = 0;
    m_overflow = false;
}

void ExpectedBytes::Add(const void* data, unsigned long count)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (unsigned long i = 0; i < count; ++i)
        Put(bytes[i], false);
}

void ExpectedBytes::Add(const char* text)
{
    Add(text, TextLength(text));
}

void ExpectedBytes::AddDigits(unsigned long count)
{
    // The '0' is only a placeholder that PrintAround shows; Matches looks at the flag.
    for (unsigned long i = 0; i < count; ++i)
        Put('0', true);
}

void ExpectedBytes::AddTimestamp()
{
    AddDigits(4);
    Add("-");
    AddDigits(2);
    Add("-");
    AddDigits(2);
    Add(" ");
    AddDigits(2);
    Add(":");
    AddDigits(2);
    Add(":");
    AddDigits(2);
    Add(":");
    AddDigits(3);
    Add(" ");
}

namespace {

void PrintAround(const char* label, const unsigned char* bytes, unsigned long length, unsigned long at)
{
    // With at = 20 and length = 100 this prints bytes 4 to 35, the one at 20 in brackets.
    unsigned long from = at > 16 ? at - 16 : 0;
    unsigned long to = at + 16 < length ? at + 16 : length;
    Print("      ");
    Print(label);
    for (unsigned long i = from; i < to; ++i) {
        Print(i == at ? " [" : " ");
        PrintHex(bytes[i], 2);
        if (i == at)
            Print("]");
    }
    Print("\n");
}

} // namespace

bool ExpectedBytes::Matches(const void* actual, unsigned long actualLength) const
{
    if (m_overflow) {
        Print("      the expected bytes did not fit the host's buffer\n");
        return false;
    }
    const unsigned char* got = static_cast<const unsigned char*>(actual);
    unsigned long common = actualLength < m_length ? actualLength : m_length;
    unsigned long at = 0;
    for (; at < common; ++at) {
        bool same = m_anyDigit[at] ? got[at] >= '0' && got[at] <= '9' : got[at] == m_bytes[at];
        if (!same)
            break;
    }
    // An equal common part is not enough: 5 actual bytes against 7 expected stop at offset 5 and
    // are reported there.
    if (at == common && actualLength == m_length)
        return true;
    Print("      ");
    PrintDecimal(static_cast<long>(actualLength));
    Print(" bytes, expected ");
    PrintDecimal(static_cast<long>(m_length));
    Print("; first difference at offset ");
    PrintDecimal(static_cast<long>(at));
    Print("\n");
    PrintAround("expected:", m_bytes, m_length, at);
    PrintAround("actual:  ", got, actualLength, at);
    return false;
}
