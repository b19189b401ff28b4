/*
 * Keeps the user's language index in a local-machine registry key and loads the matching
 * resources. ChooseStartupLanguage seeds the value from the system language when it can't be read,
 * so a later ReadLanguageIndexAtWindowStart normally finds one; SwitchLanguage overwrites it.
 */
#include "lorvex/settings/LanguageChoice.h"

#include "lorvex/settings/RegKeyStore.h"
#include "lorvex/settings/RegistryKeys.h"

namespace settings {

namespace {

// The comparison is unsigned, so a huge stored value such as 0xFFFFFFFF falls back to English
// instead of turning into a negative index.
int NormalizeIndex(uint32_t stored) {
    return stored <= static_cast<uint32_t>(i18n::kLangTurkish) ? static_cast<int>(stored)
                                                               : i18n::kLangEnglish;
}

}  // namespace

uint32_t ChooseStartupLanguage(i18n::CLangMan& lang, platform::KeyStore& keys,
                               uint32_t system_lcid) {
    CRegKeyStore key(keys);
    const bool opened =
        key.OpenOrCreate(platform::KeyRoot::kLocalMachine, kLanguageKeyPath) == platform::kKeyOk;
    uint32_t stored = 0;
    uint32_t lcid = i18n::kLcidChinese;
    if (opened && key.ReadDword(kLanguageValueName, stored) == platform::kKeyOk) {
        lcid = i18n::LcidFromLanguageIndex(stored);
    } else {
        const int index = i18n::LanguageIndexFromLcid(system_lcid);
        lcid = i18n::LcidFromLanguageIndex(static_cast<uint32_t>(index));
        // Saving the derived index makes later starts independent of the system language. A failed
        // write doesn't stop the load below.
        if (opened) key.WriteDword(kLanguageValueName, static_cast<uint32_t>(index));
    }
    lang.LoadLanguages(i18n::kLanguageResourceType, lcid);
    return lcid;
}

int ReadLanguageIndexAtWindowStart(platform::KeyStore& keys, uint32_t system_lcid) {
    CRegKeyStore key(keys);
    if (key.OpenOrCreate(platform::KeyRoot::kLocalMachine, kLanguageKeyPath) != platform::kKeyOk)
        return i18n::LanguageIndexFromLcid(system_lcid);
    uint32_t stored = 0;
    // Unlike a failed open, a failed read gives English and writes nothing.
    if (key.ReadDword(kLanguageValueName, stored) != platform::kKeyOk) return i18n::kLangEnglish;
    return NormalizeIndex(stored);
}

void SwitchLanguage(i18n::CLangMan& lang, platform::KeyStore& keys, int index) {
    CRegKeyStore key(keys);
    // If the key can't be opened, only the saving is skipped; the language still changes for this
    // run.
    if (key.OpenOrCreate(platform::KeyRoot::kLocalMachine, kLanguageKeyPath) == platform::kKeyOk)
        key.WriteDword(kLanguageValueName, static_cast<uint32_t>(index));
    lang.LoadLanguages(i18n::kLanguageResourceType,
                       i18n::LcidFromLanguageIndex(static_cast<uint32_t>(index)));
    lang.SetLanguageIndex(index);
}

}  // namespace settings
