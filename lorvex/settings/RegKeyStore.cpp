/*
 * Holds one key that is opened or created on demand, and passes value access on to the key store
 * with its result codes unchanged.
 */
#include "lorvex/settings/RegKeyStore.h"

namespace settings {

int CRegKeyStore::OpenOrCreate(platform::KeyRoot root, const std::string& path) {
    Close();
    m_root = root;
    m_strPath = path;
    int rc = m_store->OpenKey(root, path);
    // Any failure to open, not just a missing key, leads to the create attempt, whose code then
    // replaces the first one.
    if (rc != platform::kKeyOk) rc = m_store->CreateKey(root, path);
    m_bOpen = rc == platform::kKeyOk;
    return rc;
}

int CRegKeyStore::ReadDword(const std::string& name, uint32_t& out) const {
    if (!m_bOpen) return platform::kKeyInvalidHandle;
    return m_store->ReadDword(m_root, m_strPath, name, out);
}

int CRegKeyStore::WriteDword(const std::string& name, uint32_t value) {
    if (!m_bOpen) return platform::kKeyInvalidHandle;
    return m_store->WriteDword(m_root, m_strPath, name, value);
}

int CRegKeyStore::WriteString(const std::string& name, const std::string& text) {
    if (!m_bOpen) return platform::kKeyInvalidHandle;
    return m_store->WriteString(m_root, m_strPath, name, text);
}

}  // namespace settings
