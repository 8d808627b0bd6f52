#pragma once

// The chat services half of the AI settings: which services answer Ask AI, and everything a person
// does to them (switch, open the key page, paste and check a key, change the model, remove). It keeps
// no settings of its own: every change goes through the engine's save, and the list is rebuilt from
// the engine's status after each one. The engine's saves and checks block (keyring, network), so they
// run away from the main thread (the keyring's worker, the thread pool) and their answers come back on
// the main thread; `busy` covers the wait, and an answer that finds the state gone is dropped. The
// list comes at once from the preferences; a key the keyring has not given within its patience is
// said to be unread on its row. What a person sees of an action is one note line
// under the service's row and a sound. Main thread.

#include "base/JSONValue.h"
#include "chat/Chat.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class ChatSettingsState {
public:
    struct Service {
        std::string id;
        std::string base;  // as the engine reports it: the saved address, else the preset's
        std::string model; // the saved model, or empty
        bool hasKey = false;
        bool saved = false;
        bool active = false;
        bool keyUnread = false; // the keyring did not give the key (no answer, or a refusal)
        bool operator==(const Service&) const = default;
    };
    struct Note {
        std::string text;
        bool isError = false;
        bool operator==(const Note&) const = default;
    };
    // Jobs: "use", "paste", "save", "remove".
    struct Busy {
        std::string id;
        std::string job;
        bool operator==(const Busy&) const = default;
    };
    enum class Cue { inlineError, inlineSuccess };
    // One row of a service's "more" menu; the view draws it as a menu item.
    struct MenuRow {
        std::string title;
        std::string glyph;
        bool destructive = false;
        std::function<void()> action;
    };

    // What the state reaches outside itself; the settings window puts in the desktop's.
    struct Hooks {
        // Tests a key with one small request; blocks, run on the pool. The engine's check by default.
        std::function<JSONValue(const std::string& base, const std::string& model, const std::string& key)> check;
        // The clipboard's plain text, or none; and clearing it.
        std::function<std::optional<std::string>()> readClipboard;
        std::function<void()> clearClipboard;
        // Opens a web page in the default browser.
        std::function<void(const std::string& address)> openPage;
        std::function<void(Cue)> play;
        // Runs blocking work away from the main thread (the user-initiated pool by default).
        std::function<void(std::function<void()>)> background;
        // Runs the engine's keyring work (reads of the status, saves) away from the main thread, in
        // the order given (the keyring's own worker by default).
        std::function<void(std::function<void()>)> keyring;
        // Whether keys are kept only in memory for this run (no keyring answered).
        std::function<bool()> keysInMemoryOnly;
    };

    // The main list, then the folded one; the pane shows no other service.
    static constexpr std::string_view kMainIds[] = {"chatgpt", "claude"};
    static constexpr std::string_view kMoreIds[] = {"gemini", "openrouter"};

    // Over its own engine: brings older settings up to date, reads the list, and opens the "More
    // services" fold when Gemini or OpenRouter is saved. Hooks left empty get the defaults.
    ChatSettingsState(std::shared_ptr<Chat> engine, Hooks hooks);
    ~ChatSettingsState();
    ChatSettingsState(const ChatSettingsState&) = delete;
    ChatSettingsState& operator=(const ChatSettingsState&) = delete;

    Chat& engine() const { return *engine_; }
    Hooks& hooks() { return hooks_; }

    const std::vector<Service>& services() const { return services_; }
    const Service* service(std::string_view id) const;
    const std::optional<std::string>& modelFor() const { return modelFor_; }
    const std::string& modelDraft() const { return modelDraft_; }
    const std::optional<Busy>& busy() const { return busy_; }
    const std::map<std::string, Note>& notes() const { return notes_; }
    std::optional<Note> note(std::string_view id) const;
    bool moreOpen() const { return moreOpen_; }
    // The keyring's answer to the last refresh has not come yet.
    bool readingKeys() const { return readingKeys_; }
    bool othersOpen() const { return othersOpen_; }

    void setMoreOpen(bool open);
    void setOthersOpen(bool open);
    void setModelDraft(std::string draft);
    // Closes the model editor; the draft stays until it opens again.
    void closeModelEditor();
    void setNote(const std::string& id, std::optional<Note> note);

    // Told after every change of a published field. Returns the ear to stop with.
    int observe(std::function<void()> ear);
    void stopObserving(int ear);

    // Rebuilds the list from the preferences at once, then, aside, brings older settings up to date
    // and reads the engine's status, keys included (each time the settings window opens). Returns at
    // once; while the keyring has not answered past its patience, the saved rows' keys read unread.
    void refresh();
    // Rebuilds the list from a services status; anything but an object with a "services" array
    // leaves it as it was.
    void reload(const JSONValue& status);

    // The row's second line.
    static std::string statusLine(const Service& service);
    // The row's "more" menu; each action holds the state weakly.
    std::vector<MenuRow> menu(const std::string& id);

    void use(const std::string& id);
    void getKey(const std::string& id);
    void pasteKey(const std::string& id);
    // Opens the row's model editor with the saved model, else the service's default.
    void openModel(const std::string& id);
    void saveModel(const std::string& id);
    void remove(const std::string& id);

    // "ChatGPT", "Claude", "Gemini", else "OpenRouter"; and the service's company.
    static std::string displayName(std::string_view id);
    static std::string vendorName(std::string_view id);
    // The page where a key for the service is made.
    static std::string keyPage(std::string_view id);
    // What to do on the key page: "Make a key on OpenAI's page and copy it. Then come back and click
    // Paste key."
    static std::string keyHint(std::string_view id);
    // The preset's base address, or empty.
    static std::string defaultBase(std::string_view id);
    // The engine's default model, or empty.
    static std::string defaultModel(std::string_view id);
    // The service a pasted text is a key of, by its published prefix: 20 to 400 characters once
    // trimmed, no white space inside; none otherwise.
    static std::optional<std::string> keyService(std::string_view text);
    // The words for a failed check answer.
    static std::string failureText(std::string_view id, const JSONValue& answer);

private:
    using SaveResult = std::variant<JSONValue, std::string>;
    // Runs the engine's save on the pool; back on the main thread, while the state lives, `busy` ends
    // and a failure is told on the row, or the list is read from the new status and `saved` runs
    // (told whether the key given is kept only in memory).
    void save(const std::string& id, const std::string& base, const std::string& model, std::optional<std::string> key,
              bool activate, std::function<void(ChatSettingsState&, bool inMemoryOnly)> saved);
    void connect(const std::string& id, const std::string& base, const std::string& model, const std::string& key);
    void fail(const std::string& id, const std::string& text);
    // `withKeys` false: the status read no key, so each row keeps what the keyring last said of its key.
    void reload(const JSONValue& status, bool withKeys);
    void setBusy(std::optional<Busy> busy);
    void changed();
    // Whether a service of the "More services" fold is saved.
    bool moreSaved() const;

    std::shared_ptr<Chat> engine_;
    Hooks hooks_;
    std::vector<Service> services_;
    std::optional<std::string> modelFor_;
    std::string modelDraft_;
    std::optional<Busy> busy_;
    std::map<std::string, Note> notes_;
    bool moreOpen_ = false;
    // The fold is decided again from the first list of up-to-date settings, unless the person (or a
    // reveal) opened or closed it first.
    bool moreDecided_ = false;
    bool othersOpen_ = false;
    bool readingKeys_ = false;
    int refreshes_ = 0;
    std::map<int, std::function<void()>> ears_;
    int nextEar_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace roza
