#include "UI/Settings/plain/ChatSettingsState.h"

#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "chat/ChatPresets.h"
#include "platform/SecretStore.h"

#include <algorithm>

namespace roza {

namespace {

bool isLineBreakOrSpace(Scalar c) { return isWhiteSpace(c); }

// Spaces and tabs only, for the model field.
std::string trimmedSpaces(std::string_view text) {
    return trimmedWhere(text, [](Scalar c) {
        return isWhiteSpace(c) && c != '\n' && c != '\r' && c != 0x0B && c != 0x0C && c != 0x85 && c != 0x2028 &&
               c != 0x2029;
    });
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string::npos; });
}

bool hasWhiteSpace(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (isWhiteSpace(decodeUtf8At(text, at))) return true;
    return false;
}

} // namespace

ChatSettingsState::ChatSettingsState(std::shared_ptr<Chat> engine, Hooks hooks)
    : engine_(std::move(engine)), hooks_(std::move(hooks)) {
    if (!hooks_.check) {
        std::weak_ptr<Chat> weak = engine_;
        hooks_.check = [weak](const std::string& base, const std::string& model, const std::string& key) {
            if (auto engine = weak.lock()) return engine->check(base, model, key);
            return JSONValue::null();
        };
    }
    if (!hooks_.readClipboard) hooks_.readClipboard = [] { return std::optional<std::string>(); };
    if (!hooks_.clearClipboard) hooks_.clearClipboard = [] {};
    if (!hooks_.openPage) hooks_.openPage = [](const std::string&) {};
    if (!hooks_.play) hooks_.play = [](Cue) {};
    if (!hooks_.background)
        hooks_.background = [](std::function<void()> work) { ThreadPool::userInitiated().async(std::move(work)); };
    if (!hooks_.keyring) hooks_.keyring = [](std::function<void()> work) { SecretStore::runAside(std::move(work)); };
    if (!hooks_.keysInMemoryOnly) hooks_.keysInMemoryOnly = [] { return SecretStore::memoryOnly(); };
    refresh();
    moreOpen_ = moreSaved();
}

bool ChatSettingsState::moreSaved() const {
    return std::any_of(services_.begin(), services_.end(), [](const Service& service) {
        return service.saved && (service.id == kMoreIds[0] || service.id == kMoreIds[1]);
    });
}

ChatSettingsState::~ChatSettingsState() { alive_.reset(); }

const ChatSettingsState::Service* ChatSettingsState::service(std::string_view id) const {
    for (const Service& service : services_)
        if (service.id == id) return &service;
    return nullptr;
}

std::optional<ChatSettingsState::Note> ChatSettingsState::note(std::string_view id) const {
    const auto found = notes_.find(std::string(id));
    if (found == notes_.end()) return std::nullopt;
    return found->second;
}

void ChatSettingsState::setMoreOpen(bool open) {
    if (open == moreOpen_) return;
    moreOpen_ = open;
    moreDecided_ = true;
    changed();
}

void ChatSettingsState::setOthersOpen(bool open) {
    if (open == othersOpen_) return;
    othersOpen_ = open;
    changed();
}

void ChatSettingsState::setModelDraft(std::string draft) {
    if (draft == modelDraft_) return;
    modelDraft_ = std::move(draft);
    changed();
}

void ChatSettingsState::closeModelEditor() {
    if (!modelFor_) return;
    modelFor_.reset();
    changed();
}

void ChatSettingsState::setNote(const std::string& id, std::optional<Note> note) {
    if (note)
        notes_[id] = std::move(*note);
    else
        notes_.erase(id);
    changed();
}

int ChatSettingsState::observe(std::function<void()> ear) {
    const int id = ++nextEar_;
    ears_[id] = std::move(ear);
    return id;
}

void ChatSettingsState::stopObserving(int ear) { ears_.erase(ear); }

void ChatSettingsState::changed() {
    // An ear may stop listening (or add another) while it is told.
    const auto ears = ears_;
    for (const auto& [id, ear] : ears)
        if (ears_.count(id)) ear();
}

void ChatSettingsState::setBusy(std::optional<Busy> busy) {
    if (busy == busy_) return;
    busy_ = std::move(busy);
    changed();
}

// --- the list ---------------------------------------------------------------------------------------

