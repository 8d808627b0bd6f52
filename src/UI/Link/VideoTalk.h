#pragma once

// The model behind a saved video's talk panel: what the video says (its captions, read from its
// watch page) and a short AI summary of it. Captions and finished summaries are remembered for the
// program's run, so a video opened again shows them at once. Main thread only.

#include "UI/Link/CaptionReader.h"
#include "UI/Link/plain/VideoSummary.h"
#include "UI/Link/plain/VideoTalkStates.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class Chat;

class VideoTalk : public QObject {
    Q_OBJECT

public:
    using Captions = TalkCaptions;
    using Summary = TalkSummary;
    // Makes the reader of one reading; the live one reads the real watch page.
    using ReaderMaker = std::function<std::unique_ptr<CaptionReader>()>;

    VideoTalk(std::string video, std::string title, std::shared_ptr<Chat> chat = nullptr, ReaderMaker readers = nullptr,
              QObject* parent = nullptr);
    ~VideoTalk() override;

    const Captions& captions() const { return captions_; }
    const Summary& summary() const { return summary_; }
    std::optional<double> upTo() const { return upTo_; }
    const std::string& video() const { return video_; }
    bool reading() const { return reader_ != nullptr; }

    // The full view came on screen: what is remembered shows at once, else the captions are read.
    void start();
    // The full view went away: a reading ends at once and its answer is dropped; a summary being
    // written is cancelled and the engine let go.
    void stop();
    // Looks for the captions (again); nothing while a reading runs.
    void look();
    // Sends the captions for a summary; nothing without caption lines or while one is under way.
    void summarise();
    // Sets the three values at once (the self-tests' fixed states).
    void show(Captions captions, Summary summary, std::optional<double> upTo);

signals:
    void changed();

private:
    void answered(CaptionAnswer answer);
    void showPiece(unsigned serial, std::string copy);
    void finishSummary(unsigned serial, const JSONValue& result, std::optional<double> upTo);
    void setSummary(Summary summary);

    Captions captions_;
    Summary summary_;
    std::optional<double> upTo_;
    std::string video_;
    std::string title_;
    std::unique_ptr<CaptionReader> reader_;
    std::shared_ptr<Chat> chat_;
    ReaderMaker readers_;
    unsigned summarySerial_ = 0; // the summary whose pieces and result are shown
};

} // namespace roza
