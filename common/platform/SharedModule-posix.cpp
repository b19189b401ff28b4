#include <dlfcn.h>

#include "common/platform/SharedModule.h"

namespace platform {

// Never unmapped: a library may leave threads of its own running.
SharedModule::SharedModule(const std::string& path)
    : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (m_handle == nullptr) {
        const char* error = ::dlerror();
        m_error = error != nullptr ? error : "cannot load " + path;
    }
}

SharedModule::~SharedModule() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

void* SharedModule::Symbol(const char* name) {
    if (m_handle == nullptr) return nullptr;
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (address == nullptr) {
        const char* error = ::dlerror();
        m_error = error != nullptr ? error : std::string("no symbol ") + name;
    }
    return address;
}

}  // namespace platform