void ChatSettingsState::refresh() {
    const int asked = ++refreshes_;
    readingKeys_ = true;
    reload(engine_->savedServicesStatus(), false);
    std::weak_ptr<bool> alive = alive_;
    MainTimer::after(SecretStore::kPatience, [this, alive, asked] {
        if (alive.expired() || asked != refreshes_ || !readingKeys_) return;
        for (Service& service : services_)
            if (service.saved) service.keyUnread = true;
        changed();
    });
    std::shared_ptr<Chat> engine = engine_;
    hooks_.keyring([this, alive, engine, asked] {
        engine->reloadSettings();
        auto status = std::make_shared<JSONValue>(engine->servicesStatus());
        MainActor::post([this, alive, asked, status] {
            if (alive.expired() || asked != refreshes_) return;
            readingKeys_ = false;
            reload(*status);
            // The list at construction was read before settings of an earlier version (one
            // "aiBaseUrl") were brought up to date, which may have saved a Gemini or OpenRouter
            // service only now: the fold is decided again, once, as over up-to-date settings.
            if (!moreDecided_) {
                moreDecided_ = true;
                if (const bool open = moreSaved(); open != moreOpen_) {
                    moreOpen_ = open;
                    changed();
                }
            }
        });
    });
}

void ChatSettingsState::reload(const JSONValue& status) { reload(status, true); }

void ChatSettingsState::reload(const JSONValue& status, bool withKeys) {
    const JSONValue* list = status.objectValue() ? status.valueForKey("services") : nullptr;
    if (!list || !list->arrayValue()) return;
    std::vector<Service> read;
    for (const JSONValue& element : *list->arrayValue()) {
        const JSONValue* id = element.valueForKey("id");
        if (!id || !id->stringValue()) continue;
        const auto text = [&](const char* key) {
            const JSONValue* value = element.valueForKey(key);
            return value && value->stringValue() ? *value->stringValue() : std::string();
        };
        const auto flag = [&](const char* key) {
            const JSONValue* value = element.valueForKey(key);
            return value && value->boolValue().value_or(false);
        };
        Service row{*id->stringValue(), text("baseUrl"), text("model"),    flag("hasKey"),
                    flag("saved"),      flag("active"),  flag("keyUnread")};
        if (!withKeys) {
            const Service* before = service(row.id);
            row.hasKey = before && before->hasKey;
            row.keyUnread = before && before->keyUnread;
        }
        read.push_back(std::move(row));
    }
    std::vector<Service> ordered;
    const auto take = [&](std::string_view id) {
        const auto found = std::find_if(read.begin(), read.end(), [&](const Service& s) { return s.id == id; });
        if (found != read.end()) ordered.push_back(*found);
    };
    for (std::string_view id : kMainIds) take(id);
    for (std::string_view id : kMoreIds) take(id);
    services_ = std::move(ordered);
    changed();
}

std::string ChatSettingsState::statusLine(const Service& service) {
    if (service.saved && service.keyUnread) return "Its key couldn't be read from the keyring yet";
    if (service.active) return "Answers Ask AI";
    if (service.saved) return "Ready. Click Use to switch to it.";
    if (service.id == "chatgpt") return "Needs an OpenAI key, billed apart from ChatGPT Plus";
    if (service.id == "claude") return "Needs an Anthropic key, billed apart from Claude Pro";
    if (service.id == "gemini") return "Needs a Google AI Studio key, free to start";
    return "One key for many AI models";
}

std::vector<ChatSettingsState::MenuRow> ChatSettingsState::menu(const std::string& id) {
    std::weak_ptr<bool> alive = alive_;
    const auto act = [this, alive, id](void (ChatSettingsState::*operation)(const std::string&)) {
        return [this, alive, id, operation] {
            if (!alive.expired()) (this->*operation)(id);
        };
    };
    return {{"Paste a new key", "copy", false, act(&ChatSettingsState::pasteKey)},
            {"Get a new key", "link", false, act(&ChatSettingsState::getKey)},
            {"Change model", "pencil", false, act(&ChatSettingsState::openModel)},
            {"Remove", "trash", true, act(&ChatSettingsState::remove)}};
}

// --- names ------------------------------------------------------------------------------------------

