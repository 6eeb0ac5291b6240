#include "common/CWidePath.h"

#include <objbase.h>
#include <string.h>

CWidePath::CWidePath(const char* utf8) : m_wide(NULL)
{
    if (!utf8)
        return;
    // n counts the terminating zero; the buffer has one wide character more.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    if (n <= 0)
        return;
    size_t bytes = (static_cast<size_t>(n) + 1) * sizeof(wchar_t);
    m_wide = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!m_wide)
        return;
    memset(m_wide, 0, bytes);
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, m_wide, n) <= 0) {
        CoTaskMemFree(m_wide);
        m_wide = NULL;
    }
}

CWidePath::~CWidePath()
{
    CoTaskMemFree(m_wide);
}
