/*
 * Stores up to four translations per message id and picks one at lookup, falling back to English
 * and then to Chinese. The language index is atomic and may change at any time, but the map has no
 * lock, so adding must be finished before other threads read.
 */
#include "lorvex/i18n/MessageTable.h"

namespace i18n {

// Leaves the Turkish slot as it was, so re-adding an id this way keeps its earlier Turkish text.
void CMessageTable::AddMessage(uint32_t id, const std::string& chinese,
                               const std::string& english) {
    auto& entry = m_entries[id];
    entry[kLangEnglish] = english;
    entry[kLangChinese] = chinese;
}

void CMessageTable::AddMessage(uint32_t id, const std::string& chinese, const std::string& english,
                               const std::string& turkish) {
    AddMessage(id, chinese, english);
    m_entries[id][kLangTurkish] = turkish;
}

void CMessageTable::SetLanguageIndex(int index) {
    if (index < 0 || index >= kLanguageSlots) return;
    m_languageIndex.store(index, std::memory_order_relaxed);
}

std::string CMessageTable::GetMessage(uint32_t id) const {
    return GetMessage(id, GetLanguageIndex());
}

std::string CMessageTable::GetMessage(uint32_t id, int language_index) const {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return {};
    const auto& slots = it->second;
    if (language_index < 0 || language_index >= kLanguageSlots) language_index = kLangEnglish;
    // Must precede the general fallback, which would show English: for id 2030, index 2 gives "是"
    // rather than "Yes".
    if (language_index == kLangTraditionalChinese && slots[kLangTraditionalChinese].empty())
        language_index = kLangChinese;
    if (!slots[static_cast<size_t>(language_index)].empty())
        return slots[static_cast<size_t>(language_index)];
    if (!slots[kLangEnglish].empty()) return slots[kLangEnglish];
    return slots[kLangChinese];
}

CMessageTable& Messages() {
    static CMessageTable* table = [] {
        auto* t = new CMessageTable;
        FillMessageTable(*t);
        return t;
    }();
    return *table;
}

}  // namespace i18n
