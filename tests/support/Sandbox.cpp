/*
 * Makes a uniquely named folder under the system's temporary directory, resolves names against it
 * for writing and reading, and deletes the tree on destruction.
 */
#include "tests/support/Sandbox.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

Sandbox::Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the string itself ends up holding the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // A test may have taken the owner's rights off the folder; without them its entries could not
    // be removed. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path Sandbox::Write(const std::string& name, const std::string& content) const {
    const auto path = m_path / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string Sandbox::Read(const std::string& name) const {
    return ReadFile(m_path / name);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testsupport
