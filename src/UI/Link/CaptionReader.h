#pragma once

// Reads what a YouTube video says from its own watch page: the page is opened in a hidden web page
// (never on the screen but laid out at 1280 by 800, an off-the-record profile, so nothing it stores
// outlives the reading; its traffic goes
// through the guard proxy and a request guard as every in-app page's does), one script opens the
// transcript panel and reads its segments, and the reading ends with one answer. One reader serves
// one reading. Main thread only.

#include "UI/Link/plain/CaptionReading.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QString;

namespace roza {

namespace webengine {
class Page;
} // namespace webengine

class CaptionReader : public QObject {
    Q_OBJECT

public:
    using Answer = CaptionAnswer;
    using Done = std::function<void(Answer)>;

    // With a stand-in page text, the reader shows that text as if it had come from the watch address
    // instead of fetching it (the self-tests' pages). `patience` ends a reading that takes longer.
    explicit CaptionReader(std::optional<std::string> standIn = std::nullopt,
                           std::chrono::milliseconds patience = std::chrono::seconds(30), QObject* parent = nullptr);
    ~CaptionReader() override;

    // Starts the reading of the video's captions; `done` gets the answer once, on the main thread.
    // Without a watch address for the id it is called at once with `failed`.
    void read(const std::string& videoId, Done done);
    // Ends the reading with the answer: the page and the timer go, and the waiting caller, if any, is
    // answered. A second call answers nobody.
    void finish(Answer answer);

    // The hidden page, present only while a reading runs.
    webengine::Page* web() const;
    bool waiting() const { return static_cast<bool>(waiting_); }
    bool patient() const { return patience_.isActive(); }
    bool asked() const { return asked_; }

private:
    void ask();
    void consoleMessage(const QString& message);

    std::optional<std::string> standIn_;
    std::chrono::milliseconds patienceLength_;
    std::unique_ptr<webengine::Page> web_;
    Done waiting_;
    QTimer patience_;
    bool asked_ = false;
    std::string marker_;
};

} // namespace roza
