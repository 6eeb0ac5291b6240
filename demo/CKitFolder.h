#pragma once

#include <string>

// The kit the sample host lies in, if it lies in one: <kit>\tools\zellog\zellog_demo.exe,
// with <kit>\include\zellog.h. The sample writes no file there: the kit stays as it was
// installed or unpacked.
class CKitFolder {
public:
    // The kit of the running program; none when the program lies elsewhere (a build tree).
    static CKitFolder OfThisProgram();

    bool Exists() const { return !m_root.empty(); }
    // The kit's folder with its final backslash.
    const std::string& Root() const { return m_root; }
    // Whether the folder (relative to the current one, or absolute) is the kit or lies in it.
    bool Holds(const std::string& folder) const;

private:
    explicit CKitFolder(const std::string& root) : m_root(root) {}

    std::string m_root;
};
