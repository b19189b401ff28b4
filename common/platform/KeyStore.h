#pragma once
// The registry stand-in: keys named by backslash paths under a root, each holding named
// 32-bit numbers and texts. It lives in one INI file, one section per key path
// ("[HKEY_LOCAL_MACHINE\SOFTWARE\Dravel_Lorvex]"), numbers written "dword:0000000a" and
// texts "sz:…". Key paths and value names compare case-insensitively, as in the registry.
// The file is read once and rewritten atomically when a value changes; a change made by
// another process (the file's size, time or identity differ) is read again before the next
// use. A store whose file exists but cannot be read answers kKeyAccessDenied for the rest
// of the run and never overwrites it. One thread at a time.
// Results are the Win32 error codes the key classes pass on (0 = success).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/IniDocument.h"

namespace platform {

enum class KeyRoot { kLocalMachine, kCurrentUser };

constexpr int kKeyOk = 0;
constexpr int kKeyNotFound = 2;       // ERROR_FILE_NOT_FOUND: no such key or value
constexpr int kKeyAccessDenied = 5;   // the store cannot be written
constexpr int kKeyInvalidHandle = 6;  // a key class used while closed
constexpr int kKeyInvalidData = 13;   // a value of another type
constexpr int kKeyInvalidParameter = 87;

class KeyStore {
public:
    explicit KeyStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME/lorvex/registry.ini
    static std::filesystem::path DefaultFile();

    const std::filesystem::path& File() const { return m_file; }
    // Receives one line for each problem with the file (unreadable, not written).
    void SetProblemReporter(std::function<void(const std::string&)> report) {
        m_report = std::move(report);
    }

    int OpenKey(KeyRoot root, std::string_view path) const;
    // Opens the key, creating it (and writing the store) when it does not exist.
    int CreateKey(KeyRoot root, std::string_view path);
    int ReadDword(KeyRoot root, std::string_view path, std::string_view name, uint32_t& out) const;
    int ReadString(KeyRoot root, std::string_view path, std::string_view name,
                   std::string& out) const;
    // The key must exist (kKeyNotFound otherwise).
    int WriteDword(KeyRoot root, std::string_view path, std::string_view name, uint32_t value);
    int WriteString(KeyRoot root, std::string_view path, std::string_view name,
                    std::string_view text);

    // "HKEY_LOCAL_MACHINE\SOFTWARE\X" for (kLocalMachine, "SOFTWARE\\X\\"): the section name.
    static std::string SectionName(KeyRoot root, std::string_view path);

private:
    int ReadRaw(KeyRoot root, std::string_view path, std::string_view name, std::string& raw) const;
    int WriteValue(KeyRoot root, std::string_view path, std::string_view name,
                   const std::string& encoded);
    // The file's content, or null when it cannot be read.
    const IniDocument* Document() const;
    bool Store(const IniDocument& doc);

    struct Stamp {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        timespec modified{};
        bool operator==(const Stamp& o) const;
    };
    static Stamp StampOf(const std::filesystem::path& file);

    void Report(const std::string& line) const {
        if (m_report) m_report(line);
    }

    std::filesystem::path m_file;
    std::function<void(const std::string&)> m_report;
    mutable std::optional<IniDocument> m_doc;
    mutable Stamp m_stamp;
    mutable bool m_bUnreadable = false;
};

// The process's store at DefaultFile().
KeyStore& SystemKeyStore();

}  // namespace platform
