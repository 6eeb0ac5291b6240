/*
 * Finds the root of the kit the program runs from and tests whether a folder lies in it. Both
 * paths go through FullFolder, so a plain prefix comparison works. An empty root means no kit, and
 * Holds is then false for every folder.
 */
#include "CKitFolder.h"

#include <windows.h>

#include <string.h>

namespace {

// The folder as a full path with backslashes only and one final backslash.
std::string FullFolder(const std::string& folder)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(folder.c_str(), MAX_PATH, full, NULL);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string path(full, length);
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    if (path.back() != '\\')
        path += '\\';
    return path;
}

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    size_t length = strlen(tail);
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, tail) == 0;
}

} // namespace

CKitFolder CKitFolder::OfThisProgram()
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
    // A path that does not fit is cut off and the buffer size returned, hence >=.
    if (length == 0 || length >= MAX_PATH)
        return CKitFolder(std::string());
    std::string folder(program, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    folder = FullFolder(folder);
    const char kProgramFolder[] = "\\tools\\zellog\\";
    if (!EndsWithNoCase(folder, kProgramFolder))
        return CKitFolder(std::string());
    // The + 1 keeps the root's final backslash: "C:\kit\tools\zellog\" has 20 characters, 20 - 14
    // + 1 = 7 leaves "C:\kit\".
    std::string root = folder.substr(0, folder.size() - strlen(kProgramFolder) + 1);
    DWORD header = GetFileAttributesA((root + "include\\zellog.h").c_str());
    bool isKit = header != INVALID_FILE_ATTRIBUTES && !(header & FILE_ATTRIBUTE_DIRECTORY);
    return CKitFolder(isKit ? root : std::string());
}

bool CKitFolder::Holds(const std::string& folder) const
{
    if (m_root.empty())
        return false;
    std::string full = FullFolder(folder);
    // The root's final backslash keeps "C:\kit2\" from matching "C:\kit\".
    return full.size() >= m_root.size() && _strnicmp(full.c_str(), m_root.c_str(), m_root.size()) == 0;
}
