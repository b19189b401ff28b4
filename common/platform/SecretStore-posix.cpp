#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "common/platform/SecretStore.h"

namespace platform {

namespace {

constexpr const char* kApplication = "lorvex";
// After a time-out the call is cancelled; this long it may take to notice.
constexpr std::chrono::milliseconds kCancelGrace{500};

const SecretSchema* Schema() {
    static const SecretSchema* schema = [] {
        auto* s = new SecretSchema{};
        s->name = "org.lorvex.DeviceLogin";
        s->flags = SECRET_SCHEMA_NONE;
        s->attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s->attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// Without a session bus address and without the standard bus socket, no store can answer,
// and asking would only start D-Bus's autolaunch machinery.
bool SessionBusConceivable() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// One blocking libsecret call, run on a thread of its own so that the caller waits no longer
// than the time-out. A call that ignores its cancellation is left to finish on its own.
struct Job {
    Job() : cancellable(g_cancellable_new()) {}
    ~Job() {
        g_object_unref(cancellable);
        if (error != nullptr) g_error_free(error);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    GCancellable* cancellable;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    GError* error = nullptr;
    bool stored = false;
    std::optional<std::string> secret;
};

// True when the call ended without an error within the time-out.
bool RunJob(const std::shared_ptr<Job>& job, uint32_t timeout_ms, std::function<void(Job&)> call) {
    std::thread([job, call = std::move(call)] {
        call(*job);
        std::lock_guard lock(job->mutex);
        job->done = true;
        job->finished.notify_all();
    }).detach();
    std::unique_lock lock(job->mutex);
    if (!job->finished.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return job->done; })) {
        g_cancellable_cancel(job->cancellable);
        job->finished.wait_for(lock, kCancelGrace, [&] { return job->done; });
        return false;
    }
    return job->error == nullptr;
}

// The attributes of one secret; the table borrows the strings.
GHashTable* Attributes(const std::string& name) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("application"), const_cast<char*>(kApplication));
    g_hash_table_insert(table, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    return table;
}

class DesktopSecretStore final : public SecretStore {
public:
    explicit DesktopSecretStore(SecretStoreTimeouts timeouts) : m_timeouts(timeouts) {}

    bool Available() override {
        std::lock_guard lock(m_mutex);
        return Probe();
    }

    std::optional<std::string> Lookup(std::string_view name) override {
        std::lock_guard lock(m_mutex);
        if (!Probe()) return std::nullopt;
        return LookupLocked(std::string(name), m_timeouts.operation_ms, nullptr);
    }

    bool Save(std::string_view name, std::string_view label, std::string_view secret) override {
        std::lock_guard lock(m_mutex);
        if (!Probe()) return false;
        auto job = std::make_shared<Job>();
        const bool ok = RunJob(job, m_timeouts.operation_ms,
                               [name = std::string(name), label = std::string(label),
                                secret = std::string(secret)](Job& j) {
                                   GHashTable* attributes = Attributes(name);
                                   j.stored = secret_password_storev_sync(
                                                  Schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), secret.c_str(), j.cancellable,
                                                  &j.error) != FALSE;
                                   g_hash_table_unref(attributes);
                               });
        return ok && job->stored;
    }

private:
    enum class State { kUnknown, kAvailable, kUnavailable };

    // A lookup that answers at all, found or not, shows that a store runs.
    bool Probe() {
        if (m_state == State::kUnknown) {
            bool answered = false;
            if (SessionBusConceivable()) LookupLocked("probe", m_timeouts.probe_ms, &answered);
            m_state = answered ? State::kAvailable : State::kUnavailable;
        }
        return m_state == State::kAvailable;
    }

    std::optional<std::string> LookupLocked(const std::string& name, uint32_t timeout_ms,
                                            bool* answered) {
        auto job = std::make_shared<Job>();
        const bool ok = RunJob(job, timeout_ms, [name](Job& j) {
            GHashTable* attributes = Attributes(name);
            gchar* password =
                secret_password_lookupv_sync(Schema(), attributes, j.cancellable, &j.error);
            g_hash_table_unref(attributes);
            if (password != nullptr) {
                j.secret = std::string(password);
                secret_password_free(password);
            }
        });
        if (answered != nullptr) *answered = ok;
        return ok ? job->secret : std::nullopt;
    }

    SecretStoreTimeouts m_timeouts;
    std::mutex m_mutex;
    State m_state = State::kUnknown;
};

}  // namespace

std::unique_ptr<SecretStore> MakeDesktopSecretStore(SecretStoreTimeouts timeouts) {
    return std::make_unique<DesktopSecretStore>(timeouts);
}

}  // namespace platform
