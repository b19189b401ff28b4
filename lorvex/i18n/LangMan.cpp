/*
 * Keeps the built-in language files parsed in memory, remembers the current one by resource id,
 * and writes its texts into windows and menus. LoadLanguages decodes and parses the files of one
 * type, then lets SelectLanguage choose by LCID; later text lookups find the file through Current.
 * Dialog texts come straight from GetText, while menu texts pass through GetStringEx, which logs
 * missing keys and converts backslash-n. Until files are loaded there is no current one, and
 * translating changes no text.
 */
#include "lorvex/i18n/LangMan.h"

#include <cstdlib>

#include "common/debuglog/DebugLog.h"
#include "common/platform/TextEncoding.h"

namespace i18n {

namespace {

constexpr std::string_view kSettingsSection = "settings";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// One pass over the text, so the four characters A, backslash, n, B become three. Checking i + 1
// first keeps a backslash at the very end as it is, and pairs such as backslash-t pass unchanged.
std::string ReplaceBackslashN(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// The inverse of LanguageIndexFromLcid for 0 to 3, for example 3 to 1055 and back to 3. A new
// language has to be added to both switches.
uint32_t LcidFromLanguageIndex(uint32_t index) {
    switch (index) {
        case 1:
            return kLcidChinese;
        case 2:
            return kLcidTraditionalChinese;
        case 3:
            return kLcidTurkish;
        default:
            return kLcidEnglish;
    }
}

int LanguageIndexFromLcid(uint32_t lcid) {
    switch (lcid) {
        case kLcidChinese:
            return kLangChinese;
        case kLcidTraditionalChinese:
            return kLangTraditionalChinese;
        case kLcidTurkish:
            return kLangTurkish;
        default:
            return kLangEnglish;
    }
}

uint32_t LcidFromLocale(std::string_view locale) {
    // Language and territory only: "zh_TW.UTF-8@x" → "zh_TW".
    const size_t end = locale.find_first_of(".@");
    // Without a "." or "@", end is npos and substr takes the whole name.
    const std::string_view name = locale.substr(0, end);
    const std::string_view language = name.substr(0, name.find_first_of("_-"));
    if (platform::EqualsNoCase(language, "zh")) {
        // The size test protects the + 1: for plain "zh", substr(3) would start past the end and
        // throw std::out_of_range.
        const std::string_view territory =
            language.size() < name.size() ? name.substr(language.size() + 1) : "";
        if (platform::EqualsNoCase(territory, "TW") || platform::EqualsNoCase(territory, "HK") ||
            platform::EqualsNoCase(territory, "MO"))
            return kLcidTraditionalChinese;
        return kLcidChinese;
    }
    if (platform::EqualsNoCase(language, "tr")) return kLcidTurkish;
    return kLcidEnglish;
}

uint32_t SystemDefaultLcid() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first non-empty one decides even if its language
        // is unsupported: LC_ALL=fr with LANG=tr gives English.
        if (value != nullptr && *value != '\0') return LcidFromLocale(value);
    }
    return kLcidEnglish;
}

std::string ResourceText(const EmbeddedResource& resource) {
    // A charset that begins with "GBK" in any letter case is converted; the bytes of any other are
    // copied unchanged.
    if (StartsWithNoCase(resource.charset, "GBK")) return platform::GbkToUtf8(resource.data);
    return std::string(resource.data);
}

// Calling Messages() here also fills the message table if nothing has used it yet.
CLangMan::CLangMan() : CLangMan(EmbeddedResources(), Messages()) {}

CLangMan::CLangMan(std::span<const EmbeddedResource> resources, CMessageTable& messages)
    : m_resources(resources), m_messages(&messages) {}

void CLangMan::LoadLanguages(std::string_view resource_type, uint32_t lcid) {
    // The files are rebuilt from memory; the current one is remembered by its id, so it
    // stays current until SelectLanguage replaces it.
    m_files.clear();
    for (const EmbeddedResource& resource : m_resources) {
        if (resource_type != resource.type) continue;
        LanguageFile file;
        file.id = resource.id;
        file.doc = platform::IniDocument::Parse(ResourceText(resource));
        file.lcid =
            platform::ParseProfileUInt(file.doc.Get(kSettingsSection, "lcid").value_or("0"));
        m_files.push_back(std::move(file));
    }
    // True on the first load, and on a reload that no longer contains the current id. The first
    // file then becomes the default with LCID 0, which shows that nobody selected it, and it stays
    // current if the SelectLanguage call below finds no match.
    if (Current() == nullptr) {
        m_currentId = m_files.empty() ? 0 : m_files.front().id;
        m_currentLcid = 0;
    }
    SelectLanguage(lcid);
}

bool CLangMan::SelectLanguage(uint32_t lcid) {
    for (const LanguageFile& file : m_files) {
        if (file.lcid != lcid) continue;
        m_currentId = file.id;
        m_currentLcid = lcid;
        return true;
    }
    return false;
}

const CLangMan::LanguageFile* CLangMan::Current() const {
    // Id 0 stands for "no file", so a resource must have a nonzero id to become current.
    if (m_currentId == 0) return nullptr;
    for (const LanguageFile& file : m_files)
        if (file.id == m_currentId) return &file;
    return nullptr;
}

std::string CLangMan::GetCurrentDescription() const {
    const LanguageFile* file = Current();
    return file ? file->doc.Get(kSettingsSection, "desc").value_or("") : std::string();
}

std::optional<std::string> CLangMan::GetText(std::string_view section, std::string_view key) const {
    const LanguageFile* file = Current();
    if (file == nullptr) return std::nullopt;
    return file->doc.Get(section, key);
}

std::string CLangMan::GetStringEx(std::string_view section, std::string_view key) const {
    auto text = GetText(section, key);
    // A present but empty key is treated like a missing one. The log call passes lengths with %.*s
    // because a string_view need not end in a zero byte.
    if (!text || text->empty()) {
        LORVEX_LOG(kLogError, "Fail to GetStringEx,szSection=[%.*s],szName=[%.*s]",
                   static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()),
                   key.data());
        return {};
    }
    return ReplaceBackslashN(*text);
}

