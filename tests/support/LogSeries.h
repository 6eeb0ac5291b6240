#pragma once

#include <string>
#include <vector>

// A log file and its backups as they are on the disk, read once: "<stem>.log" and
// "<stem>.bk0" (newest) to "<stem>.bkf" (oldest) in a folder.
class LogSeries {
public:
    struct File {
        std::string name;
        std::string bytes;
    };

    LogSeries(const std::string& folderUtf8, const std::string& stem);

    // The backups from the oldest there is to bk0, then the log when there is one.
    const std::vector<File>& OldestFirst() const { return m_files; }
    bool HasBackup(int generation) const;
    // The names and sizes, for messages.
    std::string Describe() const;

private:
    std::vector<File> m_files;
    std::vector<bool> m_backups;
};
