/*
 * Appends text and decimal numbers to a fixed buffer, cutting what does not fit and keeping the
 * final zero in place.
 */
#include "FixedText.h"

FixedText& FixedText::Add(const char* text)
{
    while (*text && m_length + 1 < kCapacity)
        m_text[m_length++] = *text++;
    m_text[m_length] = 0;
    return *this;
}

FixedText& FixedText::AddDecimal(unsigned long value)
{
    char digits[11];
    int at = sizeof(digits) - 1;
    digits[at] = 0;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    return Add(digits + at);
}
