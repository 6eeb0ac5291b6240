/*
 * Reads a log and its backups in the constructor, so later answers describe that moment and not
 * the disk as it is now.
 */
#include "support/LogSeries.h"

#include "support/TestSupport.h"

namespace {

const int kGenerations = 16;

} // namespace

LogSeries::LogSeries(const std::string& folderUtf8, const std::string& stem) : m_backups(kGenerations, false)
{
    // Gaps are skipped: with bk0 and bk2 there, the list is bk2, bk0, then the log. The folder
    // must end in a backslash, since names are appended directly.
    for (int g = kGenerations - 1; g >= 0; --g) {
        std::string name = stem + ".bk" + "0123456789abcdef"[g];
        if (!FileExists(folderUtf8 + name))
            continue;
        m_backups[g] = true;
        m_files.push_back({name, ReadFileBytes(folderUtf8 + name)});
    }
    std::string log = stem + ".log";
    if (FileExists(folderUtf8 + log))
        m_files.push_back({log, ReadFileBytes(folderUtf8 + log)});
}

bool LogSeries::HasBackup(int generation) const
{
    return generation >= 0 && generation < kGenerations && m_backups[generation];
}

std::string LogSeries::Describe() const
{
    std::string text;
    for (const File& file : m_files)
        text += (text.empty() ? "" : ", ") + file.name + " " + std::to_string(file.bytes.size()) + " bytes";
    return text.empty() ? "no files" : text;
}
