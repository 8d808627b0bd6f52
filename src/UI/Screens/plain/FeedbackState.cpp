/*
 * Holds one feedback message while it is written and takes it through one Send at a time. Setters
 * change a field and then tell the observers, which read the new values back. submit() picks the
 * road: e-mail when there are pictures, otherwise the signal service if the computer is online.
 * Both roads end in finish(), which clears the sending flag and either closes the sheet with a
 * notice or sets the failure line. Answers may come after the state is gone, so the callbacks hold
 * a weak handle instead of the state itself.
 */
#include "UI/Screens/plain/FeedbackState.h"

#include "base/Text.h"
#include "prefs/Command.h"

#include <algorithm>
#include <array>

namespace roza {

namespace {

struct KindTexts {
    FeedbackKind kind;
    std::string_view raw, title, prompt, glyph;
};

// The rows must stand in the order of the enum, because textsOf() uses the enum's value as the
// index: idea is 1 and takes the second row. A new kind needs its row at the same position, and a
// place in the lists below.
constexpr std::array<KindTexts, 5> kinds = {{
    {FeedbackKind::broke, "broke", "Something broke", "What went wrong?", "warning"},
    {FeedbackKind::idea, "idea", "An idea", "What would you like Roza to do?", "bulb"},
    {FeedbackKind::love, "love", "I love it", "What do you love about it?", "heart"},
    {FeedbackKind::question, "question", "A question", "What would you like to know?", "question"},
    {FeedbackKind::other, "other", "Something else", "Tell me anything.", "more"},
}};

const KindTexts& textsOf(FeedbackKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

} // namespace

namespace FeedbackKinds {

const std::vector<FeedbackKind>& all() {
    static const std::vector<FeedbackKind> list = {FeedbackKind::broke, FeedbackKind::idea, FeedbackKind::love,
                                                   FeedbackKind::question, FeedbackKind::other};
    return list;
}

const std::vector<FeedbackKind>& tiles() {
    static const std::vector<FeedbackKind> list = {FeedbackKind::broke, FeedbackKind::idea, FeedbackKind::love,
                                                   FeedbackKind::question};
    return list;
}

std::string_view rawValue(FeedbackKind kind) { return textsOf(kind).raw; }

// Compares whole strings, so "Idea" or an empty string finds nothing.
std::optional<FeedbackKind> named(std::string_view raw) {
    for (const auto& entry : kinds)
        if (entry.raw == raw) return entry.kind;
    return std::nullopt;
}

std::string_view title(FeedbackKind kind) { return textsOf(kind).title; }
std::string_view prompt(FeedbackKind kind) { return textsOf(kind).prompt; }
std::string_view glyphName(FeedbackKind kind) { return textsOf(kind).glyph; }

} // namespace FeedbackKinds

// The state is the sole owner of this handle, so weak copies of it expire when the state is
// destroyed.
FeedbackState::FeedbackState(Send send) : send_(std::move(send)), self_(std::make_shared<FeedbackState*>(this)) {}

FeedbackState::~FeedbackState() = default;

void FeedbackState::observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

void FeedbackState::changed() {
    // An observer may add another while it is told.
    const auto current = observers_;
    // The loop walks a copy because adding an observer may move the vector's storage. The newcomer
    // first hears the next change.
    for (const auto& observer : current)
        if (observer) observer();
}

void FeedbackState::setBody(std::string_view body) {
    std::string kept = characterCount(body) > kBodyLimit ? clippedCharacters(body, kBodyLimit) : std::string(body);
    // Unchanged words tell nobody, so an observer that writes the same text back does not start an
    // endless round.
    if (kept == body_) return;
    body_ = std::move(kept);
    changed();
}

void FeedbackState::setKind(std::optional<FeedbackKind> kind) {
    if (kind == kind_) return;
    kind_ = kind;
    changed();
}

void FeedbackState::setFailure(std::optional<std::string> failure) {
    if (failure == failure_) return;
    failure_ = std::move(failure);
    changed();
}

bool FeedbackState::canSend() const { return kind_ && !sending_ && !trimmed(body_).empty(); }

// Unlike setKind(), this tells the observers even when the kind stays the same, since the failure
// line may have gone.
void FeedbackState::pick(FeedbackKind kind) {
    failure_.reset();
    kind_ = kind;
    changed();
}

void FeedbackState::back() {
    failure_.reset();
    kind_.reset();
    changed();
}

void FeedbackState::addPictures(const Pictures& pictures) {
    // The inner minimum keeps the unsigned subtraction from wrapping below zero. With three
    // pictures held the room is one, so of three more only the first is looked at.
    const std::size_t room = kMaxPictures - std::min(kMaxPictures, pictures_.size());
    if (room == 0 || pictures.empty()) return;
    for (std::size_t i = 0; i < pictures.size() && i < room; ++i)
        if (pictures[i]) pictures_.push_back(pictures[i]);
    changed();
}

void FeedbackState::removePicture(std::size_t index) {
    if (index >= pictures_.size()) return;
    pictures_.erase(pictures_.begin() + std::ptrdiff_t(index));
    changed();
}

std::string FeedbackState::sendTitle() const {
    // A failure comes first, so a failed e-mail also reads "Try again" although its pictures are
    // still attached.
    if (failure_) return "Try again";
    if (!pictures_.empty()) return "Send by e-mail";
    return "Send";
}

std::string FeedbackState::mailSubject(std::string_view topic) { return "Roza feedback: " + std::string(topic); }

std::string FeedbackState::noMailLine() {
    return "Couldn't open your mail program. Write to " + std::string(Command::supportEmail()) + ".";
}

// Ends a Send on either road. After a failure the kind, words and pictures are untouched, so the
// user can send again at once.
void FeedbackState::finish(bool done, const char* title, const char* line, std::string failureLine) {
    sending_ = false;
    if (done) {
        changed();
        close();
        notice(title, line);
        return;
    }
    failure_ = std::move(failureLine);
    changed();
}

void FeedbackState::submit() {
    // Checked here too, so a second call during a Send does nothing and the kind can be read
    // below.
    if (!kind_ || !canSend()) return;
    const std::string topic(FeedbackKinds::title(*kind_));
    const std::string message = trimmed(body_);
    std::weak_ptr<FeedbackState*> alive = self_;
    if (!pictures_.empty()) {
        // Pictures cannot travel in a signal: they go by e-mail whatever the network's state.
        const auto answered = [alive](bool opened) {
            if (auto held = alive.lock())
                (*held)->finish(opened, "Ready in your mail program", "Press Send there", noMailLine());
        };
        // Set before the call, because the answer may come while the call is still running; set
        // afterwards, the flag would stay on for good.
        sending_ = true;
        changed();
        // A false return means no answer will follow, so the Send is ended here; otherwise
        // canSend() would stay false.
        if (!mail || !mail(topic, message, pictures_, answered)) finish(false, "", "", noMailLine());
        return;
    }
    // An empty function counts as online. The sending flag is not set yet, so this way out has
    // nothing to clear.
    if (online && !online()) {
        failure_ = std::string(offlineLine);
        changed();
        return;
    }
    const auto answered = [alive](bool delivered) {
        if (auto held = alive.lock())
            (*held)->finish(delivered, "Feedback sent", "Thank you", std::string(sendFailedLine));
    };
    sending_ = true;
    changed();
    if (!send_ || !send_(topic, message, answered)) finish(false, "", "", std::string(sendFailedLine));
}

} // namespace roza
