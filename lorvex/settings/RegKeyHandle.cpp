/*
 * Walks down through existing registry keys by extending a remembered path, and lets reads and
 * writes through only while a key is open.
 */
#include "lorvex/settings/RegKeyHandle.h"

namespace settings {

bool CRegKeyHandle::Open(const std::string& path) {
    const std::string full = m_strPath.empty() ? path : m_strPath + "\\" + path;
    // A failed open leaves the previous key current, because path and flag change only after
    // success.
    if (m_store->OpenKey(m_root, full) != platform::kKeyOk) return false;
    m_strPath = full;
    m_bOpen = true;
    return true;
}

bool CRegKeyHandle::ReadDword(const std::string& name, uint32_t& out) const {
    return IsOpen() && m_store->ReadDword(m_root, m_strPath, name, out) == platform::kKeyOk;
}

bool CRegKeyHandle::WriteDword(const std::string& name, uint32_t value) {
    return IsOpen() && m_store->WriteDword(m_root, m_strPath, name, value) == platform::kKeyOk;
}

void CRegKeyHandle::Close() {
    m_strPath.clear();
    m_bOpen = false;
}

}  // namespace settings