void CLangMan::TranslateDialog(ITextWindow& window, int dialog_id) const {
    TranslateWindow(window, std::to_string(dialog_id));
}

void CLangMan::TranslateWindow(ITextWindow& window, const std::string& section) const {
    const auto text = GetText(section, std::to_string(window.GetTextId()));
    if (text && !text->empty()) window.SetText(*text);
    // The whole tree is looked up in the same section, so a control nested at any depth is found
    // by its text id alone.
    window.ForEachChild([&](ITextWindow& child) { TranslateWindow(child, section); });
}

void CLangMan::TranslateMenu(ITextMenu& menu, int menu_id) const {
    TranslateMenuItems(menu, std::to_string(menu_id), "");
}

void CLangMan::TranslateMenuItems(ITextMenu& menu, const std::string& section,
                                  const std::string& prefix) const {
    const size_t count = menu.GetItemCount();
    for (size_t position = 0; position < count; ++position) {
        const auto kind = menu.GetItemKind(position);
        // A separator is skipped but still takes up a position: in a menu of command, separator,
        // popup, the popup's key is "|2".
        if (kind == ITextMenu::ItemKind::kSeparator) continue;
        std::string key;
        if (kind == ITextMenu::ItemKind::kPopup) {
            key = prefix + "|" + std::to_string(position);
        } else {
            const uint32_t id = menu.GetCommandId(position);
            if (id == 0) continue;
            // Commands ignore the prefix, so an id has the same text in every popup of the menu.
            key = std::to_string(id);
        }
        const std::string text = GetStringEx(section, key);
        if (!text.empty()) menu.SetItemText(position, text);
        // The popup's own key becomes the prefix for its items, even when the popup itself had no
        // text to set.
        if (kind == ITextMenu::ItemKind::kPopup)
            menu.VisitPopup(position,
                            [&](ITextMenu& popup) { TranslateMenuItems(popup, section, key); });
    }
}

CLangMan& LanguageManager() {
    static CLangMan* manager = new CLangMan;
    return *manager;
}

}  // namespace i18n
