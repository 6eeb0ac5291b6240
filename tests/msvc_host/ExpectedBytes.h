#pragma once

// The bytes a file must hold, built piece by piece. Positions added with AddDigits match
// any decimal digit, so lines with a local timestamp can be compared exactly otherwise.
class ExpectedBytes {
public:
    // constexpr, so that instances at namespace scope need no C runtime to initialise them.
    constexpr ExpectedBytes() : m_bytes{}, m_anyDigit{}, m_length(0), m_overflow(false) {}
    void Clear();
    void Add(const void* data, unsigned long count);
    void Add(const char* text);
    void AddDigits(unsigned long count);
    // "YYYY-MM-DD hh:mm:ss:mmm " with any digits.
    void AddTimestamp();

    unsigned long Length() const { return m_length; }
    // True when actual matches; otherwise prints where and how it differs.
    bool Matches(const void* actual, unsigned long actualLength) const;

private:
    enum { kCapacity = 8192 };
    void Put(unsigned char byte, bool anyDigit);

    unsigned char m_bytes[kCapacity];
    bool m_anyDigit[kCapacity];
    unsigned long m_length;
    bool m_overflow;
};
