#include "common/CopyShort.h"

#include <gtest/gtest.h>

#include <string>

// Every length up to past the inline copies, from and to every alignment: the bytes come
// over exactly, and nothing beside them is touched.
TEST(CopyBytesTest, CopiesEveryLengthExactlyAndNothingBeside)
{
    const size_t kGuard = 8;
    for (unsigned long size = 0; size <= 130; ++size) {
        for (size_t from = 0; from < 4; ++from) {
            for (size_t to = 0; to < 4; ++to) {
                SCOPED_TRACE("size " + std::to_string(size) + " from " + std::to_string(from) + " to " +
                             std::to_string(to));
                std::string source(from + size, '\0');
                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = static_cast<char>(i * 37 + size);
                std::string target(kGuard + to + size + kGuard, '#');
                CopyBytes(&target[kGuard + to], source.data() + from, size);
                ASSERT_EQ(std::string(kGuard + to, '#'), target.substr(0, kGuard + to));
                ASSERT_EQ(source.substr(from), target.substr(kGuard + to, size));
                ASSERT_EQ(std::string(kGuard, '#'), target.substr(kGuard + to + size));
            }
        }
    }
}
