#pragma once
// A registry key reached step by step from a root: used for the "IP" counter in the
// firewall's key. Results are true for success.

#include <cstdint>
#include <string>

#include "common/platform/KeyStore.h"

namespace settings {

class CRegKeyHandle {
public:
    explicit CRegKeyHandle(platform::KeyRoot root,
                           platform::KeyStore& store = platform::SystemKeyStore())
        : m_store(&store), m_root(root) {}
    ~CRegKeyHandle() { Close(); }
    CRegKeyHandle(const CRegKeyHandle&) = delete;
    CRegKeyHandle& operator=(const CRegKeyHandle&) = delete;

    // Opens the existing sub-key `path` below the current key and makes it the current key.
    bool Open(const std::string& path);
    bool ReadDword(const std::string& name, uint32_t& out) const;
    bool WriteDword(const std::string& name, uint32_t value);
    // Back to nothing open; the root is not a key of ours to read.
    void Close();

    bool IsOpen() const { return !m_strPath.empty() && m_bOpen; }
    const std::string& GetPath() const { return m_strPath; }

private:
    platform::KeyStore* m_store;
    platform::KeyRoot m_root;
    std::string m_strPath;
    bool m_bOpen = false;
};

}  // namespace settings
