#pragma once

// The feedback sheet's model: what the message is about (`FeedbackKind`), the words, up to four
// pictures, the red failure line, and Send. Words alone go to the signal service; words with
// pictures become an e-mail in the user's mail program. Send waits for the answer (the button is
// greyed meanwhile), and only a message that went out closes the sheet with a notice. One state per
// opening of the sheet. Main thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

enum class FeedbackKind { broke, idea, love, question, other };

namespace FeedbackKinds {
// Every kind, in order, and the four shown as tiles.
const std::vector<FeedbackKind>& all();
const std::vector<FeedbackKind>& tiles();
std::string_view rawValue(FeedbackKind kind);
// Exactly one of the five raw values, case and all; else none.
std::optional<FeedbackKind> named(std::string_view raw);
// What the message is about wherever it leaves the program, and the tile's text.
std::string_view title(FeedbackKind kind);
// The text area's prompt.
std::string_view prompt(FeedbackKind kind);
// The design system's glyph drawn for the kind.
std::string_view glyphName(FeedbackKind kind);
} // namespace FeedbackKinds

// One attached picture: its encoded bytes as they came (a pasted PNG, a chosen file's contents), in
// any format the picture layer reads.
struct FeedbackPicture {
    std::string bytes;
};

class FeedbackState {
public:
    using Picture = std::shared_ptr<const FeedbackPicture>;
    using Pictures = std::vector<Picture>;
    // Heard on the main thread once the message went out (true) or could not (false).
    using Answered = std::function<void(bool done)>;
    // Sends the words; false when they could not be handed on at all, else `answered` follows.
    using Send = std::function<bool(const std::optional<std::string>& topic, const std::string& message, Answered)>;
    // Opens the e-mail with the pictures; false when it could not start, else `answered` follows.
    using Mail = std::function<bool(const std::string& topic, const std::string& message, const Pictures& pictures,
                                    Answered answered)>;

    static constexpr std::size_t kBodyLimit = 1100;
    static constexpr std::size_t kMaxPictures = 4;

    explicit FeedbackState(Send send);
    ~FeedbackState();
    FeedbackState(const FeedbackState&) = delete;
    FeedbackState& operator=(const FeedbackState&) = delete;

    const std::optional<FeedbackKind>& kind() const { return kind_; }
    const std::string& body() const { return body_; }
    const Pictures& pictures() const { return pictures_; }
    const std::optional<std::string>& failure() const { return failure_; }
    // A Send is under way: its answer has not come yet.
    bool sending() const { return sending_; }

    // The words, cut to their first kBodyLimit characters as the user sees them.
    void setBody(std::string_view body);
    void setKind(std::optional<FeedbackKind> kind);
    void setFailure(std::optional<std::string> failure);

    // A kind and words that are not blank, and no Send under way.
    bool canSend() const;
    // Clears the failure line and chooses the kind; the words and pictures stay.
    void pick(FeedbackKind kind);
    // Clears the failure line and goes back to the kinds; the words and pictures stay.
    void back();
    // Appends the first pictures that fit in four; the rest are dropped.
    void addPictures(const Pictures& pictures);
    // Takes off the picture at `index`; an index past the end does nothing.
    void removePicture(std::size_t index);
    // "Try again" with a failure line, "Send by e-mail" with pictures, else "Send".
    std::string sendTitle() const;
    void submit();

    // The e-mail's subject for a kind: "Roza feedback: <title>".
    static std::string mailSubject(std::string_view topic);
    // The failure line when the e-mail could not be opened.
    static std::string noMailLine();
    static constexpr std::string_view offlineLine = "Couldn't send. This computer is offline.";
    static constexpr std::string_view sendFailedLine = "Couldn't send. Try again in a moment.";

    // The e-mail's pictures lie in a private folder: "feedback" in this user's runtime folder for
    // the program (gone at logout), or in its cache folder when there is none; folders 0700.
    static std::filesystem::path pictureRoot();
    // Removes what an earlier run left there (the mail program may read the files until then).
    static void removeOldPictures(const std::filesystem::path& root = pictureRoot());
    // Writes the picture as a PNG file (0600) of that name in a new folder "Roza feedback <8 hex
    // digits>" under `root`; none when it is no picture or cannot be written.
    static std::optional<std::filesystem::path> pngFile(const FeedbackPicture& picture, const std::string& fileName,
                                                        const std::filesystem::path& root = pictureRoot());
    // What the desktop's e-mail tool is given: the subject, the words as body, one attachment per
    // file, the support address last.
    static std::vector<std::string> mailArguments(std::string_view address, std::string_view topic,
                                                  std::string_view message,
                                                  const std::vector<std::filesystem::path>& files);
    // The default `mail`: writes "Picture 1.png", … (a picture that is no PNG is left out) and runs
    // the desktop's e-mail tool off the main thread; `answered` hears whether it opened.
    static bool mailDraft(const std::string& topic, const std::string& message, const Pictures& pictures,
                          Answered answered);

    // The stored actions the opener and the checks may replace.
    Mail mail = mailDraft;
    std::function<bool()> online = [] { return true; };
    std::function<Pictures()> choose = [] { return Pictures{}; };
    std::function<void()> close = [] {};
    // The success notice (a title and a line); the opener shows it as a toast.
    std::function<void(const std::string& title, const std::string& line)> notice = [](const std::string&,
                                                                                       const std::string&) {};

    // Told after every change of what the sheet shows.
    void observe(std::function<void()> observer);

private:
    void changed();
    void finish(bool done, const char* title, const char* line, std::string failureLine);

    Send send_;
    std::optional<FeedbackKind> kind_;
    std::string body_;
    Pictures pictures_;
    std::optional<std::string> failure_;
    bool sending_ = false;
    std::vector<std::function<void()>> observers_;
    // Answers that come after the sheet is gone find this expired.
    std::shared_ptr<FeedbackState*> self_;
};

} // namespace roza
