#pragma once
// The interface language kept in the key store ("Lorvex Language" under
// "SOFTWARE\Dravel_Lorvex", local machine): the choice at start-up, the index the main
// window starts with, and the switch from the Language menu.

#include <cstdint>

#include "common/platform/KeyStore.h"
#include "lorvex/i18n/LangMan.h"

namespace settings {

// Start-up, before the main window exists: the stored index mapped to its LCID (0 → 1033,
// 1 → 2052, 2 → 1028, 3 → 1055, anything else → 1033); without a stored value the user's
// language (`system_lcid`), whose index is then stored. Loads the language files with the
// result, which it returns.
uint32_t ChooseStartupLanguage(i18n::CLangMan& lang, platform::KeyStore& keys,
                               uint32_t system_lcid);

// The index the main window starts with: the stored one (0 … 3; any other value is English,
// 0), 0 when the key holds none, and the user's language when the key cannot be opened.
int ReadLanguageIndexAtWindowStart(platform::KeyStore& keys, uint32_t system_lcid);

// The language switch: stores the index (a store that cannot be written does not stop the
// switch), loads the files for it and sets the message language index. The caller then
// translates its open windows.
void SwitchLanguage(i18n::CLangMan& lang, platform::KeyStore& keys, int index);

}  // namespace settings
