#include "common/CWidePath.h"

#include <objbase.h>
#include <string.h>

namespace {

// The code page the path is read in, and its length in wide characters with the
// terminating zero; 0 when it converts in neither.
UINT ChooseCodePage(const char* path, int* length)
{
    *length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, NULL, 0);
    if (*length > 0)
        return CP_UTF8;
    *length = MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
    return CP_ACP;
}

} // namespace

CWidePath::CWidePath(const char* path) : m_wide(NULL)
{
    if (!path)
        return;
    int n = 0;
    UINT codePage = ChooseCodePage(path, &n);
    if (n <= 0)
        return;
    // n counts the terminating zero; the buffer has one wide character more.
    size_t bytes = (static_cast<size_t>(n) + 1) * sizeof(wchar_t);
    m_wide = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!m_wide)
        return;
    memset(m_wide, 0, bytes);
    if (MultiByteToWideChar(codePage, 0, path, -1, m_wide, n) <= 0) {
        CoTaskMemFree(m_wide);
        m_wide = NULL;
    }
}

CWidePath::~CWidePath()
{
    CoTaskMemFree(m_wide);
}
