/*
 * Keeps named numbers and texts in one INI file and serves reads from a parsed copy held in
 * memory. The public calls turn root and path into a section name, check it, and get the parsed
 * copy through Document(), which reads the file again when its stamp has changed. A change is made
 * on a copy of that document and handed to Store(), which writes the file before the copy replaces
 * the one in memory. Reads are const, yet they refresh the mutable cache, so they need the same
 * single thread as writes.
 */
#include "common/platform/KeyStore.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/platform/FileIo.h"
#include "common/platform/Paths.h"

namespace platform {

namespace {

// The prefix is the record of a value's type: ReadDword and ReadString refuse a value that lacks
// their own.
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kStringPrefix = "sz:";

bool ValidName(std::string_view name) {
    return IniDocument::IsValidKeyName(name);
}

}  // namespace

KeyStore::KeyStore(std::filesystem::path file) : m_file(std::move(file)) {}

// Device and inode reveal a file that was replaced by a rename, even when its size and time match
// the old one.
bool KeyStore::Stamp::operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

// A failed stat leaves the default stamp. Two such stamps are equal, so a file that stays absent
// is not parsed again on each call.
KeyStore::Stamp KeyStore::StampOf(const std::filesystem::path& file) {
    Stamp stamp;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modified = st.st_mtim;
    return stamp;
}

// The pointer leads into m_doc, so it holds just until the next Document() or Store() call. Once
// m_bUnreadable is set, nothing here clears it.
const IniDocument* KeyStore::Document() const {
    if (m_bUnreadable) return nullptr;
    // Taken before the read: if the file changes in between, the older stamp is kept, and the next
    // call sees a difference and reads again.
    const Stamp now = StampOf(m_file);
    if (m_doc && now == m_stamp) return &*m_doc;
    const FileContent content = ReadFile(m_file);
    if (!content && content.status != FileStatus::kMissing) {
        // Writing would lose every other key in it.
        m_bUnreadable = true;
        m_doc.reset();
        Report("Key store " + m_file.string() + " cannot be read (" + content.Message() +
               "): defaults apply for this run and it is not overwritten");
        return nullptr;
    }
    // A missing file also arrives here, so a store can start without one.
    m_doc = IniDocument::Parse(content.bytes);
    m_stamp = now;
    return &*m_doc;
}

// Callers pass an edited copy, not m_doc itself, because the failure path resets m_doc.
bool KeyStore::Store(const IniDocument& doc) {
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    const FileResult written = AtomicWriteFile(m_file, doc.Serialize());
    if (!written) {
        Report("Key store " + m_file.string() + " not written: " + written.Message());
        m_doc.reset();  // read the file again: it still holds what it held
        return false;
    }
    // Memory follows the disk: the edit becomes visible to readers after the write has succeeded.
    // The new stamp keeps the next call from reading back our own write.
    m_doc = doc;
    m_stamp = StampOf(m_file);
    return true;
}

std::filesystem::path KeyStore::DefaultFile() {
    return UserConfigDir() / "registry.ini";
}

std::string KeyStore::SectionName(KeyRoot root, std::string_view path) {
    std::string name = root == KeyRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    // Empty path parts (leading, trailing or doubled backslashes) name no key.
    size_t start = 0;
    // With A\\B (size 4) the parts are 0..1, the empty 2..2, which is skipped, and 3..4; start
    // then becomes 5 and the loop ends with "\A\B" appended. An empty path gives the root's name
    // alone.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            name += '\\';
            name += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return name;
}

int KeyStore::OpenKey(KeyRoot root, std::string_view path) const {
    const auto section = SectionName(root, path);
    if (!IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    const IniDocument* doc = Document();
    if (doc == nullptr) return kKeyAccessDenied;
    return doc->HasSection(section) ? kKeyOk : kKeyNotFound;
}

int KeyStore::CreateKey(KeyRoot root, std::string_view path) {
    const auto section = SectionName(root, path);
    if (!IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    const IniDocument* doc = Document();
    if (doc == nullptr) return kKeyAccessDenied;
    // An existing key counts as success and causes no write.
    if (doc->HasSection(section)) return kKeyOk;
    IniDocument edited = *doc;
    edited.AddSection(section);
    return Store(edited) ? kKeyOk : kKeyAccessDenied;
}

// A missing key and a missing value give the same kKeyNotFound. The output is set on success
// alone, and ReadDword and ReadString keep to that as well.
int KeyStore::ReadRaw(KeyRoot root, std::string_view path, std::string_view name,
                      std::string& raw) const {
    const auto section = SectionName(root, path);
    if (!ValidName(name) || !IniDocument::IsValidSectionName(section)) return kKeyInvalidParameter;
    const IniDocument* doc = Document();
    if (doc == nullptr) return kKeyAccessDenied;
    if (!doc->HasSection(section)) return kKeyNotFound;
    auto value = doc->Get(section, name);
    if (!value) return kKeyNotFound;
    raw = std::move(*value);
    return kKeyOk;
}

int KeyStore::ReadDword(KeyRoot root, std::string_view path, std::string_view name,
                        uint32_t& out) const {
    std::string raw;
    if (const int rc = ReadRaw(root, path, name, raw); rc != kKeyOk) return rc;
    // Exactly eight digits must follow the prefix: "dword:0000000a" has 6 + 8 = 14 characters and
    // gives 10, while "dword:a" is invalid data.
    if (raw.size() != kDwordPrefix.size() + 8 ||
        !EqualsNoCase(raw.substr(0, kDwordPrefix.size()), kDwordPrefix))
        return kKeyInvalidData;
    uint32_t value = 0;
    for (const char c : std::string_view(raw).substr(kDwordPrefix.size())) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return kKeyInvalidData;
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out. For
        // 0000001f the value goes from 1 to 1 * 16 + 15 = 31.
        value = value << 4 | digit;
    }
    out = value;
    return kKeyOk;
}

int KeyStore::ReadString(KeyRoot root, std::string_view path, std::string_view name,
                         std::string& out) const {
    std::string raw;
    if (const int rc = ReadRaw(root, path, name, raw); rc != kKeyOk) return rc;
    // A value shorter than the prefix is compared whole and fails; "sz:" alone is a valid empty
    // text.
    if (!EqualsNoCase(raw.substr(0, kStringPrefix.size()), kStringPrefix)) return kKeyInvalidData;
    out = raw.substr(kStringPrefix.size());
    return kKeyOk;
}

int KeyStore::WriteValue(KeyRoot root, std::string_view path, std::string_view name,
                         const std::string& encoded) {
    const auto section = SectionName(root, path);
    if (!ValidName(name) || !IniDocument::IsValidValue(encoded)) return kKeyInvalidParameter;
    const IniDocument* doc = Document();
    if (doc == nullptr) return kKeyAccessDenied;
    if (!doc->HasSection(section)) return kKeyNotFound;
    // An unchanged value skips the file rewrite. A value that does not exist yet differs from any
    // text, so it is written.
    if (doc->Get(section, name) == encoded) return kKeyOk;
    IniDocument edited = *doc;
    edited.Set(section, name, encoded);
    return Store(edited) ? kKeyOk : kKeyAccessDenied;
}

int KeyStore::WriteDword(KeyRoot root, std::string_view path, std::string_view name,
                         uint32_t value) {
    char hex[16];
    // Padding to eight digits is what ReadDword's length check demands: 10 becomes "0000000a".
    std::snprintf(hex, sizeof hex, "%08x", value);
    return WriteValue(root, path, name, std::string(kDwordPrefix) + hex);
}

int KeyStore::WriteString(KeyRoot root, std::string_view path, std::string_view name,
                          std::string_view text) {
    return WriteValue(root, path, name, std::string(kStringPrefix) + std::string(text));
}

KeyStore& SystemKeyStore() {
    // Created on the first call and not deleted, so destructors that run at exit can still use it.
    static KeyStore* store = new KeyStore(KeyStore::DefaultFile());
    return *store;
}

}  // namespace platform
