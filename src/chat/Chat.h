#pragma once

// The Ask AI engine's side that talks to a chat service: the six services a user picks from, their
// settings in the preferences (one saved entry per service and the active one), their keys in the
// keyring, the readiness the chat rail asks, the status and the saving the AI settings use, and the
// service check. Every operation is synchronous, may be called from any thread and blocks it for the
// keyring or the network: the window calls them off the main thread.

#include "app/plain/Prefs.h"
#include "base/JSONValue.h"
#include "chat/ChatPoster.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class Chat {
public:
    // Told the names of the preferences a save changed.
    using PrefsChanged = std::function<void(const std::vector<std::string>& keys)>;

    // The keyring service of every chat key; each service's key has the account "api-key-<id>".
    static constexpr std::string_view kKeyService = "co.pembrosk.roza.ai";
    // The one account of earlier versions, read only to move its key to the service it served.
    static constexpr std::string_view kLegacyAccount = "api-key";
    // The longest model name accepted, in Unicode scalars.
    static constexpr std::size_t kMostModelScalars = 200;
    static constexpr double kCheckSeconds = 20;

    Chat(std::shared_ptr<Prefs> prefs, ChatPoster poster, PrefsChanged onPrefsChanged = {});
    // An engine for real use: the live transport and the process's guard.
    static std::unique_ptr<Chat> live(std::shared_ptr<Prefs> prefs, PrefsChanged onPrefsChanged = {});

    struct Settings {
        std::string baseAddress;
        std::string model;
        bool operator==(const Settings&) const = default;
    };

    // Brings the single-service settings of earlier versions into the per-service form, once.
    void reloadSettings();
    // The active service's id, or "".
    std::string activeService();
    // The address and model a question is sent with.
    Settings currentSettings();
    // The active service's own key, or nothing.
    std::optional<std::string> currentKey();
    // {"ready": true, "reason": "ready", "model"} or {"ready": false, "reason": "not-configured"}.
    JSONValue readiness();
    // {"active", "baseUrl", "model", "hasKey", "services": one row per preset}.
    JSONValue servicesStatus();
    // Saves (or, with an empty address and model, removes) a service. `key`: nothing leaves the
    // stored key, a blank text deletes it, any other text is stored. Gives the new status, or the
    // message for the user.
    std::variant<JSONValue, std::string> saveService(std::string_view id, std::string_view baseAddress,
                                                     std::string_view model, const std::optional<std::string>& key,
                                                     std::optional<bool> activate = std::nullopt);

    static std::string serviceForBaseAddress(std::string_view baseAddress);
    static Settings savedSettings(const JSONObject& services, std::string_view id);
    static std::string keyAccount(std::string_view id) { return "api-key-" + std::string(id); }
    // The key under the account: nothing when none, not UTF-8 or blank.
    static std::optional<std::string> readKey(std::string_view account);
    // Stores the trimmed key for the service, or deletes it when blank or absent; the keyring's
    // message when it refused.
    static std::optional<std::string> storeKey(std::string_view id, const std::optional<std::string>& key);

    // Sends one tiny question with exactly these settings and reads the whole reply:
    // {"ok": true, "reply"} or {"ok": false, "detail"} with "status" or "offline" where they apply.
    JSONValue check(std::string_view baseAddress, std::string_view model, std::string_view key) const;

    const ChatPoster& poster() const { return poster_; }

private:
    std::optional<std::string> applyService(bool clear, const std::string& id, const std::optional<std::string>& key,
                                            const std::string& baseAddress, const std::string& model, bool activate);
    JSONObject services() const;

    std::shared_ptr<Prefs> prefs_;
    ChatPoster poster_;
    PrefsChanged onPrefsChanged_;
    std::mutex settingsLock_; // held through the migration and each save's writing step
};

} // namespace roza
