#pragma once
// Every setting the program keeps between runs, and where it keeps it:
//
//   settings file "Varnisk.ini", section "Varnisk": device-list column visibility
//     "DEV_LIST_IDX_VISIBLE_0" … "_29" (0), "m_nRefreshInterval" (0, read as 10 unless it
//     is 5 … 10), "m_bAutoRefresh" (0);
//   application profile "Lorvex.ini": [setting] "usr" ("admin"), "pwd_default" (the
//     password used while none is saved, "vqmtk"; only read), [Settings] "CLorvexDlg" (the
//     44-byte window placement; any other length is ignored);
//   key store: "IP" under the firewall key (0); the language value (LanguageChoice.h);
//   desktop secret store: the device login password "pwd".
//
// The password never goes to a file. Without a secret store it is not kept at all (said
// once in the debug log); a clear-text "pwd" left in the profile by an older version is read
// once and removed at the next save.
// No toolkit here: the main window's controller loads the values at start-up and saves
// them at close, on the UI thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/platform/KeyStore.h"
#include "common/platform/SecretStore.h"
#include "lorvex/settings/IniConfig.h"
#include "lorvex/settings/WindowPlacement.h"

namespace settings {

constexpr int kColumnCount = 30;
constexpr int kDefaultRefreshIntervalS = 10;
constexpr int kMinRefreshIntervalS = 5;
constexpr int kMaxRefreshIntervalS = 10;

inline constexpr const char* kListSection = "Varnisk";
inline constexpr const char* kLoginSection = "setting";
inline constexpr const char* kPlacementSection = "Settings";
inline constexpr const char* kPlacementKey = "CLorvexDlg";
inline constexpr const char* kDefaultUser = "admin";
inline constexpr const char* kDefaultPassword = "vqmtk";
inline constexpr const char* kPasswordSecretName = "pwd";

struct SettingsLocations {
    std::filesystem::path settings_file;   // Varnisk.ini
    std::filesystem::path profile_file;    // Lorvex.ini
    std::filesystem::path key_store_file;  // registry.ini

    // Varnisk.ini next to the executable when that folder is writable, else in
    // $XDG_CONFIG_HOME/lorvex/, like the profile and the key store.
    static SettingsLocations Default();
};

// The settings file's folder: the executable's when writable, else the user's config folder.
std::filesystem::path ChooseSettingsFile(const std::filesystem::path& exe_dir,
                                         bool exe_dir_writable,
                                         const std::filesystem::path& config_dir);

// Interval rule: anything outside 5 … 10 (read as unsigned, so negatives too) becomes 10.
int NormalizeRefreshInterval(int stored);

struct LorvexSettings {
    std::array<int, kColumnCount> m_bColVisible{};
    // Whether the file had any "DEV_LIST_IDX_VISIBLE_*" key: without one (a first start) the
    // window shows its default columns instead of m_bColVisible.
    bool m_bColumnsStored = false;
    int m_nRefreshInterval = kDefaultRefreshIntervalS;
    int m_bAutoRefresh = 0;
    std::string m_strUser = kDefaultUser;
    std::string m_strPassword = kDefaultPassword;
    std::optional<WindowPlacement> m_placement;  // nullopt: leave the window where it is
    uint32_t m_nIpCounter = 0;
};

class CSettingsStore {
public:
    // `secrets` may be null: the password is then never kept.
    CSettingsStore(SettingsLocations locations, platform::SecretStore* secrets);

    LorvexSettings Load();

    void LoadListSettings(LorvexSettings& s) const;
    void LoadLogin(LorvexSettings& s);
    void LoadWindowPlacement(LorvexSettings& s) const;
    void LoadIpCounter(LorvexSettings& s);

    // When the style dialog is confirmed.
    bool SaveColumnVisibility(const std::array<int, kColumnCount>& visible);
    // When the auto-refresh box is used.
    bool SaveAutoRefresh(int auto_refresh, int interval_s);
    // When the main window closes: columns, auto-refresh and interval in one rewrite.
    bool SaveListSettings(const LorvexSettings& s);
    // When the main window is destroyed.
    bool SaveLogin(const std::string& user, const std::string& password);
    bool SaveWindowPlacement(const WindowPlacement& placement);
    bool SaveIpCounter(uint32_t counter);
    // All of the above.
    bool Save(const LorvexSettings& s);

    const SettingsLocations& Locations() const { return m_locations; }
    platform::KeyStore& Keys() { return m_keys; }

private:
    bool SecretStoreAnswers();

    SettingsLocations m_locations;
    IniConfig m_settingsFile;
    IniConfig m_profile;
    platform::KeyStore m_keys;
    platform::SecretStore* m_secrets;
    bool m_bNoSecretStoreLogged = false;
};

}  // namespace settings
