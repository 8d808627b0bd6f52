// Asking a question: the system prompt, the streamed request to the active service, the pieces of
// the reply as they arrive and the one result, and stopping an ask under way.

#include "base/Text.h"
#include "base/ThreadPool.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"
#include "chat/SSELines.h"

#include <chrono>

namespace roza {

namespace {

// Gives the outcomes below one shape, an object whose "ok" member tells success from failure; each
// failure adds a "reason" that a caller can switch on.
JSONValue result(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

// The one outcome that carries "ready": false, so a caller can tell missing settings from a
// request that failed.
JSONValue notConfigured() {
    return result({{"ready", JSONValue::boolean(false)},
                   {"ok", JSONValue::boolean(false)},
                   {"reason", JSONValue::string("not-configured")}});
}

JSONValue failedWith(std::string detail) {
    return result({{"ok", JSONValue::boolean(false)},
                   {"reason", JSONValue::string("error")},
                   {"detail", JSONValue::string(std::move(detail))}});
}

// For an ask stopped before a reply body was there to read. It has no "text" member, while
// cancelledWith has one even when the text is empty.
JSONValue cancelled() {
    return result({{"ok", JSONValue::boolean(false)}, {"reason", JSONValue::string("cancelled")}});
}

JSONValue cancelledWith(std::string text) {
    return result({{"ok", JSONValue::boolean(false)},
                   {"reason", JSONValue::string("cancelled")},
                   {"text", JSONValue::string(std::move(text))}});
}

// For a reply that broke off: the text received so far goes along with the error, so the caller
// can keep what was already shown.
JSONValue failedWith(std::string detail, std::string text) {
    return result({{"ok", JSONValue::boolean(false)},
                   {"reason", JSONValue::string("error")},
                   {"detail", JSONValue::string(std::move(detail))},
                   {"text", JSONValue::string(std::move(text))}});
}

JSONValue complete(std::string text) {
    return result({{"ok", JSONValue::boolean(true)}, {"text", JSONValue::string(std::move(text))}});
}

// Wall-clock milliseconds since the epoch, cut to whole ones before the conversion to double.
double nowMillis() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

// Storing the work and testing the flag happen under one lock, so a cancel on another thread is
// not lost. If cancel came first, the flag is found set here and the work is aborted at once; if
// it comes later, it finds the work in work_.
void Chat::Ask::attach(std::shared_ptr<Http::Abort> work) {
    std::lock_guard guard(lock_);
    work_ = std::move(work);
    if (flag_ && work_) work_->abort();
}

void Chat::Ask::cancel() {
    std::shared_ptr<Http::Abort> work;
    {
        std::lock_guard guard(lock_);
        flag_ = true;
        work = work_;
    }
    // Aborted outside the lock, on a shared copy, so the ask's own thread can still call
    // cancelled() meanwhile and the work stays alive during the call.
    if (work) work->abort();
}

bool Chat::Ask::cancelled() {
    std::lock_guard guard(lock_);
    return flag_;
}

// The pool's tasks hold a bare pointer to this object, so it must outlive them: the wait ends only
// when each started ask has counted itself out.
Chat::~Chat() {
    cancel();
    std::unique_lock guard(lock_);
    ended_.wait(guard, [&] { return running_ == 0; });
}

// Takes no lock, and asks read both providers without one on pool threads, so set them before the
// first ask. The providers themselves must be fit to run on those threads.
void Chat::setProviders(LibraryProvider library, BoardProvider board) {
    library_ = std::move(library);
    board_ = std::move(board);
}

void Chat::ask(JSONValue conversation, PieceHandler onPiece, Completion done) {
    auto ask = std::make_shared<Ask>();
    {
        std::lock_guard guard(lock_);
        active_ = ask; // an earlier ask still running is left alone
        // Counted here on the caller's thread, not inside the task, so that a destructor running
        // before the task starts still waits for it.
        ++running_;
    }
    ThreadPool::userInitiated().async([this, ask, conversation = std::move(conversation), onPiece = std::move(onPiece),
                                       done = std::move(done)] {
        // Read once per ask, so the search and the summary below work from the same state of the
        // library.
        const std::optional<LibraryReading> reading = library_ ? library_() : std::nullopt;
        const std::optional<std::string> board = board_ ? board_() : std::nullopt;
        // Both lambdas capture locals by reference, which holds because withSystemPrompt calls
        // them, if at all, before it returns.
        const JSONValue messages = withSystemPrompt(
            conversation,
            [&](const std::string& question) {
                return reading ? AskSearch::shared().foundLines(question, 12, *reading) : std::vector<std::string>();
            },
            [&](const std::string& question) {
                return librarySummary(question, reading ? &*reading : nullptr, board, nowMillis(), Calendar::current());
            });
        JSONValue outcome = stream(messages, onPiece, *ask);
        {
            std::lock_guard guard(lock_);
            active_.reset();
        }
        // Called without the lock, so the handler may start another ask. It must not destroy this
        // Chat: the ask is still counted in running_, and the destructor would wait for the very
        // thread it runs on.
        if (done) done(std::move(outcome));
        std::lock_guard guard(lock_);
        --running_;
        // Notified with the lock held, so the destructor cannot wake and destroy ended_ while this
        // call is still using it.
        ended_.notify_all();
    });
}

// Moving the ask out of active_ makes a second cancel do nothing. Its work is aborted after lock_
// is released.
void Chat::cancel() {
    std::shared_ptr<Ask> ask;
    {
        std::lock_guard guard(lock_);
        ask = std::move(active_);
        active_.reset();
    }
    if (ask) ask->cancel();
}

JSONValue Chat::stream(const JSONValue& messages, const PieceHandler& onPiece, Ask& ask) {
    // One snapshot serves the whole ask, so address, model, key and service belong together even
    // if the settings change meanwhile.
    const Snapshot snapshot = settingsSnapshot();
    const Settings& settings = snapshot.settings;
    if (settings.baseAddress.empty() || settings.model.empty()) return notConfigured();
    // A key the keyring gave no word of is not taken for none: a question goes without it only to a
    // local server, which needs none.
    if (!snapshot.keyRead && snapshot.service != "local") return failedWith(std::string(kKeyUnread));
    // The same flag picks the body, the headers and, further down, the reader of each event; the
    // three must agree on the service's form.
    const bool anthropic = ChatPoster::isAnthropic(settings.baseAddress);
    const std::string body = ChatPoster::body(anthropic, settings.model, messages, true);

    // Stopped at once when the ask was cancelled before it got here.
    auto work = std::make_shared<Http::Abort>();
    ask.attach(work);
    auto posted = poster_.post(settings.baseAddress, ChatPoster::endpoint(settings.baseAddress),
                               ChatPoster::headers(anthropic, snapshot.key), body, kAskSeconds, work);
    // An abort can surface as a failed send or as a refusing status whose body was cut short, so
    // those two kinds ask about a cancel first. A refusal is reported as it is.
    if (auto* failure = std::get_if<ChatPostFailure>(&posted)) {
        switch (failure->kind) {
        case ChatPostFailure::Kind::refused:
            return failedWith(failure->text);
        case ChatPostFailure::Kind::status:
            if (ask.cancelled()) return cancelled();
            return failedWith(ChatPoster::failureText(failure->status, failure->body));
        case ChatPostFailure::Kind::unreachable:
            if (ask.cancelled()) return cancelled();
            return failedWith("Couldn't reach the server: " + failure->text);
        }
    }
    ChatAnswer& answer = std::get<ChatAnswer>(posted);
    // post hands back a local server's redirect as an answer, so a 302 from there ends here as
    // "HTTP 302".
    if (answer.status < 200 || answer.status > 299) return failedWith("HTTP " + std::to_string(answer.status));
    if (!answer.body) return ask.cancelled() ? cancelledWith({}) : complete({});

    std::string text;
    SSELines reader(*answer.body);
    for (;;) {
        const SSELines::Step step = reader.next();
        switch (step.kind) {
        case SSELines::Step::Kind::failure:
        case SSELines::Step::Kind::notText:
            if (ask.cancelled()) return cancelledWith(std::move(text));
            return failedWith("Stream read failed.", std::move(text));
        case SSELines::Step::Kind::end:
            if (ask.cancelled()) return cancelledWith(std::move(text));
            return complete(std::move(text));
        case SSELines::Step::Kind::line:
            break;
        }
        // Tested before the line is used, so a piece that arrives after a cancel was noticed is
        // neither added nor handed on.
        if (ask.cancelled()) return cancelledWith(std::move(text));
        // Other lines of the event stream, such as event names and the blank lines between events,
        // carry no text. The five characters of "data:" are cut off and trimming takes the
        // optional space after it.
        if (!step.text.starts_with("data:")) continue;
        const std::string payload = trimmed(step.text.substr(5));
        // "[DONE]" is only skipped; the loop ends when the reader reports the end of the stream.
        if (payload.empty() || payload == "[DONE]") continue;
        const std::optional<JSONValue> event = JSONValue::decode(payload);
        if (!event) continue;
        // A service can report an error inside a stream that began with a success status, so each
        // event is tested for one before its text is read.
        if (const JSONValue* error = event->valueForKey("error")) {
            const JSONValue* message = error->valueForKey("message");
            return failedWith(message && message->stringValue() ? *message->stringValue()
                                                                : std::string("The server reported an error"),
                              std::move(text));
        }
        const std::optional<std::string> piece = ChatPoster::deltaText(anthropic, *event);
        if (!piece || piece->empty()) continue;
        text += *piece;
        // Runs on the ask's pool thread. The pieces joined in order equal the "text" of the final
        // result.
        if (onPiece) onPiece(*piece);
    }
}

} // namespace roza
