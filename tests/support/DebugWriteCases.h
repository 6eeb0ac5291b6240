#pragma once

#include <string>
#include <vector>

// Writes that the debuggee makes on a debugger-output stream, in order, and the messages
// a debugger must see for each.
struct DebugWriteCase {
    const char* name;
    std::string bytes;
    unsigned long length;
    std::vector<std::string> messages;
    // The bytes are placed so that the last one ends a committed page and the next page
    // cannot be read: any read past the length faults.
    bool atPageEnd;
};

inline std::vector<DebugWriteCase> DebugWriteCases()
{
    const std::string control("\r\n\t\x01\x7F\x80\xFF", 7);
    const std::string stackSized(1023, 'k');
    const std::string heapSized(5000, 'q');
    // More than a 16-bit count can carry, as the debug event's length field is.
    const std::string beyondWord = std::string(70000, 'w') + "!";
    return {
        {"three letters", "abc", 3, {"abc"}, false},
        {"length shorter than the text", "abcdef", 3, {"abc"}, false},
        {"zero byte in the middle", std::string("ab\0cd", 5), 5, {"ab", "cd"}, false},
        {"zero byte first", std::string("\0x", 2), 2, {"x"}, false},
        {"zero byte last", std::string("x\0", 2), 2, {"x"}, false},
        {"zero bytes in a row", std::string("a\0\0\0\r\nb", 7), 7, {"a", "\r\nb"}, false},
        {"zero bytes only", std::string("\0\0", 2), 2, {""}, false},
        {"length 0", "xyz", 0, {""}, false},
        {"control bytes unchanged", control, 7, {control}, false},
        {"largest stack copy", stackSized, 1023, {stackSized}, false},
        {"heap copy", heapSized, 5000, {heapSized}, false},
        {"longer than 65535 bytes", beyondWord, 70001, {beyondWord}, false},
        {"last byte ends a readable page", "tail!", 5, {"tail!"}, true},
        {"zero byte before a run that ends a readable page", std::string("ab\0tail", 7), 7, {"ab", "tail"}, true},
        {"long write ends a readable page", heapSized, 5000, {heapSized}, true},
    };
}
