#include "support/TakenFile.h"

#include "support/TestSupport.h"

bool TakenFile::Take(const std::string& pathUtf8, DWORD disposition, DWORD deadlineMs)
{
    std::wstring path = Widen(pathUtf8);
    DWORD start = GetTickCount();
    for (;;) {
        m_file.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, disposition,
                                 FILE_ATTRIBUTE_NORMAL, NULL));
        // An asynchronous log has its file open only while its writer copies into it.
        if (m_file.IsValid() || GetLastError() != ERROR_SHARING_VIOLATION || GetTickCount() - start >= deadlineMs)
            return m_file.IsValid();
    }
}

void TakenFile::Let()
{
    m_file.Reset();
}
