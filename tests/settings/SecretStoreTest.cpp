/*
 * Checks that the desktop secret store reports itself as absent, finds nothing and saves nothing
 * when no session bus can be reached. ScopedEnv changes the bus variables before the store is made
 * and puts them back when the test ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "common/platform/SecretStore.h"
#include "tests/support/Sandbox.h"

namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is kept first; if there was none, the
    // destructor unsets the name again.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = ::getenv(name)) m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object, as a literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

void ExpectNothingAnswers(platform::SecretStore& store) {
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Lookup("pwd"));
    EXPECT_FALSE(store.Save("pwd", "label", "S3cr3t-pw"));
}

TEST(SecretStoreTest, NoSessionBusMeansNoStore) {
    testsupport::Sandbox box;
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // An empty folder, so that no bus socket is found there.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", box.Path().c_str());
    auto store = platform::MakeDesktopSecretStore();
    ExpectNothingAnswers(*store);
}

TEST(SecretStoreTest, ABusThatDoesNotAnswerMeansNoStore) {
    testsupport::Sandbox box;
    const std::string address = "unix:path=" + (box / "no-bus").string();
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    auto store = platform::MakeDesktopSecretStore({.probe_ms = 500, .operation_ms = 500});
    ExpectNothingAnswers(*store);
}

}  // namespace
