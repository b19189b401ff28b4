/*
 * Tests CSettingsStore, which gathers the program's settings from three files and an optional
 * secret store and writes them back in parts or as a whole. List settings go to the settings file,
 * the user name and window placement to the profile file, the IP counter to the registry file and
 * the password to the secret store. Many tests save through one store and load through a new one
 * on the same paths, so the result must have come from what was written and not from memory.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "lorvex/settings/IniConfig.h"
#include "lorvex/settings/SettingsStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace {

using settings::CSettingsStore;
using settings::LorvexSettings;
using settings::WindowPlacement;

// A secret store in memory, or none answering.
class FakeSecrets : public platform::SecretStore {
public:
    // With available false, Lookup and Save fail as well, like a store that does not answer.
    explicit FakeSecrets(bool available) : m_available(available) {}
    bool Available() override { return m_available; }
    std::optional<std::string> Lookup(std::string_view name) override {
        if (!m_available) return std::nullopt;
        const auto it = m_items.find(std::string(name));
        return it == m_items.end() ? std::nullopt : std::optional(it->second);
    }
    // The label is ignored. Saving a name again replaces its secret.
    bool Save(std::string_view name, std::string_view, std::string_view secret) override {
        if (!m_available) return false;
        m_items[std::string(name)] = secret;
        return true;
    }
    const std::map<std::string, std::string>& Items() const { return m_items; }

private:
    bool m_available;
    std::map<std::string, std::string> m_items;
};

class SettingsStoreTest : public ::testing::Test {
protected:
    settings::SettingsLocations Where() const {
        return {m_box / "exe" / "Varnisk.ini", m_box / "config" / "Lorvex.ini",
                m_box / "config" / "registry.ini"};
    }
    void SetUp() override {
        std::filesystem::create_directories(m_box / "exe");
        std::filesystem::create_directories(m_box / "config");
    }
    // Every byte the store wrote, in every file.
    std::string AllFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_box.Path()))
            if (entry.is_regular_file()) all += testsupport::ReadFile(entry.path()) + "\n";
        return all;
    }

    testsupport::Sandbox m_box;
};

TEST_F(SettingsStoreTest, FirstStartWithoutAnyFileGivesTheDefaults) {
    CSettingsStore store(Where(), nullptr);
    const LorvexSettings s = store.Load();
    EXPECT_EQ(s.m_bColVisible, (std::array<int, settings::kColumnCount>{}));
    EXPECT_EQ(s.m_nRefreshInterval, 10);
    EXPECT_EQ(s.m_bAutoRefresh, 0);
    EXPECT_EQ(s.m_strUser, "admin");
    EXPECT_EQ(s.m_strPassword, "vqmtk");
    EXPECT_FALSE(s.m_placement);
    EXPECT_EQ(s.m_nIpCounter, 0u);
}

// A value out of range is not moved to the nearest limit: 4 gives 10, not 5. Text that is no
// number and an empty value end at 10 too.
TEST_F(SettingsStoreTest, RefreshIntervalOutsideFiveToTenReadsAsTen) {
    struct Case {
        const char* stored;
        int expected;
    };
    const std::array cases = {Case{"4", 10},  Case{"5", 5},   Case{"7", 7},  Case{"10", 10},
                              Case{"11", 10}, Case{"-1", 10}, Case{"0", 10}, Case{"abc", 10},
                              Case{"", 10},   Case{"3", 10}};
    for (const auto& c : cases) {
        m_box.Write("exe/Varnisk.ini",
                    std::string("[Varnisk]\r\nm_nRefreshInterval=") + c.stored + "\r\n");
        CSettingsStore store(Where(), nullptr);
        EXPECT_EQ(store.Load().m_nRefreshInterval, c.expected) << "stored \"" << c.stored << "\"";
    }
}

TEST_F(SettingsStoreTest, ListSettingsRoundTripUnderTheirNames) {
    CSettingsStore store(Where(), nullptr);
    LorvexSettings s;
    s.m_bColVisible[0] = 1;
    s.m_bColVisible[29] = 1;
    s.m_bAutoRefresh = 1;
    s.m_nRefreshInterval = 7;
    ASSERT_TRUE(store.SaveListSettings(s));

    // Reads the file without CSettingsStore, to check the key names. The default of -1 tells a
    // missing key from a stored 0, so column 1 must have been written although it is off.
    const settings::IniConfig file(Where().settings_file);
    EXPECT_EQ(file.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_0", -1), 1);
    EXPECT_EQ(file.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_1", -1), 0);
    EXPECT_EQ(file.GetInt("Varnisk", "DEV_LIST_IDX_VISIBLE_29", -1), 1);
    EXPECT_EQ(file.GetInt("Varnisk", "m_bAutoRefresh", -1), 1);
    EXPECT_EQ(file.GetInt("Varnisk", "m_nRefreshInterval", -1), 7);

    const LorvexSettings back = CSettingsStore(Where(), nullptr).Load();
    EXPECT_EQ(back.m_bColVisible, s.m_bColVisible);
    EXPECT_EQ(back.m_bAutoRefresh, 1);
    EXPECT_EQ(back.m_nRefreshInterval, 7);
}

TEST_F(SettingsStoreTest, TellsWhetherAnyColumnKeyWasStored) {
    // Presence counts, not the value: 0 and even an empty value count as stored, while the same
    // kind of key in another section does not.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"[Varnisk]\r\nm_bAutoRefresh=1\r\n", false},
        {"[Other]\r\nDEV_LIST_IDX_VISIBLE_3=1\r\n", false},
        {"[Varnisk]\r\nDEV_LIST_IDX_VISIBLE_29=0\r\n", true},
        {"[Varnisk]\r\nDEV_LIST_IDX_VISIBLE_0=\r\n", true},
    };
    for (const auto& [text, stored] : cases) {
        m_box.Write("exe/Varnisk.ini", text);
        EXPECT_EQ(CSettingsStore(Where(), nullptr).Load().m_bColumnsStored, stored) << text;
    }
}

TEST_F(SettingsStoreTest, PartialSavesTouchOnlyTheirKeys) {
    CSettingsStore store(Where(), nullptr);
    ASSERT_TRUE(store.SaveAutoRefresh(1, 8));
    // The whole file is compared: no column keys may appear, since they would make
    // m_bColumnsStored true at the next load.
    EXPECT_EQ(m_box.Read("exe/Varnisk.ini"), "[Varnisk]\nm_bAutoRefresh=1\nm_nRefreshInterval=8\n");
    std::array<int, settings::kColumnCount> visible{};
    visible[24] = 1;
    ASSERT_TRUE(store.SaveColumnVisibility(visible));
    const LorvexSettings s = store.Load();
    EXPECT_EQ(s.m_bColVisible[24], 1);
    EXPECT_EQ(s.m_bAutoRefresh, 1);
    EXPECT_EQ(s.m_nRefreshInterval, 8);
}

TEST_F(SettingsStoreTest, OnlyAFortyFourByteBlockIsAPlacement) {
    WindowPlacement placement;
    placement.show_cmd = WindowPlacement::kShowMaximized;
    placement.left = -8;
    placement.top = 20;
    placement.right = 1600;
    placement.bottom = 900;
    const auto bytes = placement.ToBytes();
    // Nothing, one byte short, one too long and twice the size. The block is cut or padded with
    // zeros behind the valid bytes, so its length is what must make it fail.
    for (const size_t length : {size_t{0}, size_t{43}, size_t{45}, size_t{88}}) {
        std::vector<uint8_t> block(bytes.begin(), bytes.end());
        block.resize(length, 0);
        settings::IniConfig(Where().profile_file).WriteBinary("Settings", "CLorvexDlg", block);
        EXPECT_FALSE(CSettingsStore(Where(), nullptr).Load().m_placement) << length << " bytes";
    }
    CSettingsStore store(Where(), nullptr);
    ASSERT_TRUE(store.SaveWindowPlacement(placement));
    const auto back = CSettingsStore(Where(), nullptr).Load().m_placement;
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, placement);
    EXPECT_EQ(bytes[0], 44) << "the length field";
}

TEST_F(SettingsStoreTest, IpCounterLivesInTheFirewallKey) {
    CSettingsStore store(Where(), nullptr);
    ASSERT_TRUE(store.SaveIpCounter(215));
    // 215 is 13 * 16 + 7, hex d7. The search text joins the end of the section name to the value
    // line, so the counter must come first in that key.
    EXPECT_NE(
        m_box.Read("config/registry.ini").find("AuthorizedApplications\\list]\nIP=dword:000000d7"),
        std::string::npos);
    EXPECT_EQ(CSettingsStore(Where(), nullptr).Load().m_nIpCounter, 215u);
}

TEST_F(SettingsStoreTest, LoginRoundTripsThroughTheSecretStore) {
    FakeSecrets secrets(true);
    CSettingsStore store(Where(), &secrets);
    ASSERT_TRUE(store.SaveLogin("installer", "S3cr3t-pw"));
    EXPECT_EQ(secrets.Items().at("pwd"), "S3cr3t-pw");
    // The new store gets the same secrets object, so the user name comes from the file and the
    // password from there.
    const LorvexSettings s = CSettingsStore(Where(), &secrets).Load();
    EXPECT_EQ(s.m_strUser, "installer");
    EXPECT_EQ(s.m_strPassword, "S3cr3t-pw");
}

TEST_F(SettingsStoreTest, ThePasswordNeverReachesAFile) {
    struct Case {
        const char* name;
        bool has_store;
        bool available;
    };
    const std::array cases = {Case{"secret store answers", true, true},
                              Case{"secret store silent", true, false},
                              Case{"no secret store", false, false}};
    for (const auto& c : cases) {
        testsupport::Sandbox box;
        const settings::SettingsLocations where{box / "Varnisk.ini", box / "Lorvex.ini",
                                                box / "registry.ini"};
        FakeSecrets secrets(c.available);
        // A store that is there but silent and no store at all are separate cases, and neither may
        // fall back to writing the password to a file.
        CSettingsStore store(where, c.has_store ? &secrets : nullptr);
        LorvexSettings s = store.Load();
        s.m_strPassword = "S3cr3t-pw";
        s.m_placement = WindowPlacement{};
        store.Save(s);
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(box.Path()))
            all += testsupport::ReadFile(entry.path());
        // Without this check the next one could pass on empty files, as the result of Save is not
        // looked at.
        EXPECT_NE(all.find("usr=admin"), std::string::npos) << c.name << ": the files were written";
        EXPECT_EQ(all.find("S3cr3t-pw"), std::string::npos) << c.name;
    }
}

TEST_F(SettingsStoreTest, WithoutASecretStoreThePasswordIsNotKeptAndThatIsLoggedOnce) {
    // Created before the first Load so that it sees the message whichever call logs it. Two loads
    // and two saves together may give one line.
    testsupport::LogCapture log;
    FakeSecrets secrets(false);
    CSettingsStore store(Where(), &secrets);
    EXPECT_EQ(store.Load().m_strPassword, "vqmtk");
    store.SaveLogin("admin", "S3cr3t-pw");
    store.SaveLogin("admin", "S3cr3t-pw");
    // The saved password was not kept, so Load falls back to the built-in one.
    EXPECT_EQ(store.Load().m_strPassword, "vqmtk");
    EXPECT_EQ(log.Count("No secret store answers"), 1);
}

TEST_F(SettingsStoreTest, TheBuiltInPasswordIsASetting) {
    m_box.Write("config/Lorvex.ini", "[setting]\npwd_default=factory1\n");
    // pwd_default takes the place of the password that a load without any file gives.
    EXPECT_EQ(CSettingsStore(Where(), nullptr).Load().m_strPassword, "factory1");
    FakeSecrets secrets(true);
    EXPECT_EQ(CSettingsStore(Where(), &secrets).Load().m_strPassword, "factory1")
        << "used while the secret store holds none";
}

TEST_F(SettingsStoreTest, AClearTextPasswordFromAnOlderFileIsReadOnceAndRemoved) {
    m_box.Write("config/Lorvex.ini", "[setting]\r\nusr=admin\r\npwd=OldClear\r\n");
    FakeSecrets secrets(true);
    CSettingsStore store(Where(), &secrets);
    LorvexSettings s = store.Load();
    EXPECT_EQ(s.m_strPassword, "OldClear");
    // After this save the password is in the secret store and the pwd line is gone from the file,
    // while the usr line and the CR LF endings stay.
    ASSERT_TRUE(store.SaveLogin(s.m_strUser, s.m_strPassword));
    EXPECT_EQ(m_box.Read("config/Lorvex.ini"), "[setting]\r\nusr=admin\r\n");
    EXPECT_EQ(secrets.Items().at("pwd"), "OldClear");
}

// A stored user name with a lone CR reads, but no line can hold it: saving refuses the name
// (the stored one stays, said once in the log) and still removes the clear-text password,
// with and without a secret store.
TEST_F(SettingsStoreTest, AUserNameThatCannotBeWrittenIsRefusedAndThePasswordStillRemoved) {
    // Each pass writes the file anew, since the end of a pass leaves another name in it and no pwd
    // line.
    for (const bool with_secrets : {true, false}) {
        m_box.Write("config/Lorvex.ini", "[setting]\nusr=ad\rmin\npwd=OldClear\n");
        FakeSecrets secrets(with_secrets);
        CSettingsStore store(Where(), &secrets);
        LorvexSettings s = store.Load();
        EXPECT_EQ(s.m_strUser, "ad\rmin");
        // Starts after Load, so the one line counted comes from SaveLogin.
        testsupport::LogCapture log;
        // False speaks of the name; the password is dealt with all the same, as the checks below
        // show.
        EXPECT_FALSE(store.SaveLogin(s.m_strUser, s.m_strPassword)) << "the name was not saved";
        EXPECT_EQ(m_box.Read("config/Lorvex.ini"), "[setting]\nusr=ad\rmin\n") << with_secrets;
        EXPECT_EQ(log.Count("user name cannot be stored"), 1);
        if (with_secrets) {
            EXPECT_EQ(secrets.Items().at("pwd"), "OldClear");
        }
        // A name typed later goes in as usual.
        EXPECT_TRUE(store.SaveLogin("admin", "x"));
        // In the second pass no secret store answers, and SaveLogin still gave true for this name
        // although "x" is not kept.
        EXPECT_EQ(m_box.Read("config/Lorvex.ini"), "[setting]\nusr=admin\n");
    }
}

TEST_F(SettingsStoreTest, AnUnwritableFolderKeepsTheDefaultsAndBreaksNothing) {
    m_box.Write("file", "");
    // All three paths run through a plain file, so none of them can be created.
    const settings::SettingsLocations where{m_box / "file" / "Varnisk.ini",
                                            m_box / "file" / "Lorvex.ini",
                                            m_box / "file" / "registry.ini"};
    CSettingsStore store(where, nullptr);
    LorvexSettings s = store.Load();
    // Differs from the default 0, so a Load that returned the values of the failed save would be
    // noticed.
    s.m_bAutoRefresh = 1;
    EXPECT_FALSE(store.Save(s));
    EXPECT_EQ(store.Load().m_bAutoRefresh, 0);
}

// The caller says whether the folder is writable and the answer is just a path, so these folders
// need not exist and the test needs no sandbox.
TEST(SettingsLocationsTest, SettingsFileSitsByTheExecutableWhenThatFolderIsWritable) {
    EXPECT_EQ(settings::ChooseSettingsFile("/opt/lorvex", true, "/home/u/.config/lorvex"),
              std::filesystem::path("/opt/lorvex/Varnisk.ini"));
    EXPECT_EQ(settings::ChooseSettingsFile("/usr/bin", false, "/home/u/.config/lorvex"),
              std::filesystem::path("/home/u/.config/lorvex/Varnisk.ini"));
}

}  // namespace