std::string ChatSettingsState::displayName(std::string_view id) {
    if (id == "chatgpt") return "ChatGPT";
    if (id == "claude") return "Claude";
    if (id == "gemini") return "Gemini";
    return "OpenRouter";
}

std::string ChatSettingsState::vendorName(std::string_view id) {
    if (id == "chatgpt") return "OpenAI";
    if (id == "claude") return "Anthropic";
    if (id == "gemini") return "Google";
    return "OpenRouter";
}

std::string ChatSettingsState::keyPage(std::string_view id) {
    if (id == "chatgpt") return "https://platform.openai.com/api-keys";
    if (id == "claude") return "https://console.anthropic.com/settings/keys";
    if (id == "gemini") return "https://aistudio.google.com/app/apikey";
    return "https://openrouter.ai/settings/keys";
}

std::string ChatSettingsState::keyHint(std::string_view id) {
    return "Make a key on " + vendorName(id) + "'s page and copy it. Then come back and click Paste key.";
}

std::string ChatSettingsState::defaultBase(std::string_view id) {
    const ChatPreset* preset = chatPreset(id);
    return preset ? std::string(preset->baseAddress) : std::string();
}

std::string ChatSettingsState::defaultModel(std::string_view id) {
    const ChatPreset* preset = chatPreset(id);
    return preset && preset->defaultModel ? std::string(*preset->defaultModel) : std::string();
}

std::optional<std::string> ChatSettingsState::keyService(std::string_view text) {
    const std::string key = trimmedWhere(text, isLineBreakOrSpace);
    const std::size_t length = scalarCount(key);
    if (length < 20 || length > 400) return std::nullopt;
    if (hasWhiteSpace(key)) return std::nullopt;
    // Anthropic's and OpenRouter's prefixes begin with OpenAI's, so they come first.
    if (key.starts_with("sk-ant-")) return "claude";
    if (key.starts_with("sk-or-")) return "openrouter";
    if (key.starts_with("AIza")) return "gemini";
    if (key.starts_with("sk-")) return "chatgpt";
    return std::nullopt;
}

std::string ChatSettingsState::failureText(std::string_view id, const JSONValue& answer) {
    const std::string vendor = vendorName(id);
    const JSONValue* offline = answer.valueForKey("offline");
    if (offline && offline->boolValue() == true)
        return "Couldn't reach " + vendor + ". Check the internet, then paste again.";
    const JSONValue* detailValue = answer.valueForKey("detail");
    const std::string detail = detailValue && detailValue->stringValue() ? *detailValue->stringValue() : std::string();
    const std::string lowered = fullLowercased(detail);
    if (containsAny(lowered, {"credit", "quota", "billing", "balance", "payment"}))
        return "Your " + vendor + " account needs credit first. Add some on their site, then paste again.";
    const std::string refused = vendor + " didn't accept that key. Copy it again, then paste.";
    const JSONValue* status = answer.valueForKey("status");
    if (status && status->integerValue() && (*status->integerValue() == 401 || *status->integerValue() == 403))
        return refused;
    if (containsAny(lowered, {"api key", "api_key", "invalid x-api-key", "authentication", "refused the key"}))
        return refused;
    if (!detail.empty()) return vendor + " said: " + detail;
    return vendor + " didn't answer. Try again in a moment.";
}

// --- the actions --------------------------------------------------------------------------------------

void ChatSettingsState::fail(const std::string& id, const std::string& text) {
    notes_[id] = {text, true};
    hooks_.play(Cue::inlineError);
    changed();
}

void ChatSettingsState::save(const std::string& id, const std::string& base, const std::string& model,
                             std::optional<std::string> key, bool activate,
                             std::function<void(ChatSettingsState&, bool inMemoryOnly)> saved) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<Chat> engine = engine_;
    auto inMemoryOnly = hooks_.keysInMemoryOnly;
    // A keyring slow to answer is said so on the row; the save's own answer replaces the words.
    const std::optional<Busy> job = busy_;
    MainTimer::after(SecretStore::kPatience, [this, alive, id, job] {
        if (!alive.expired() && job && busy_ == job)
            setNote(id, Note{"Waiting for the keyring to answer\u2026", false});
    });
    hooks_.keyring(
        [this, alive, engine, id, base, model, key = std::move(key), activate, saved = std::move(saved), inMemoryOnly] {
            auto result = std::make_shared<SaveResult>(engine->saveService(id, base, model, key, activate));
            const bool memory = key && !key->empty() && inMemoryOnly();
            MainActor::post([this, alive, id, result, memory, saved] {
                if (alive.expired()) return;
                busy_.reset();
                if (const auto* failure = std::get_if<std::string>(result.get())) {
                    fail(id, *failure);
                    return;
                }
                reload(std::get<JSONValue>(*result));
                saved(*this, memory);
            });
        });
}

