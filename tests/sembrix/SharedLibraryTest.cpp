// The shipped libsembrix.so as a host loads it: its SONAME, the plain exported names, and
// nothing of its internals.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sembrix/NvrSurveillPoint.h"
#include "sembrix/SembrixTypes.h"

namespace {

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so a missing one fails here with a message
        // from dlerror. RTLD_LOCAL keeps the library's names out of the global lookup.
        m_handle = ::dlopen(SEMBRIX_SONAME_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and the handle is null then.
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

// The vtable slot a pointer to a virtual member names: the Itanium C++ ABI stores it as
// 1 + the slot's byte offset.
template <typename Member>
long Slot(Member member) {
    struct Representation {
        uintptr_t ptr;
        ptrdiff_t adj;
    };
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation rep{};
    std::memcpy(&rep, &member, sizeof(rep));
    if ((rep.ptr & 1) == 0) return -1;  // not virtual
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

// Hosts built against an earlier header call the virtual operations by slot: they keep
// their order, the destructor taking two slots, and the recorder point's Login comes last.
TEST(SembrixVirtualSlots, KeepTheirOrder) {
    using P = CSurveillPoint;
    using N = CNvrSurveillPoint;
    struct Case {
        const char* what;
        long slot;
        long recorder_slot;
        long expected;
    };
    const Case cases[] = {
        {"CloseDevice", Slot(&P::CloseDevice), Slot(&N::CloseDevice), 0},
        {"NVRGetConfig", Slot(&P::NVRGetConfig), Slot(&N::NVRGetConfig), 1},
        {"NVRSetConfig", Slot(&P::NVRSetConfig), Slot(&N::NVRSetConfig), 2},
        {"GetChannelCount", Slot(&P::GetChannelCount), Slot(&N::GetChannelCount), 3},
        {"VodPause", Slot(&P::VodPause), Slot(&N::VodPause), 4},
        {"VodGetPlayPos", Slot(&P::VodGetPlayPos), Slot(&N::VodGetPlayPos), 5},
        {"VodSetPlayPos", Slot(&P::VodSetPlayPos), Slot(&N::VodSetPlayPos), 6},
        {"VodSetSpeed", Slot(&P::VodSetSpeed), Slot(&N::VodSetSpeed), 7},
        {"VodSetBackSpeed", Slot(&P::VodSetBackSpeed), Slot(&N::VodSetBackSpeed), 8},
        {"VodSeek", Slot(&P::VodSeek), Slot(&N::VodSeek), 9},
        {"CloseStream", Slot(&P::CloseStream), Slot(&N::CloseStream), 10},
        // 11 and 12: the destructor
        {"GetCurChannelIndex", Slot(&P::GetCurChannelIndex), Slot(&N::GetCurChannelIndex), 13},
        {"GetDevHandle", Slot(&P::GetDevHandle), Slot(&N::GetDevHandle), 14},
        {"IsNvrRecording", Slot(&P::IsNvrRecording), Slot(&N::IsNvrRecording), 15},
        {"CallPreset", Slot(&P::CallPreset), Slot(&N::CallPreset), 16},
        {"DealPtz", Slot(&P::DealPtz), Slot(&N::DealPtz), 17},
        {"CheckSwitchChannel", Slot(&P::CheckSwitchChannel), Slot(&N::CheckSwitchChannel), 18},
        {"IsPlayNvr", Slot(&P::IsPlayNvr), Slot(&N::IsPlayNvr), 19},
        {"GetMaxReconnect", Slot(&P::GetMaxReconnect), Slot(&N::GetMaxReconnect), 20},
        {"IsPlayback", Slot(&P::IsPlayback), Slot(&N::IsPlayback), 21},
        {"PlayStream", Slot(&P::PlayStream), Slot(&N::PlayStream), 22},
        {"Login", 23, Slot(&N::Login), 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.what;
        EXPECT_EQ(c.recorder_slot, c.expected) << c.what;
    }
}

}  // namespace
