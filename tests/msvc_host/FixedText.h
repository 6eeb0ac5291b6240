#pragma once

// A zero-terminated text of at most 259 characters in a buffer of its own; what does not
// fit is cut. Paths and key names of the host are built with it.
class FixedText {
public:
    constexpr FixedText() : m_text{}, m_length(0) {}
    FixedText& Add(const char* text);
    FixedText& AddDecimal(unsigned long value);
    const char* Get() const { return m_text; }
    unsigned long Length() const { return m_length; }

private:
    enum { kCapacity = 260 };
    char m_text[kCapacity];
    unsigned long m_length;
};
