#pragma once
// A registry key, opened or created, with its 32-bit numbers and texts: used for the
// interface language and the firewall exception. Results are Win32 error codes (0 = success).

#include <cstdint>
#include <string>

#include "common/platform/KeyStore.h"

namespace settings {

class CRegKeyStore {
public:
    explicit CRegKeyStore(platform::KeyStore& store = platform::SystemKeyStore())
        : m_store(&store) {}
    ~CRegKeyStore() { Close(); }
    CRegKeyStore(const CRegKeyStore&) = delete;
    CRegKeyStore& operator=(const CRegKeyStore&) = delete;

    // Remembers the path; opens the key, creating it when it does not exist.
    int OpenOrCreate(platform::KeyRoot root, const std::string& path);
    int ReadDword(const std::string& name, uint32_t& out) const;
    int WriteDword(const std::string& name, uint32_t value);
    int WriteString(const std::string& name, const std::string& text);
    void Close() { m_bOpen = false; }

    bool IsOpen() const { return m_bOpen; }
    const std::string& GetPath() const { return m_strPath; }

private:
    platform::KeyStore* m_store;
    platform::KeyRoot m_root = platform::KeyRoot::kLocalMachine;
    std::string m_strPath;
    bool m_bOpen = false;
};

}  // namespace settings
