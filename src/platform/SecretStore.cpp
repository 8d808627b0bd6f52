#include "platform/SecretStore.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/SerialQueue.h"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace roza::SecretStore {

namespace {

const SecretSchema& schema() {
    // Items are found by their attributes alone, so an item another program stored for the same
    // service and account is the same secret.
    static const SecretSchema schema = {"co.pembrosk.roza.Password",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

using Key = std::pair<std::string, std::string>;

// `silent`: a keyring is there but says nothing in time; the call is not made, nor another store chosen.
enum class Backing { keyring, file, memory, silent };

using Clock = std::chrono::steady_clock;

std::mutex storeLock; // guards everything below
std::optional<Backing> chosenBacking;
std::map<Key, std::string> memorySecrets;
std::optional<Clock::time_point> silentUntil;

// Whether a failure is the keyring saying nothing in time (rather than no keyring, or a no).
bool isNoAnswer(const GError* error) {
    return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

// Under storeLock: a failure that was no answer makes the keyring silent for a while.
void noteFailure(const GError* error) {
    if (isNoAnswer(error)) silentUntil = Clock::now() + kSilentSeconds;
}

bool isSilentNow() { return silentUntil && Clock::now() < *silentUntil; }

// Under storeLock, before a call that may wait D-Bus's 25 s: asks the Secret Service something its own
// loop answers at once (a property of the service), waiting kProbePatience at most. False, with the
// keyring silent from now on, when it said nothing in that time (a keyring that hangs, or one the bus
// is still starting); any answer, a refusal or the lack of any such service included, is true, and
// the call that follows finds out the rest. A keyring that waits on the person (its unlock prompt)
// still answers this at once.
bool answersInTime() {
    GError* failure = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!bus) {
        // A bus that never greets the program answers nothing of the keyring either.
        const bool silent = isNoAnswer(failure);
        if (silent) noteFailure(failure);
        g_clear_error(&failure);
        return !silent;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(std::chrono::milliseconds(kProbePatience).count()), nullptr, &failure);
    const bool silent = !reply && isNoAnswer(failure);
    if (silent) noteFailure(failure);
    if (reply) g_variant_unref(reply);
    g_clear_error(&failure);
    g_object_unref(bus);
    return !silent;
}

struct GErrorOwner {
    GError* error = nullptr;
    ~GErrorOwner() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error && error->message ? error->message : "The keyring refused the key."; }
};

// Under storeLock: the file store when ROZA_SECRETS_FILE is set, else the keyring when a Secret
// Service opens a session, else memory (or, for a secret other processes share, the runtime file).
// The keyring is asked until it answers, once a run; while it is silent, nothing is chosen.
Backing backing(std::string& file, Reach reach = Reach::thisProcess) {
    file = Environment::value("ROZA_SECRETS_FILE").value_or("");
    if (!file.empty()) return Backing::file;
    if (chosenBacking != Backing::memory && isSilentNow()) return Backing::silent;
    if (chosenBacking != Backing::memory && !answersInTime()) return Backing::silent;
    if (!chosenBacking) {
        GErrorOwner failure;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
        if (!service && isNoAnswer(failure.error)) {
            noteFailure(failure.error);
            return Backing::silent;
        }
        chosenBacking = service ? Backing::keyring : Backing::memory;
        if (service) g_object_unref(service);
    }
    if (*chosenBacking == Backing::memory && reach == Reach::thisUser)
        if (auto shared = runtimeFile()) {
            file = std::move(*shared);
            return Backing::file;
        }
    return *chosenBacking;
}

// The file store: {"<service>": {"<account>": "<hex of the bytes>"}}.
JSONObject readFileStore(const std::string& file) {
    auto text = readFile(file);
    if (!text) return {};
    auto value = JSONValue::decode(*text);
    if (!value || !value->objectValue()) return {};
    return *value->objectValue();
}

// The accounts of one service in the file store.
JSONObject accountsIn(const JSONObject& store, std::string_view service) {
    const JSONValue* accounts = store.find(service);
    return accounts && accounts->objectValue() ? *accounts->objectValue() : JSONObject();
}

std::optional<std::string> writeFileStore(const std::string& file, const JSONObject& store) {
    try {
        writeReplacing(file, JSONValue::object(store).encoded(), file + ".new",
                       [](const std::filesystem::path& temporary) { ::chmod(temporary.c_str(), 0600); });
    } catch (const FileError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = digit(hex[at]), low = digit(hex[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace

std::optional<std::string> runtimeFile() {
    const std::string folder = Environment::value("XDG_RUNTIME_DIR").value_or("");
    if (folder.empty() || folder.front() != '/') return std::nullopt;
    if (!isPrivateFolder(folder)) return std::nullopt;
    return folder + "/roza-secrets.json";
}

Lookup lookup(std::string_view service, std::string_view account, Reach reach) {
    std::lock_guard guard(storeLock);
    std::string file;
    switch (backing(file, reach)) {
    case Backing::file: {
        const JSONObject accounts = accountsIn(readFileStore(file), service);
        const JSONValue* hex = accounts.find(account);
        if (!hex || !hex->stringValue()) return {};
        return {fromHex(*hex->stringValue())};
    }
    case Backing::memory: {
        auto found = memorySecrets.find(Key(service, account));
        if (found == memorySecrets.end()) return {};
        return {found->second};
    }
    case Backing::silent:
        return {std::nullopt, false};
    case Backing::keyring:
        break;
    }
    const std::string serviceText(service), accountText(account);
    GErrorOwner failure;
    SecretValue* value = secret_password_lookup_binary_sync(
        &schema(), nullptr, &failure.error, "service", serviceText.c_str(), "account", accountText.c_str(), nullptr);
    if (!value) {
        noteFailure(failure.error);
        return {std::nullopt, failure.error == nullptr};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return {std::move(secret)};
}

std::optional<std::string> read(std::string_view service, std::string_view account, Reach reach) {
    return lookup(service, account, reach).secret;
}

std::optional<std::string> write(std::string_view service, std::string_view account, std::string_view secret,
                                 Reach reach) {
    std::lock_guard guard(storeLock);
    std::string file;
    switch (backing(file, reach)) {
    case Backing::file: {
        JSONObject store = readFileStore(file);
        JSONObject accounts = accountsIn(store, service);
        accounts.set(std::string(account), JSONValue::string(hexLower(secret)));
        store.set(std::string(service), JSONValue::object(std::move(accounts)));
        return writeFileStore(file, store);
    }
    case Backing::memory:
        memorySecrets[Key(service, account)] = std::string(secret);
        return std::nullopt;
    case Backing::silent:
        return std::string(kNoAnswer);
    case Backing::keyring:
        break;
    }
    const std::string serviceText(service), accountText(account);
    const std::string label = serviceText + " (" + accountText + ")";
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GErrorOwner failure;
    const gboolean stored = secret_password_store_binary_sync(
        &schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &failure.error, "service",
        serviceText.c_str(), "account", accountText.c_str(), nullptr);
    secret_value_unref(value);
    if (stored) return std::nullopt;
    noteFailure(failure.error);
    return isNoAnswer(failure.error) ? std::string(kNoAnswer) : failure.message();
}

void erase(std::string_view service, std::string_view account, Reach reach) {
    std::lock_guard guard(storeLock);
    std::string file;
    switch (backing(file, reach)) {
    case Backing::file: {
        JSONObject store = readFileStore(file);
        JSONObject accounts = accountsIn(store, service);
        if (!accounts.erase(account)) return;
        store.set(std::string(service), JSONValue::object(std::move(accounts)));
        writeFileStore(file, store);
        return;
    }
    case Backing::memory:
        memorySecrets.erase(Key(service, account));
        return;
    case Backing::silent:
        return;
    case Backing::keyring:
        break;
    }
    const std::string serviceText(service), accountText(account);
    GErrorOwner failure;
    secret_password_clear_sync(&schema(), nullptr, &failure.error, "service", serviceText.c_str(), "account",
                               accountText.c_str(), nullptr);
    noteFailure(failure.error);
}

bool memoryOnly() {
    std::lock_guard guard(storeLock);
    std::string file;
    return backing(file) == Backing::memory;
}

void runAside(std::function<void()> work) {
    // Lives as long as the process: keyring work still queued at quit is never waited for.
    static SerialQueue* queue = new SerialQueue("roza.keyring");
    queue->async(std::move(work));
}

} // namespace roza::SecretStore
