#pragma once

// The Ask AI engine's side that talks to a chat service: the six services a user picks from, their
// settings in the preferences (one saved entry per service and the active one), their keys in the
// keyring, the readiness the chat rail asks, the status and the saving the AI settings use, and the
// service check. Every operation is synchronous, may be called from any thread and blocks it for the
// keyring or the network: the window calls them off the main thread.

#include "base/Calendar.h"
#include "base/JSONValue.h"
#include "chat/ChatPoster.h"
#include "library/LibraryReading.h"
#include "platform/HttpClient.h"
#include "platform/SecretStore.h"
#include "prefs/Prefs.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

// A span of time a question names ("last week"): from `from` (included) to just before `to`, both in
// milliseconds since 1970, and the span in the words the library summary uses.
struct TimeSpan {
    double from = 0;
    double to = 0;
    std::string words;
    bool operator==(const TimeSpan&) const = default;
};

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

    // The whole exchange of one question, streaming included.
    static constexpr double kAskSeconds = 120;
    // What a question says when the keyring gave no word of the service's key (it did not answer,
    // or refused to read): nothing is sent without it.
    static constexpr std::string_view kKeyUnread = "Your key couldn't be read from the keyring. Try again in a moment.";

    Chat(std::shared_ptr<Prefs> prefs, ChatPoster poster, PrefsChanged onPrefsChanged = {});
    // Cancels the ask under way and waits until every ask of this engine has ended.
    ~Chat();
    Chat(const Chat&) = delete;
    Chat& operator=(const Chat&) = delete;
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
    // The address, model and key a question is sent with, read together, so that a save between
    // them never pairs one service's address with another's key.
    struct Snapshot {
        Settings settings;
        std::optional<std::string> key;
        std::string service; // the active service's id
        bool keyRead = true; // false when the keyring gave no word of the key
    };
    Snapshot settingsSnapshot();
    // {"ready": true, "reason": "ready", "model"} or {"ready": false, "reason": "not-configured"}. From
    // the preferences alone, at once: no keyring call, no lock, so the window may ask it.
    JSONValue readiness() const;
    // {"active", "baseUrl", "model", "hasKey", "services": one row per preset}, with "keyUnread" true
    // on the status and on each row whose key the keyring did not give (no answer, or a refusal).
    JSONValue servicesStatus();
    // The same from the preferences alone, at once: nothing brought up to date, no lock taken and no
    // key read (every row's "keyUnread" true), for the window until the keyring answers.
    JSONValue savedServicesStatus() const;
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
    // The same, and whether the keyring answered.
    static SecretStore::Lookup lookupKey(std::string_view account);
    // Stores the trimmed key for the service, or deletes it when blank or absent; the keyring's
    // message when it refused.
    static std::optional<std::string> storeKey(std::string_view id, const std::optional<std::string>& key);

    // Sends one tiny question with exactly these settings and reads the whole reply:
    // {"ok": true, "reply"} or {"ok": false, "detail"} with "status" or "offline" where they apply.
    JSONValue check(std::string_view baseAddress, std::string_view model, std::string_view key) const;

    const ChatPoster& poster() const { return poster_; }

    // The library questions are about and the board the window shows; both are called from the
    // ask's thread. Set before the first ask.
    using LibraryProvider = std::function<std::optional<LibraryReading>()>;
    using BoardProvider = std::function<std::optional<std::string>()>;
    void setProviders(LibraryProvider library, BoardProvider board);
    // Replaces the hook the settings operations tell of the preferences they changed. Set before the
    // engine is shared.
    void setPrefsChanged(PrefsChanged onPrefsChanged) { onPrefsChanged_ = std::move(onPrefsChanged); }

    // One question under way: its cancelled flag and the stop handle of its transfer.
    class Ask {
    public:
        // Keeps the transfer's stop handle; stops it at once when the ask was cancelled already.
        void attach(std::shared_ptr<Http::Abort> work);
        // Sets the flag and stops the transfer.
        void cancel();
        bool cancelled();

    private:
        std::mutex lock_;
        bool flag_ = false;
        std::shared_ptr<Http::Abort> work_;
    };

    using PieceHandler = std::function<void(const std::string& piece)>;
    using Completion = std::function<void(JSONValue result)>;
    // Sends the conversation ({"role", "content"} objects, oldest first) to the active service with
    // the system prompt its last question calls for. Returns at once; the work runs on the thread
    // pool, where `onPiece` gets each non-empty piece of the reply in order and `done` the one
    // result: {"ok": true, "text"}, or {"ok": false, "reason": "error" | "cancelled" |
    // "not-configured"} with "detail" for an error and "text" once streaming began.
    void ask(JSONValue conversation, PieceHandler onPiece, Completion done);
    // Stops the ask under way, if any: a send or a read under way ends at once. Any thread.
    void cancel();
    // The body of an ask: sends the messages and reads the stream.
    JSONValue stream(const JSONValue& messages, const PieceHandler& onPiece, Ask& ask);

    // How a question is answered: from the saves that match it, from counted facts of the library,
    // or without the library.
    enum class QuestionMode { search, facts, general };

    // The question lowercased, with its letters, digits and apostrophes kept and every run of other
    // characters between them made one blank.
    static std::string plainText(std::string_view text);
    // The span the question names, reckoned from `now` in the calendar; nothing when it names none.
    static std::optional<TimeSpan> timeSpan(std::string_view question, double now, const Calendar& calendar);
    // The mode of a question, with the current time and calendar (or the given ones).
    static QuestionMode questionMode(std::string_view question);
    static QuestionMode questionMode(std::string_view question, double now, const Calendar& calendar);

    // The lines of the saves matching a question, and the counted facts of the library for one.
    using FoundLinesProvider = std::function<std::vector<std::string>(const std::string& question)>;
    using SummaryProvider = std::function<std::string(const std::string& question)>;
    // The conversation with the system message its last question's mode calls for put first, or the
    // conversation unchanged (not an array, a system message of its own, no question). Calls at most
    // one provider.
    static JSONValue withSystemPrompt(const JSONValue& conversation, const FoundLinesProvider& foundLines,
                                      const SummaryProvider& summary);
    // The counted facts of the library for a question, one per line; `board` is the board the window
    // shows. Days and spans are reckoned in the calendar.
    static std::string librarySummary(std::string_view question, const LibraryReading* reading,
                                      const std::optional<std::string>& board, double now, const Calendar& calendar);
    // "12 pictures, 2 videos, 1 font".
    static std::string kindSummary(const std::vector<const LibraryItem*>& items);
    // The day an item was saved, "Tue 4 Mar 2025", in the time zone (the machine's when empty).
    static std::string savedDate(const LibraryItem& item, const std::string& timeZone = "");

private:
    std::optional<std::string> applyService(bool clear, const std::string& id, const std::optional<std::string>& key,
                                            const std::string& baseAddress, const std::string& model, bool activate);
    JSONObject services() const;
    JSONValue statusWith(const std::string& active, const Settings& current,
                         const std::function<SecretStore::Lookup(std::string_view account)>& key) const;

    std::string activeServiceNow() const;
    Settings settingsNow(const std::string& id) const;

    std::shared_ptr<Prefs> prefs_;
    ChatPoster poster_;
    LibraryProvider library_;
    BoardProvider board_;
    PrefsChanged onPrefsChanged_;
    // Held through the migration, each save's writing step and each snapshot. A lock of its own, not the
    // ask's: a keyring call can wait for the person to unlock the keyring, and Stop must not wait with it.
    std::mutex settingsLock_;

    std::mutex lock_; // guards active_ and running_
    std::condition_variable ended_;
    std::shared_ptr<Ask> active_;
    int running_ = 0;
};

} // namespace roza
