/*
 * Exercises KeyStore, which keeps registry-like keys and values in one INI file, and the two
 * wrappers over it. CRegKeyStore creates a key if needed and answers with status codes;
 * CRegKeyHandle opens existing keys and answers with true or false. Both need a successful open
 * before they read or write. The later tests use KeyStore directly to check its caching, its view
 * of changes from outside and its handling of a file it may not read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/platform/KeyStore.h"
#include "lorvex/settings/RegKeyHandle.h"
#include "lorvex/settings/RegKeyStore.h"
#include "lorvex/settings/RegistryKeys.h"
#include "tests/support/FileAccess.h"
#include "tests/support/Sandbox.h"

namespace {

using platform::KeyRoot;
using settings::CRegKeyHandle;
using settings::CRegKeyStore;

class RegKeyTest : public ::testing::Test {
protected:
    // Declared before m_store, which takes its path from it.
    testsupport::Sandbox m_box;
    platform::KeyStore m_store{m_box / "registry.ini"};
};

TEST_F(RegKeyTest, OpenOrCreateMakesTheKeyAndKeepsValues) {
    {
        CRegKeyStore key(m_store);
        ASSERT_EQ(key.OpenOrCreate(KeyRoot::kLocalMachine, settings::kLanguageKeyPath),
                  platform::kKeyOk);
        EXPECT_EQ(key.GetPath(), settings::kLanguageKeyPath);
        uint32_t value = 99;
        EXPECT_EQ(key.ReadDword(settings::kLanguageValueName, value), platform::kKeyNotFound);
        EXPECT_EQ(value, 99u) << "a failed read leaves the output alone";
        ASSERT_EQ(key.WriteDword(settings::kLanguageValueName, 3), platform::kKeyOk);
    }
    // The section name is the root followed by the path, and the number is written as eight hex
    // digits.
    EXPECT_EQ(m_box.Read("registry.ini"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dravel_Lorvex]\nLorvex Language=dword:00000003\n");
    CRegKeyStore again(m_store);
    ASSERT_EQ(again.OpenOrCreate(KeyRoot::kLocalMachine, "software\\dravel_lorvex"),
              platform::kKeyOk)
        << "key paths compare like the registry's";
    uint32_t value = 0;
    ASSERT_EQ(again.ReadDword("lorvex language", value), platform::kKeyOk);
    EXPECT_EQ(value, 3u);
}

TEST_F(RegKeyTest, TextsAndNumbersKeepTheirTypes) {
    CRegKeyStore key(m_store);
    ASSERT_EQ(key.OpenOrCreate(KeyRoot::kLocalMachine, settings::kFirewallListKeyPath),
              platform::kKeyOk);
    const std::string rule = "/opt/lorvex/lorvex:*:Enabled:lorvex";
    ASSERT_EQ(key.WriteString("/opt/lorvex/lorvex", rule), platform::kKeyOk);
    // The largest 32-bit value shows that no bits are lost on the way.
    ASSERT_EQ(key.WriteDword("IP", 0xFFFFFFFFu), platform::kKeyOk);
    std::string text;
    EXPECT_EQ(m_store.ReadString(KeyRoot::kLocalMachine, settings::kFirewallListKeyPath,
                                 "/opt/lorvex/lorvex", text),
              platform::kKeyOk);
    EXPECT_EQ(text, rule);
    uint32_t number = 0;
    EXPECT_EQ(key.ReadDword("IP", number), platform::kKeyOk);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    // The value exists but holds text, so the answer is a type error and not kKeyNotFound.
    EXPECT_EQ(key.ReadDword("/opt/lorvex/lorvex", number), platform::kKeyInvalidData);
}

TEST_F(RegKeyTest, ClosedKeysRefuseWork) {
    // Not opened yet, which must act the same as after Close.
    CRegKeyStore key(m_store);
    uint32_t value = 0;
    EXPECT_EQ(key.ReadDword("x", value), platform::kKeyInvalidHandle);
    EXPECT_EQ(key.WriteDword("x", 1), platform::kKeyInvalidHandle);
    ASSERT_EQ(key.OpenOrCreate(KeyRoot::kLocalMachine, "SOFTWARE\\A"), platform::kKeyOk);
    key.Close();
    EXPECT_EQ(key.WriteDword("x", 1), platform::kKeyInvalidHandle);
}

TEST_F(RegKeyTest, AStoreThatCannotBeWrittenReportsIt) {
    m_box.Write("not-a-folder", "");
    platform::KeyStore store(m_box / "not-a-folder" / "registry.ini");
    CRegKeyStore key(store);
    EXPECT_NE(key.OpenOrCreate(KeyRoot::kLocalMachine, settings::kLanguageKeyPath),
              platform::kKeyOk);
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegKeyTest, HandleOpensOnlyExistingKeysStepByStep) {
    CRegKeyHandle handle(KeyRoot::kLocalMachine, m_store);
    // Open does not create: the store is still empty, and the read after the failed open leaves
    // value at 5.
    EXPECT_FALSE(handle.Open(settings::kFirewallListKeyPath));
    uint32_t value = 5;
    EXPECT_FALSE(handle.ReadDword("IP", value));
    EXPECT_EQ(value, 5u);

    ASSERT_EQ(m_store.CreateKey(KeyRoot::kLocalMachine, "SYSTEM\\A\\B"), platform::kKeyOk);
    ASSERT_EQ(m_store.CreateKey(KeyRoot::kLocalMachine, "SYSTEM\\A"), platform::kKeyOk);
    ASSERT_TRUE(handle.Open("SYSTEM\\A"));
    // The second Open is relative to the key already open, so "B" leads to SYSTEM\A\B and not to a
    // key directly under the root.
    ASSERT_TRUE(handle.Open("B"));
    EXPECT_EQ(handle.GetPath(), "SYSTEM\\A\\B");
    ASSERT_TRUE(handle.WriteDword("IP", 12));
    ASSERT_TRUE(handle.ReadDword("IP", value));
    EXPECT_EQ(value, 12u);
    handle.Close();
    EXPECT_FALSE(handle.ReadDword("IP", value));
}

TEST_F(RegKeyTest, RootsAreSeparate) {
    ASSERT_EQ(m_store.CreateKey(KeyRoot::kCurrentUser, "SOFTWARE\\X"), platform::kKeyOk);
    EXPECT_EQ(m_store.OpenKey(KeyRoot::kLocalMachine, "SOFTWARE\\X"), platform::kKeyNotFound);
    // Backslashes at either end are dropped and doubled ones become one, so different spellings of
    // a path share one section.
    EXPECT_EQ(platform::KeyStore::SectionName(KeyRoot::kLocalMachine, "\\SOFTWARE\\\\X\\"),
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\X");
}

// The store reads its file once, writes it only when a value changes, and still sees a
// change another process made.
TEST_F(RegKeyTest, TheFileIsReadOnceAndWrittenOnlyOnChange) {
    const auto file = m_box / "registry.ini";
    ASSERT_EQ(m_store.CreateKey(KeyRoot::kCurrentUser, "A"), platform::kKeyOk);
    ASSERT_EQ(m_store.WriteDword(KeyRoot::kCurrentUser, "A", "n", 1), platform::kKeyOk);
    // Taken after the first write, as the reference for the inode comparison below.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    // Same value: no rewrite (a rename would give the file a new inode).
    ASSERT_EQ(m_store.WriteDword(KeyRoot::kCurrentUser, "A", "n", 1), platform::kKeyOk);
    ASSERT_EQ(m_store.CreateKey(KeyRoot::kCurrentUser, "A"), platform::kKeyOk);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Unreadable from now on (a mode change leaves the file's time and size): the values
    // come from what was read.
    ::chmod(file.c_str(), 0);
    // The lambda returns 0 when all 100 reads give 1. A store that had to open the file again for
    // a read would fail here, as its mode is 0.
    EXPECT_EQ(
        testsupport::RunWithFileModesEnforced([&] {
            uint32_t value = 0;
            for (int i = 0; i < 100; ++i)
                if (m_store.ReadDword(KeyRoot::kCurrentUser, "A", "n", value) != platform::kKeyOk ||
                    value != 1)
                    return 1;
            return 0;
        }),
        0);
    ::chmod(file.c_str(), 0600);

    // Another process's write is seen at the next read.
    platform::KeyStore other(file);
    // The write goes through a separate KeyStore, so m_store, which has read a 1, can learn of the
    // 2 from the file alone.
    ASSERT_EQ(other.WriteDword(KeyRoot::kCurrentUser, "A", "n", 2), platform::kKeyOk);
    uint32_t value = 0;
    ASSERT_EQ(m_store.ReadDword(KeyRoot::kCurrentUser, "A", "n", value), platform::kKeyOk);
    EXPECT_EQ(value, 2u);
}

// An unreadable file must not be taken for an empty one: CreateKey would then write a new file
// with B alone, and the value n would be lost.
TEST_F(RegKeyTest, AnUnreadableStoreIsNeverOverwritten) {
    const auto file = m_box.Write("registry.ini", "[HKEY_CURRENT_USER\\A]\nn=dword:00000001\n");
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(
        testsupport::RunWithFileModesEnforced([&] {
            platform::KeyStore store(file);
            int lines = 0;
            // Counts the reports: three calls are refused, yet the problem is reported once.
            store.SetProblemReporter([&](const std::string&) { ++lines; });
            uint32_t value = 0;
            if (store.ReadDword(KeyRoot::kCurrentUser, "A", "n", value) !=
                platform::kKeyAccessDenied)
                return 1;
            if (store.CreateKey(KeyRoot::kCurrentUser, "B") != platform::kKeyAccessDenied) return 2;
            if (store.WriteDword(KeyRoot::kCurrentUser, "A", "n", 5) != platform::kKeyAccessDenied)
                return 3;
            // The codes 1 to 4 tell which step failed.
            return lines == 1 ? 0 : 4;
        }),
        0);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(m_box.Read("registry.ini"), "[HKEY_CURRENT_USER\\A]\nn=dword:00000001\n");
}

}  // namespace
