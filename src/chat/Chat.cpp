/*
 * Keeps chat service settings in two forms that must agree: a per-service object in the
 * preferences, and the flat active id, address and model that mirror whichever service is active.
 * Methods that may touch the keyring first bring older flat settings into the object through
 * `reloadSettings`, while the const "Now" helpers read the preferences as they stand, so they work
 * before and after that step. Saving validates its input, writes under `settingsLock_`, then
 * reports the change and the new status with the lock released. The check at the end uses none of
 * this state: it posts exactly the address, model and key it is handed.
 */
#include "chat/Chat.h"

#include "base/Text.h"
#include "chat/ChatPresets.h"
#include "chat/LiveChatTransport.h"
#include "platform/SecretStore.h"

#include <algorithm>

namespace roza {

namespace {

// A missing member and a member that isn't a string both come back as empty text, so callers treat
// a damaged entry like an unfilled one.
std::string textMember(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value.valueForKey(key);
    const std::string* text = member ? member->stringValue() : nullptr;
    return text ? *text : std::string();
}

// These two member names are the stored form of a service; `savedSettings` and the removal branch
// of `applyService` read them back by the same names.
JSONValue serviceEntry(const std::string& baseAddress, const std::string& model) {
    JSONObject entry;
    entry.set("baseUrl", JSONValue::string(baseAddress));
    entry.set("model", JSONValue::string(model));
    return JSONValue::object(std::move(entry));
}

// An empty name passes, which removal relies on: `saveService` runs this test for removals too.
// The length is counted in Unicode scalars, not bytes, so 200 two-byte letters (400 bytes) are
// accepted and 201 are refused.
bool isSpelledModel(std::string_view model) {
    if (scalarCount(model) > Chat::kMostModelScalars) return false;
    for (Scalar c : decodeUtf8(model))
        if (isControl(c)) return false;
    return true;
}

JSONValue resultObject(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

JSONValue failed(std::string detail) {
    return resultObject({{"ok", JSONValue::boolean(false)}, {"detail", JSONValue::string(std::move(detail))}});
}

} // namespace

Chat::Chat(std::shared_ptr<Prefs> prefs, ChatPoster poster, PrefsChanged onPrefsChanged)
    : prefs_(std::move(prefs)), poster_(std::move(poster)), onPrefsChanged_(std::move(onPrefsChanged)) {}

std::unique_ptr<Chat> Chat::live(std::shared_ptr<Prefs> prefs, PrefsChanged onPrefsChanged) {
    return std::make_unique<Chat>(std::move(prefs),
                                  ChatPoster{std::make_shared<LiveChatTransport>(), NetGuard::current()},
                                  std::move(onPrefsChanged));
}

// Gives a copy, so an edit takes effect only when the whole object is written back. A preference
// that holds no object reads as no saved services.
JSONObject Chat::services() const {
    const JSONValue value = prefs_->value(PrefKeys::aiServices);
    const JSONObject* object = value.objectValue();
    return object ? *object : JSONObject();
}

// An object under `aiServices`, even an empty one, is the mark that the settings are in the
// per-service form. Must not be called with `settingsLock_` held, because it may take that lock
// itself and a `std::mutex` can't be locked twice by one thread.
void Chat::reloadSettings() {
    // Once brought up to date, the lock is not taken: the window reads the status while an ask may
    // hold it through a keyring call.
    if (prefs_->value(PrefKeys::aiServices).objectValue()) return;
    std::lock_guard guard(settingsLock_);
    // Asked again under the lock: another thread may have finished the move while this one waited,
    // and a second run would write over its result.
    if (prefs_->value(PrefKeys::aiServices).objectValue()) return;
    const std::string base = trimmed(prefs_->text(PrefKeys::aiBaseUrl));
    const std::string model = trimmed(prefs_->text(PrefKeys::aiModel));
    if (base.empty() && model.empty()) {
        // With nothing to move, the empty object is still stored, so later calls return at the
        // first test without the lock.
        prefs_->set(PrefKeys::aiServices, JSONValue::object({}));
        return;
    }
    const std::string id = serviceForBaseAddress(base);
    JSONObject services;
    services.set(id, serviceEntry(base, model));
    // From here on other threads skip the lock, perhaps before `aiActive` is set. With an address
    // present, `activeServiceNow` then derives the same id from the flat address, so they still
    // see the right service.
    prefs_->set(PrefKeys::aiServices, JSONValue::object(std::move(services)));
    prefs_->set(PrefKeys::aiActive, JSONValue::string(id));
    // The old single key moves to the service it served. It is deleted only once the copy reads back
    // the same, so a failed copy loses nothing.
    if (const auto legacy = readKey(kLegacyAccount)) {
        // `storeKey` writes the trimmed key, hence the comparison with the trimmed old one;
        // comparing the raw text would keep an old key with a trailing blank forever. `readKey`
        // gives no blank keys, so this call can't turn into a deletion.
        if (!storeKey(id, legacy) && readKey(keyAccount(id)) == trimmed(*legacy))
            SecretStore::erase(kKeyService, kLegacyAccount);
    }
}

std::string Chat::activeService() {
    reloadSettings();
    return activeServiceNow();
}

// The stored id wins; without one, the service is worked out from the flat address. A flat model
// with no address gives "", which callers take as no active service.
std::string Chat::activeServiceNow() const {
    if (std::string active = trimmed(prefs_->text(PrefKeys::aiActive)); !active.empty()) return active;
    if (std::string base = trimmed(prefs_->text(PrefKeys::aiBaseUrl)); !base.empty())
        return serviceForBaseAddress(base);
    return "";
}

Chat::Settings Chat::currentSettings() { return settingsNow(activeService()); }

// The saved entry is taken whole as soon as either field is filled, and never completed from the
// flat preferences: an entry with an address but no model gives an empty model. The flat pair
// serves only when the entry is absent or wholly blank.
Chat::Settings Chat::settingsNow(const std::string& id) const {
    if (!id.empty()) {
        Settings saved = savedSettings(services(), id);
        if (!saved.baseAddress.empty() || !saved.model.empty()) return saved;
    }
    return {trimmed(prefs_->text(PrefKeys::aiBaseUrl)), trimmed(prefs_->text(PrefKeys::aiModel))};
}

Chat::Snapshot Chat::settingsSnapshot() {
    // Comes before the guard because it may lock `settingsLock_` itself. For the same reason the
    // lines below use the "Now" helpers rather than `activeService` and `currentSettings`.
    reloadSettings();
    std::lock_guard guard(settingsLock_);
    const std::string id = activeServiceNow();
    Snapshot snapshot{settingsNow(id), std::nullopt, id};
    if (!id.empty()) {
        SecretStore::Lookup found = lookupKey(keyAccount(id));
        snapshot.key = std::move(found.secret);
        // Keeps "the keyring has no key" (`keyRead` true, `key` empty) apart from "the keyring
        // didn't answer" (`keyRead` false). With no active service nothing is looked up and
        // `keyRead` keeps its default, true.
        snapshot.keyRead = found.answered;
    }
    return snapshot;
}

std::optional<std::string> Chat::currentKey() {
    // Only the active service's own key: a key given for one service never goes to another.
    const std::string id = activeService();
    if (id.empty()) return std::nullopt;
    return readKey(keyAccount(id));
}

JSONValue Chat::readiness() const {
    // Read from the preferences as they stand, with no keyring call and no lock: the chat rail asks on
    // the main thread. Settings of earlier versions give the same address and model before they are
    // brought up to date (which moves their key in the keyring), so the first question or the AI
    // settings do that, off the main thread.
    const Settings settings = settingsNow(activeServiceNow());
    // Only the address and model decide; a service without a key still counts as ready, since
    // finding out would take a keyring call.
    if (!settings.baseAddress.empty() && !settings.model.empty())
        return resultObject({{"ready", JSONValue::boolean(true)},
                             {"reason", JSONValue::string("ready")},
                             {"model", JSONValue::string(settings.model)}});
    return resultObject({{"ready", JSONValue::boolean(false)}, {"reason", JSONValue::string("not-configured")}});
}

JSONValue Chat::servicesStatus() {
    reloadSettings();
    const std::string active = activeService();
    return statusWith(active, currentSettings(), [](std::string_view account) { return lookupKey(account); });
}

JSONValue Chat::savedServicesStatus() const {
    const std::string active = activeServiceNow();
    // Reporting every lookup as unanswered makes `statusWith` put "keyUnread" on each row and on
    // the status, so "hasKey" false isn't mistaken for a known absence.
    return statusWith(active, settingsNow(active), [](std::string_view) {
        return SecretStore::Lookup{std::nullopt, false};
    });
}

// Builds one row per preset in preset order, saved or not. `key` is the only source of key
// information, so the caller decides whether the keyring is touched; it is called once per preset
// and once more for a non-empty active id.
JSONValue Chat::statusWith(const std::string& active, const Settings& current,
                           const std::function<SecretStore::Lookup(std::string_view account)>& key) const {
    const JSONObject saved = services();
    bool allRead = true;
    JSONValue::Array rows;
    for (const ChatPreset& preset : chatPresets()) {
        const Settings settings = savedSettings(saved, preset.id);
        // A row is marked active only if it has a saved entry. With settings still in the flat
        // form, the status can therefore name an active service while no row is marked.
        const bool isSaved = saved.find(preset.id) != nullptr;
        const SecretStore::Lookup found = key(keyAccount(preset.id));
        std::vector<JSONMember> row = {
            {"id", JSONValue::string(std::string(preset.id))},
            {"baseUrl",
             JSONValue::string(settings.baseAddress.empty() ? std::string(preset.baseAddress) : settings.baseAddress)},
            {"model", JSONValue::string(settings.model)},
            {"hasKey", JSONValue::boolean(found.secret.has_value())},
            {"saved", JSONValue::boolean(isSaved)},
            {"active", JSONValue::boolean(isSaved && preset.id == active)},
        };
        if (!found.answered) {
            row.push_back({"keyUnread", JSONValue::boolean(true)});
            allRead = false;
        }
        rows.push_back(resultObject(std::move(row)));
    }
    std::vector<JSONMember> status = {
        {"active", JSONValue::string(active)},
        {"baseUrl", JSONValue::string(current.baseAddress)},
        {"model", JSONValue::string(current.model)},
        {"hasKey", JSONValue::boolean(!active.empty() && key(keyAccount(active)).secret.has_value())},
        {"services", JSONValue::array(std::move(rows))},
    };
    if (!allRead) status.push_back({"keyUnread", JSONValue::boolean(true)});
    return resultObject(std::move(status));
}

// Both fields blank after trimming means removal; if either is filled, the address is judged first
// and then a blank model is refused. Everything is validated before the lock is taken, so a
// message from these tests means nothing was written.
std::variant<JSONValue, std::string> Chat::saveService(std::string_view idText, std::string_view baseText,
                                                       std::string_view modelText,
                                                       const std::optional<std::string>& key,
                                                       std::optional<bool> activate) {
    const std::string id = trimmed(idText);
    if (!chatPreset(id)) return std::string("Pick a service from the list");
    const std::string base = trimmed(baseText);
    const std::string model = trimmed(modelText);
    bool clear = true;
    if (!base.empty() || !model.empty()) {
        if (auto problem = ChatPoster::baseProblem(base)) return *problem;
        if (model.empty()) return std::string("Enter a model name");
        clear = false;
    }
    if (!isSpelledModel(model)) return std::string("Enter the model's name as the server spells it");
    std::optional<std::string> failure;
    {
        std::lock_guard guard(settingsLock_);
        // When `activate` is absent, a saved service becomes the active one. Removal ignores the
        // flag.
        failure = applyService(clear, id, key, base, model, activate.value_or(!clear));
    }
    if (failure) return *failure;
    // Called after the guard's scope has ended, so the hook may itself call methods that take
    // `settingsLock_`. It runs on the caller's thread, and not at all when the save failed.
    if (onPrefsChanged_) onPrefsChanged_({"aiBaseUrl", "aiModel", "aiActive", "aiServices"});
    return servicesStatus();
}

// The caller must hold `settingsLock_`: this reads the services object, edits a copy and writes it
// back, and two such runs interleaved would lose one service's change.
std::optional<std::string> Chat::applyService(bool clear, const std::string& id, const std::optional<std::string>& key,
                                              const std::string& base, const std::string& model, bool activate) {
    JSONObject saved = services();
    if (clear) {
        saved.erase(id);
        // `storeKey` treats an absent key as blank, so removing a service also deletes its key
        // unless a non-blank one was passed. A refused write returns here, before any preference
        // has changed.
        if (auto failure = storeKey(id, key)) return failure;
        const JSONValue active = prefs_->value(PrefKeys::aiActive);
        if (active.stringValue() && *active.stringValue() == id) {
            std::vector<std::string> names;
            for (const JSONMember& member : saved) names.push_back(member.key);
            // When the active service is removed, the first remaining id in UTF-8 order takes
            // over: with "b" and "a" left, "a" becomes active and its address and model are copied
            // to the flat preferences. Removing an inactive service leaves those three alone.
            std::sort(names.begin(), names.end(), utf8Less);
            if (!names.empty()) {
                const JSONValue& entry = *saved.find(names.front());
                prefs_->set(PrefKeys::aiActive, JSONValue::string(names.front()));
                prefs_->set(PrefKeys::aiBaseUrl, JSONValue::string(textMember(entry, "baseUrl")));
                prefs_->set(PrefKeys::aiModel, JSONValue::string(textMember(entry, "model")));
            } else {
                prefs_->set(PrefKeys::aiActive, JSONValue::string(""));
                prefs_->set(PrefKeys::aiBaseUrl, JSONValue::string(""));
                prefs_->set(PrefKeys::aiModel, JSONValue::string(""));
            }
        }
    } else {
        saved.set(id, serviceEntry(base, model));
        if (activate) {
            prefs_->set(PrefKeys::aiActive, JSONValue::string(id));
            prefs_->set(PrefKeys::aiBaseUrl, JSONValue::string(base));
            prefs_->set(PrefKeys::aiModel, JSONValue::string(model));
        }
        if (key)
            if (auto failure = storeKey(id, key)) return failure;
    }
    // `saved` is moved away only here, at the end, because `entry` above refers into it.
    prefs_->set(PrefKeys::aiServices, JSONValue::object(std::move(saved)));
    return std::nullopt;
}

// Matches by prefix, ignoring ASCII case and trailing slashes, so an address with a longer path
// still finds its preset. The first match in preset order wins, which makes that order matter if
// one preset's address begins another's.
std::string Chat::serviceForBaseAddress(std::string_view address) {
    const std::string text = asciiLowercased(ChatPoster::withoutTrailingSlashes(trimmed(address)));
    if (text.empty()) return "other";
    for (const ChatPreset& preset : chatPresets()) {
        // Every text starts with the empty text, so a preset without an address would otherwise
        // match everything.
        if (preset.baseAddress.empty()) continue;
        const std::string base = asciiLowercased(ChatPoster::withoutTrailingSlashes(std::string(preset.baseAddress)));
        if (text.starts_with(base)) return std::string(preset.id);
    }
    return "other";
}

Chat::Settings Chat::savedSettings(const JSONObject& services, std::string_view id) {
    const JSONValue* entry = services.find(id);
    if (!entry || !entry->objectValue()) return {};
    return {trimmed(textMember(*entry, "baseUrl")), trimmed(textMember(*entry, "model"))};
}

SecretStore::Lookup Chat::lookupKey(std::string_view account) {
    SecretStore::Lookup found = SecretStore::lookup(kKeyService, account);
    // An unusable key is dropped but `answered` is left as it was, so callers see "no key" rather
    // than a silent keyring.
    if (found.secret && (!isValidUtf8(*found.secret) || trimmed(*found.secret).empty())) found.secret.reset();
    return found;
}

std::optional<std::string> Chat::readKey(std::string_view account) { return lookupKey(account).secret; }

std::optional<std::string> Chat::storeKey(std::string_view id, const std::optional<std::string>& key) {
    const std::string trimmedKey = trimmed(key.value_or(""));
    // A blank key means deletion, and the outcome of the erase isn't reported; only a refused
    // write gives a message.
    if (trimmedKey.empty()) {
        SecretStore::erase(kKeyService, keyAccount(id));
        return std::nullopt;
    }
    return SecretStore::write(kKeyService, keyAccount(id), trimmedKey);
}

JSONValue Chat::check(std::string_view baseAddress, std::string_view model, std::string_view key) const {
    if (baseAddress.empty() || model.empty()) return failed("Enter the server address and a model name first");
    const bool anthropic = ChatPoster::isAnthropic(baseAddress);
    JSONObject question;
    question.set("content", JSONValue::string("Reply with the single word: ready"));
    question.set("role", JSONValue::string("user"));
    const std::string body =
        ChatPoster::body(anthropic, model, JSONValue::array({JSONValue::object(std::move(question))}), false);
    auto posted = poster_.post(baseAddress, ChatPoster::endpoint(baseAddress),
                               ChatPoster::headers(anthropic, std::string(key)), body, kCheckSeconds);
    // Each kind below returns its own result shape. That matters because `std::get<ChatAnswer>`
    // after the switch throws if `posted` still holds a failure.
    if (auto* failure = std::get_if<ChatPostFailure>(&posted)) {
        switch (failure->kind) {
        case ChatPostFailure::Kind::refused:
            return failed(failure->text);
        case ChatPostFailure::Kind::status:
            return resultObject(
                {{"ok", JSONValue::boolean(false)},
                 {"status", JSONValue::integer(failure->status)},
                 {"detail", JSONValue::string(ChatPoster::failureText(failure->status, failure->body))}});
        case ChatPostFailure::Kind::unreachable:
            return resultObject({{"ok", JSONValue::boolean(false)},
                                 {"offline", JSONValue::boolean(true)},
                                 {"detail", JSONValue::string("Couldn't reach the server: " + failure->text)}});
        }
    }
    auto& answer = std::get<ChatAnswer>(posted);
    auto collected = answer.collectBody();
    const std::string* bytes = std::get_if<std::string>(&collected);
    // A body that couldn't be collected is decoded as empty text, which isn't JSON, so it ends in
    // the same message as a reply of an unknown shape.
    const auto reply = JSONValue::decode(bytes ? *bytes : std::string());
    const auto text = reply ? ChatPoster::replyText(anthropic, *reply) : std::nullopt;
    if (!text) return failed("The server answered, but not in a shape Roza understands");
    return resultObject({{"ok", JSONValue::boolean(true)}, {"reply", JSONValue::string(trimmed(*text))}});
}

} // namespace roza
