// The shipped libsembrix.so as a host loads it: its SONAME, the plain exported names, and
// nothing of its internals.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "sembrix/SembrixTypes.h"

namespace {

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        m_handle = ::dlopen(SEMBRIX_SONAME_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
    }
    void TearDown() override {
        if (m_handle != nullptr) ::dlclose(m_handle);
    }
    void* Symbol(const char* name) const { return ::dlsym(m_handle, name); }

    void* m_handle = nullptr;
};

TEST_F(SharedLibrary, ExportsPlainFunctionNamesAndClasses) {
    using FormatRecTypeFn = CString (*)(int);
    auto* formatRecType = reinterpret_cast<FormatRecTypeFn>(Symbol("FormatRecType"));
    ASSERT_NE(formatRecType, nullptr);
    EXPECT_EQ(formatRecType(4).Str(), "Alarm");
    EXPECT_NE(Symbol("FormatNewFile"), nullptr);
    // CPlayer::ConvertSpeed(double), CPlayer::SnapPic(CString, QX_SNAPSHOT_FORMAT_E)
    EXPECT_NE(Symbol("_ZN7CPlayer12ConvertSpeedEd"), nullptr);
    EXPECT_NE(Symbol("_ZN7CPlayer7SnapPicE7CString20QX_SNAPSHOT_FORMAT_E"), nullptr);
}

TEST_F(SharedLibrary, KeepsItsInternalsHidden) {
    for (const char* name :
         {"LogDebug", "_Z8LogDebugRK7LogSitePKcz", "QX_NET_Login",
          "_Z12QX_NET_LoginPjPK17QX_NET_LOGIN_INFO", "_ZN8platform11SystemClockEv",
          // CPreRecordMgn::PushAVData(int, const unsigned char*, unsigned, unsigned): the
          // pre-record buffer is reached through the players only.
          "_ZN13CPreRecordMgn10PushAVDataEiPKhjj"}) {
        EXPECT_EQ(Symbol(name), nullptr) << name;
    }
}

}  // namespace
