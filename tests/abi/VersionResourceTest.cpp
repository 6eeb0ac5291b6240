// zellog.dll's version resource, read back through the Windows version API as a host's
// installer or support tool would: the numbers are those of the header, the licence is
// named.
#include "support/TestSupport.h"
#include "zellog.h"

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
    const DWORD high = (ZELLOG_VERSION_MAJOR << 16) | ZELLOG_VERSION_MINOR;
    const DWORD low = ZELLOG_VERSION_PATCH << 16;
    EXPECT_EQ(info->dwFileVersionMS, high);
    EXPECT_EQ(info->dwFileVersionLS, low);
    EXPECT_EQ(info->dwProductVersionMS, high);
    EXPECT_EQ(info->dwProductVersionLS, low);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, StringsNameTheProductVersionAndLicence)
{
    EXPECT_EQ(Text(L"ProductName"), "zellog");
    EXPECT_EQ(Text(L"FileVersion"), ZELLOG_VERSION_STRING);
    EXPECT_EQ(Text(L"ProductVersion"), ZELLOG_VERSION_STRING);
    EXPECT_EQ(ZELLOG_VERSION_STRING, std::string(ZELLOG_EXPECTED_VERSION)); // as the build read it
    EXPECT_EQ(Text(L"OriginalFilename"), "zellog.dll");
    EXPECT_NE(Text(L"FileDescription"), "");
    EXPECT_EQ(Text(L"LegalCopyright"), ZELLOG_EXPECTED_COPYRIGHT ". MIT License.");
}

} // namespace
