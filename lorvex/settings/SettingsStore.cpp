/*
 * Moves the program's settings between a LorvexSettings value and four places: two INI files, the
 * key store and the desktop secret store. Load fills the value group by group, and what is not
 * stored gets a default. The save methods write their groups independently, so Save can carry on
 * after one of them fails and still report the failure. The login is split: the user name goes to
 * the profile, the password only to the secret store.
 */
#include "lorvex/settings/SettingsStore.h"

#include <cstdio>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Paths.h"
#include "lorvex/settings/RegKeyHandle.h"
#include "lorvex/settings/RegKeyStore.h"
#include "lorvex/settings/RegistryKeys.h"

namespace settings {

namespace {

constexpr const char* kSettingsFileName = "Varnisk.ini";
constexpr const char* kProfileFileName = "Lorvex.ini";
constexpr const char* kUserKey = "usr";
constexpr const char* kLegacyPasswordKey = "pwd";
constexpr const char* kDefaultPasswordKey = "pwd_default";
constexpr const char* kRefreshIntervalKey = "m_nRefreshInterval";
constexpr const char* kAutoRefreshKey = "m_bAutoRefresh";
constexpr const char* kPasswordLabel = "Lorvex device login password";

std::string ColumnKey(int column) {
    // The fixed part of the key is 21 characters, so 32 bytes leave room for ten more and the NUL;
    // column 29 needs two.
    char key[32];
    std::snprintf(key, sizeof key, "DEV_LIST_IDX_VISIBLE_%d", column);
    return key;
}

void SetColumns(platform::IniDocument& doc, const std::array<int, kColumnCount>& visible) {
    for (int k = 0; k < kColumnCount; ++k)
        doc.Set(kListSection, ColumnKey(k), std::to_string(visible[static_cast<size_t>(k)]));
}

void SetAutoRefresh(platform::IniDocument& doc, int auto_refresh, int interval_s) {
    doc.Set(kListSection, kAutoRefreshKey, std::to_string(auto_refresh));
    doc.Set(kListSection, kRefreshIntervalKey, std::to_string(interval_s));
}

}  // namespace

std::filesystem::path ChooseSettingsFile(const std::filesystem::path& exe_dir,
                                         bool exe_dir_writable,
                                         const std::filesystem::path& config_dir) {
    return (exe_dir_writable ? exe_dir : config_dir) / kSettingsFileName;
}

SettingsLocations SettingsLocations::Default() {
    const auto exe_dir = platform::ExecutableDir();
    const auto config_dir = platform::UserConfigDir();
    SettingsLocations where;
    where.settings_file = ChooseSettingsFile(exe_dir, platform::IsDirWritable(exe_dir), config_dir);
    where.profile_file = config_dir / kProfileFileName;
    where.key_store_file = platform::KeyStore::DefaultFile();
    return where;
}

int NormalizeRefreshInterval(int stored) {
    // As unsigned, -1 becomes 4294967295 and fails the upper test. A missing key arrives here as 0
    // and so also ends as 10, while 7 is returned unchanged.
    const auto value = static_cast<unsigned>(stored);
    if (value < static_cast<unsigned>(kMinRefreshIntervalS) ||
        value > static_cast<unsigned>(kMaxRefreshIntervalS))
        return kDefaultRefreshIntervalS;
    return stored;
}

// The files and the key store are built from m_locations, not from the moved-from parameter, so
// m_locations has to stay declared before them. `secrets` is not owned and has to outlive this
// object.
CSettingsStore::CSettingsStore(SettingsLocations locations, platform::SecretStore* secrets)
    : m_locations(std::move(locations)),
      m_settingsFile(m_locations.settings_file),
      m_profile(m_locations.profile_file),
      m_keys(m_locations.key_store_file),
      m_secrets(secrets) {}

LorvexSettings CSettingsStore::Load() {
    LorvexSettings s;
    LoadListSettings(s);
    LoadLogin(s);
    LoadWindowPlacement(s);
    LoadIpCounter(s);
    return s;
}

void CSettingsStore::LoadListSettings(LorvexSettings& s) const {
    const auto doc = m_settingsFile.Read();
    s.m_bColumnsStored = false;
    for (int k = 0; k < kColumnCount; ++k) {
        const auto value = doc.Get(kListSection, ColumnKey(k));
        // A single stored column key is enough to set the flag; columns whose keys are missing
        // beside it then take 0.
        s.m_bColumnsStored = s.m_bColumnsStored || value.has_value();
        s.m_bColVisible[static_cast<size_t>(k)] = ProfileInt(value, 0);
    }
    s.m_nRefreshInterval =
        NormalizeRefreshInterval(ProfileInt(doc.Get(kListSection, kRefreshIntervalKey), 0));
    s.m_bAutoRefresh = ProfileInt(doc.Get(kListSection, kAutoRefreshKey), 0);
}

// A true result also tells the callers that m_secrets is not null. The store is asked anew on each
// login load or save, so one that becomes available later is used; only the log line is limited to
// once per object.
bool CSettingsStore::SecretStoreAnswers() {
    if (m_secrets != nullptr && m_secrets->Available()) return true;
    if (!m_bNoSecretStoreLogged) {
        m_bNoSecretStoreLogged = true;
        LORVEX_LOG(kLogInfo,
                   "No secret store answers: the device login password is not kept between runs");
    }
    return false;
}

void CSettingsStore::LoadLogin(LorvexSettings& s) {
    const auto doc = m_profile.Read();
    s.m_strUser = doc.Get(kLoginSection, kUserKey).value_or(kDefaultUser);
    // The password is looked for in the secret store, then as clear text in the profile, then as
    // the profile's default, and last comes the built-in one. A store that answers but holds no
    // entry falls through to the profile too.
    if (SecretStoreAnswers()) {
        if (auto secret = m_secrets->Lookup(kPasswordSecretName)) {
            s.m_strPassword = std::move(*secret);
            return;
        }
    }
    if (auto legacy = doc.Get(kLoginSection, kLegacyPasswordKey)) {
        s.m_strPassword = std::move(*legacy);
        return;
    }
    s.m_strPassword = doc.Get(kLoginSection, kDefaultPasswordKey).value_or(kDefaultPassword);
}

void CSettingsStore::LoadWindowPlacement(LorvexSettings& s) const {
    const auto block = m_profile.GetBinary(kPlacementSection, kPlacementKey);
    // A missing block and one that FromBytes rejects both end as nullopt.
    s.m_placement = block ? WindowPlacement::FromBytes(*block) : std::nullopt;
}

void CSettingsStore::LoadIpCounter(LorvexSettings& s) {
    CRegKeyHandle key(platform::KeyRoot::kLocalMachine, m_keys);
    uint32_t counter = 0;
    // The handle opens existing keys only, so loading does not create the firewall key; a missing
    // key or value counts as 0.
    s.m_nIpCounter =
        key.Open(kFirewallListKeyPath) && key.ReadDword(kIpCounterValueName, counter) ? counter : 0;
}

bool CSettingsStore::SaveColumnVisibility(const std::array<int, kColumnCount>& visible) {
    return m_settingsFile.Update([&](platform::IniDocument& doc) {
        SetColumns(doc, visible);
        return true;
    });
}

bool CSettingsStore::SaveAutoRefresh(int auto_refresh, int interval_s) {
    return m_settingsFile.Update([&](platform::IniDocument& doc) {
        SetAutoRefresh(doc, auto_refresh, interval_s);
        return true;
    });
}

bool CSettingsStore::SaveListSettings(const LorvexSettings& s) {
    return m_settingsFile.Update([&](platform::IniDocument& doc) {
        SetColumns(doc, s.m_bColVisible);
        SetAutoRefresh(doc, s.m_bAutoRefresh, s.m_nRefreshInterval);
        return true;
    });
}

bool CSettingsStore::SaveLogin(const std::string& user, const std::string& password) {
    // A name no line can hold (a line break, a NUL) is refused on its own: the clear-text
    // password an older version left goes all the same.
    const bool user_storable = platform::IniDocument::IsValidValue(user);
    if (!user_storable)
        LORVEX_LOG(kLogError,
                   "The user name cannot be stored (it holds a line break or a NUL); the stored "
                   "one stays");
    const bool profile_ok = m_profile.Update([&](platform::IniDocument& doc) {
        // The removal comes first and does not depend on the name or on whether the secret store
        // later takes the new password.
        const bool removed = doc.RemoveKey(kLoginSection, kLegacyPasswordKey);
        if (!user_storable) return removed;
        return doc.Set(kLoginSection, kUserKey, user);
    });
    // An unusable name makes the save count as failed even when the removal and the password both
    // succeed.
    const bool login_ok = user_storable && profile_ok;
    // Without a secret store the result covers the user name alone; the password that is not kept
    // does not count as a failure.
    if (!SecretStoreAnswers()) return login_ok;
    const bool secret_ok = m_secrets->Save(kPasswordSecretName, kPasswordLabel, password);
    if (!secret_ok)
        LORVEX_LOG(kLogError, "The secret store did not keep the device login password");
    return login_ok && secret_ok;
}

bool CSettingsStore::SaveWindowPlacement(const WindowPlacement& placement) {
    const auto bytes = placement.ToBytes();
    return m_profile.WriteBinary(kPlacementSection, kPlacementKey, bytes);
}

bool CSettingsStore::SaveIpCounter(uint32_t counter) {
    CRegKeyHandle key(platform::KeyRoot::kLocalMachine, m_keys);
    if (!key.Open(kFirewallListKeyPath)) {
        // Nothing else makes the firewall key here; without it the counter would never stay.
        CRegKeyStore creator(m_keys);
        if (creator.OpenOrCreate(platform::KeyRoot::kLocalMachine, kFirewallListKeyPath) !=
            platform::kKeyOk)
            return false;
        // OpenOrCreate worked on a separate object, so `key` is still closed and has to be opened
        // again before it can write.
        if (!key.Open(kFirewallListKeyPath)) return false;
    }
    return key.WriteDword(kIpCounterValueName, counter);
}

bool CSettingsStore::Save(const LorvexSettings& s) {
    bool ok = SaveListSettings(s);
    // The call stands to the left of `&& ok` so that it runs even after an earlier group failed;
    // with the operands swapped, the first failure would skip the remaining saves.
    ok = SaveLogin(s.m_strUser, s.m_strPassword) && ok;
    if (s.m_placement) ok = SaveWindowPlacement(*s.m_placement) && ok;
    ok = SaveIpCounter(s.m_nIpCounter) && ok;
    return ok;
}

}  // namespace settings
