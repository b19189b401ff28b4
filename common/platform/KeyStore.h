#pragma once
// The registry stand-in: keys named by backslash paths under a root, each holding named
// 32-bit numbers and texts. It lives in one INI file, one section per key path
// ("[HKEY_LOCAL_MACHINE\SOFTWARE\Dravel_Lorvex]"), numbers written "dword:0000000a" and
// texts "sz:…". Key paths and value names compare case-insensitively, as in the registry.
// Every change rewrites the file atomically; every read sees the file as it is now, so two
// processes that share the file see each other's values.
// Results are the Win32 error codes the key classes pass on (0 = success).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

    std::filesystem::path m_file;
};

// The process's store at DefaultFile().
KeyStore& SystemKeyStore();

}  // namespace platform
