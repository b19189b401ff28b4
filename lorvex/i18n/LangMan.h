#pragma once
// The language manager: the language files built into the program, the choice of the
// current one, and the translation of dialogs and menus from it. It also carries the
// message language index of the message table. One manager serves the whole program, on the
// UI thread.
//
// Language files are INI texts: [settings] lcid and desc; one section per dialog (key = the
// control id, 0 for the caption) and per menu (key = the command id, or "|<position>" for a
// popup, nested as "|1|0"). A missing or empty key leaves the designed text; dialogs and
// menus are designed in Chinese.
//
// The start-up choice on this platform reads the user's locale instead of the system's
// language id: the first non-empty of LC_ALL, LC_MESSAGES and LANG. "zh_TW", "zh_HK" and
// "zh_MO" give 1028 (traditional Chinese, which has no file: English is shown), any other
// "zh" gives 2052, "tr" gives 1055, everything else (also "C" and "POSIX") 1033.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/IniDocument.h"
#include "lorvex/i18n/EmbeddedResources.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/i18n/TextTargets.h"

namespace i18n {

constexpr uint32_t kLcidEnglish = 1033;
constexpr uint32_t kLcidChinese = 2052;
constexpr uint32_t kLcidTraditionalChinese = 1028;
constexpr uint32_t kLcidTurkish = 1055;

inline constexpr const char* kLanguageResourceType = "LANG";

// Stored language index → LCID: 0 English, 1 Chinese, 2 traditional Chinese, 3 Turkish;
// any other value counts as English.
uint32_t LcidFromLanguageIndex(uint32_t index);
// LCID → language index: 2052 → 1, 1028 → 2, 1055 → 3, anything else → 0 (English).
int LanguageIndexFromLcid(uint32_t lcid);
// A POSIX locale name ("tr_TR.UTF-8", "zh_CN@x") → LCID, as described above.
uint32_t LcidFromLocale(std::string_view locale);
// The user's language from the environment.
uint32_t SystemDefaultLcid();

class CLangMan {
public:
    // Over the program's own language files and the process's message table.
    CLangMan();
    // Over other files (tests); `resources` and their data must outlive the manager.
    CLangMan(std::span<const EmbeddedResource> resources, CMessageTable& messages);
    CLangMan(const CLangMan&) = delete;
    CLangMan& operator=(const CLangMan&) = delete;

    // Reads every file of the type and selects the one of `lcid`. On the first load the
    // first file (English) is current when no file has that LCID; on later loads the
    // current file stays.
    void LoadLanguages(std::string_view resource_type, uint32_t lcid);
    // Makes the first file whose [settings] lcid equals `lcid` current. False when none
    // does; the current file then stays.
    bool SelectLanguage(uint32_t lcid);

    // Sets the caption and every control text of a dialog tree from section [dialog_id].
    // Missing keys are silent; the texts are taken as they stand.
    void TranslateDialog(ITextWindow& window, int dialog_id) const;
    // Sets every item text of a menu and its popups from section [menu_id], with the
    // "\n" rule of GetStringEx; each missing key is logged once.
    void TranslateMenu(ITextMenu& menu, int menu_id) const;

    // The text of a key in the current file with every backslash-n turned into a line
    // feed; "" when there is none, which is logged ("Fail to GetStringEx…", level 256).
    std::string GetStringEx(std::string_view section, std::string_view key) const;
    // The text as a dialog reads it: no conversion, nothing logged.
    std::optional<std::string> GetText(std::string_view section, std::string_view key) const;

    // The message table's language index (0 … 3; 4 and more are ignored).
    void SetLanguageIndex(int index) { m_messages->SetLanguageIndex(index); }
    int GetLanguageIndex() const { return m_messages->GetLanguageIndex(); }

    // 0 until a file has been selected by its LCID.
    uint32_t GetCurrentLcid() const { return m_currentLcid; }
    // Resource id of the current file; 0 before the first load.
    uint32_t GetCurrentFileId() const { return m_currentId; }
    // The [settings] desc of the current file.
    std::string GetCurrentDescription() const;
    size_t GetFileCount() const { return m_files.size(); }

private:
    struct LanguageFile {
        uint32_t id = 0;
        uint32_t lcid = 0;
        platform::IniDocument doc;
    };

    const LanguageFile* Current() const;
    void TranslateWindow(ITextWindow& window, const std::string& section) const;
    void TranslateMenuItems(ITextMenu& menu, const std::string& section,
                            const std::string& prefix) const;

    std::span<const EmbeddedResource> m_resources;
    CMessageTable* m_messages;
    std::vector<LanguageFile> m_files;
    uint32_t m_currentId = 0;
    uint32_t m_currentLcid = 0;
};

// Reads one embedded text in its charset, as UTF-8.
std::string ResourceText(const EmbeddedResource& resource);

// The program's language manager.
CLangMan& LanguageManager();

}  // namespace i18n
