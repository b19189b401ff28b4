#pragma once
// The built-in table of numbered messages: every text the program composes at run time
// (message boxes, Status texts, user log lines, column headers, tool tips, the P2P page).
// Four slots per id: 0 English, 1 Chinese (simplified), 2 traditional Chinese, 3 Turkish.
// Filled once before other threads start and read-only afterwards, so lookups need no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace i18n {

constexpr int kLangEnglish = 0;
constexpr int kLangChinese = 1;
constexpr int kLangTraditionalChinese = 2;
constexpr int kLangTurkish = 3;
constexpr int kLanguageSlots = 4;

class CMessageTable {
public:
    // Puts the English text into slot 0 and the Chinese text into slot 1 (replacing the
    // id's texts when it is present).
    void AddMessage(uint32_t id, const std::string& chinese, const std::string& english);
    // Also fills the Turkish slot.
    void AddMessage(uint32_t id, const std::string& chinese, const std::string& english,
                    const std::string& turkish);

    // 0 … 3; a value of 4 or more (or negative) is ignored.
    void SetLanguageIndex(int index);
    int GetLanguageIndex() const { return m_languageIndex.load(std::memory_order_relaxed); }

    // The text in the current language; "" for an id that is not in the table. Slot 2 has
    // no texts of its own and shows slot 1; an empty slot shows English, else Chinese.
    std::string GetMessage(uint32_t id) const;
    std::string GetMessage(uint32_t id, int language_index) const;

    bool Contains(uint32_t id) const { return m_entries.count(id) != 0; }
    size_t Size() const { return m_entries.size(); }

private:
    std::map<uint32_t, std::array<std::string, kLanguageSlots>> m_entries;
    std::atomic<int> m_languageIndex{kLangEnglish};
};

// Adds every message of the product to `table`.
void FillMessageTable(CMessageTable& table);
// The window's own texts (part of FillMessageTable).
void FillWindowMessages(CMessageTable& table);

// The process's table, filled on first use.
CMessageTable& Messages();

// A numbered message in the current language.
inline std::string GetMessage(uint32_t id) {
    return Messages().GetMessage(id);
}

}  // namespace i18n
