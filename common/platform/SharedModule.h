#pragma once
// A shared library loaded while the program runs, for code that only some runs need.

#include <string>

namespace platform {

class SharedModule {
public:
    // Loads the library at `path`; Loaded() tells whether it worked, Error() why not.
    explicit SharedModule(const std::string& path);
    ~SharedModule();
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    // The address of an exported C name; null when absent (Error() then says why).
    void* Symbol(const char* name);

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace platform
