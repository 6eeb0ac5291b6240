// zellog.dll's version resource, read back through the Windows version API as a host's
// installer or support tool would.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring path = Widen(ProgramFolder() + "zellog.dll");
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }

    // A string of the US English, Unicode table; empty when it is missing.
    std::string Text(const wchar_t* name)
    {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_block.data(), query.c_str(), &value, &length) || length == 0)
            return std::string();
        return Narrow(static_cast<const wchar_t*>(value));
    }

    std::vector<unsigned char> m_block;
};

TEST_F(VersionResource, FixedVersionsAreTheProjectVersion)
{
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    const DWORD high = (ZELLOG_EXPECTED_VERSION_MAJOR << 16) | ZELLOG_EXPECTED_VERSION_MINOR;
    const DWORD low = (ZELLOG_EXPECTED_VERSION_PATCH << 16) | ZELLOG_EXPECTED_VERSION_TWEAK;
    EXPECT_EQ(info->dwFileVersionMS, high);
    EXPECT_EQ(info->dwFileVersionLS, low);
    EXPECT_EQ(info->dwProductVersionMS, high);
    EXPECT_EQ(info->dwProductVersionLS, low);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, StringsNameTheProductAndVersion)
{
    EXPECT_EQ(Text(L"ProductName"), "zellog");
    EXPECT_EQ(Text(L"FileVersion"), ZELLOG_EXPECTED_VERSION);
    EXPECT_EQ(Text(L"ProductVersion"), ZELLOG_EXPECTED_VERSION);
    EXPECT_EQ(Text(L"OriginalFilename"), "zellog.dll");
    EXPECT_NE(Text(L"FileDescription"), "");
}

} // namespace
