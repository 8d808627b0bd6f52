#include "platform/SecretStore.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"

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

enum class Backing { keyring, file, memory };

std::mutex storeLock; // guards everything below
std::optional<Backing> chosenBacking;
std::map<Key, std::string> memorySecrets;

struct GErrorOwner {
    GError* error = nullptr;
    ~GErrorOwner() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error && error->message ? error->message : "The keyring refused the key."; }
};

// Under storeLock: the file store when ROZA_SECRETS_FILE is set, else the keyring when a Secret
// Service opens a session, else memory (or, for a secret other processes share, the runtime file).
// The keyring is asked once a run.
Backing backing(std::string& file, Reach reach = Reach::thisProcess) {
    file = Environment::value("ROZA_SECRETS_FILE").value_or("");
    if (!file.empty()) return Backing::file;
    if (!chosenBacking) {
        GErrorOwner failure;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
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

std::optional<std::string> read(std::string_view service, std::string_view account, Reach reach) {
    std::lock_guard guard(storeLock);
    std::string file;
    switch (backing(file, reach)) {
    case Backing::file: {
        const JSONObject accounts = accountsIn(readFileStore(file), service);
        const JSONValue* hex = accounts.find(account);
        if (!hex || !hex->stringValue()) return std::nullopt;
        return fromHex(*hex->stringValue());
    }
    case Backing::memory: {
        auto found = memorySecrets.find(Key(service, account));
        if (found == memorySecrets.end()) return std::nullopt;
        return found->second;
    }
    case Backing::keyring:
        break;
    }
    const std::string serviceText(service), accountText(account);
    GErrorOwner failure;
    SecretValue* value = secret_password_lookup_binary_sync(
        &schema(), nullptr, &failure.error, "service", serviceText.c_str(), "account", accountText.c_str(), nullptr);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return secret;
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
    if (!stored) return failure.message();
    return std::nullopt;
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
    case Backing::keyring:
        break;
    }
    const std::string serviceText(service), accountText(account);
    GErrorOwner failure;
    secret_password_clear_sync(&schema(), nullptr, &failure.error, "service", serviceText.c_str(), "account",
                               accountText.c_str(), nullptr);
}

bool memoryOnly() {
    std::lock_guard guard(storeLock);
    std::string file;
    return backing(file) == Backing::memory;
}

} // namespace roza::SecretStore