void ChatSettingsState::use(const std::string& id) {
    const Service* found = service(id);
    if (!found) return;
    setBusy(Busy{id, "use"});
    save(id, found->base, found->model, std::nullopt, true, [id](ChatSettingsState& state, bool) {
        state.setNote(id, Note{"Ask AI answers with " + displayName(id) + " now.", false});
    });
}

void ChatSettingsState::getKey(const std::string& id) {
    if (!service(id)) return;
    hooks_.openPage(keyPage(id));
    setNote(id, Note{keyHint(id), false});
}

void ChatSettingsState::pasteKey(const std::string& id) {
    const Service* found = service(id);
    if (!found || busy_) return;
    const std::string key = trimmedWhere(hooks_.readClipboard().value_or(""), isLineBreakOrSpace);
    const auto owner = keyService(key);
    if (!owner) {
        fail(id, "No key copied yet. Copy it on " + vendorName(id) + "'s page, then click Paste key.");
        return;
    }
    if (*owner != id) {
        const std::string name = displayName(*owner);
        fail(id, "That's a " + name + " key. Paste it on the " + name + " row.");
        return;
    }
    const std::string base = found->base.empty() ? defaultBase(id) : found->base;
    const std::string model = found->saved && !found->model.empty() ? found->model : defaultModel(id);
    busy_ = Busy{id, "paste"};
    notes_.erase(id);
    changed();
    connect(id, base, model, key);
}

void ChatSettingsState::connect(const std::string& id, const std::string& base, const std::string& model,
                                const std::string& key) {
    std::weak_ptr<bool> alive = alive_;
    auto check = hooks_.check;
    hooks_.background([this, alive, check, id, base, model, key] {
        auto answer = std::make_shared<JSONValue>(check(base, model, key));
        MainActor::post([this, alive, answer, id, base, model, key] {
            if (alive.expired()) return;
            busy_.reset();
            const JSONValue* ok = answer->valueForKey("ok");
            if (!ok || ok->boolValue() != true) {
                fail(id, failureText(id, *answer));
                return;
            }
            busy_ = Busy{id, "paste"};
            changed();
            save(id, base, model, key, true, [id, key](ChatSettingsState& state, bool memory) {
                // The key leaves the clipboard once it is kept, unless something else was copied since.
                if (const auto held = state.hooks_.readClipboard())
                    if (trimmedWhere(*held, isLineBreakOrSpace) == key) state.hooks_.clearClipboard();
                state.hooks_.play(Cue::inlineSuccess);
                std::string text = "Connected. Ask AI answers with " + displayName(id) + " now.";
                if (memory) text += " Kept until Roza quits: no keyring answered.";
                state.setNote(id, Note{text, false});
            });
        });
    });
}

void ChatSettingsState::openModel(const std::string& id) {
    const Service* found = service(id);
    if (!found) return;
    modelFor_ = id;
    modelDraft_ = !found->model.empty() ? found->model : defaultModel(id);
    notes_.erase(id);
    changed();
}

void ChatSettingsState::saveModel(const std::string& id) {
    const Service* found = service(id);
    if (!found) return;
    const std::string model = trimmedSpaces(modelDraft_);
    const std::string base = found->base.empty() ? defaultBase(id) : found->base;
    setBusy(Busy{id, "save"});
    save(id, base, model, std::nullopt, found->active, [id, model](ChatSettingsState& state, bool) {
        state.modelFor_.reset();
        state.setNote(id, Note{"Model changed to " + model + ".", false});
    });
}

void ChatSettingsState::remove(const std::string& id) {
    setBusy(Busy{id, "remove"});
    save(id, "", "", std::string(), false, [id](ChatSettingsState& state, bool) {
        state.modelFor_.reset();
        state.setNote(id, Note{"Removed. Add it again any time.", false});
    });
}

} // namespace roza
