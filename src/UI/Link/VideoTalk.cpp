/*
 * Finds a video's captions and, when asked, has the chat engine summarise them, emitting changed
 * as either moves on. Captions come from memory or from a CaptionReader whose answer ends in
 * answered; a summary goes from summarise through showPiece to finishSummary. Engine callbacks are
 * posted to the main thread before they touch the talk. Two checks drop stale results: the
 * reader's identity for captions and a serial number for summaries. Results worth keeping go into
 * VideoTalkMemory under the video's id, where a later start finds them.
 */
#include "UI/Link/VideoTalk.h"

#include "base/LetGo.h"
#include "base/MainActor.h"
#include "chat/Chat.h"
#include "kit/Sounds.h"
#include "UI/Screens/Screens.h"

#include <QPointer>

namespace roza {

namespace {

// Goes through onMain, so the sound object is only touched on the main thread.
void playCue(Sounds::Event event) {
    Sounds::onMain([event](Sounds& sounds) { sounds.playEvent(event); });
}

// Runs `work` on the main thread later, when the talk is still there.
void toMain(const QPointer<VideoTalk>& talk, std::function<void(VideoTalk&)> work) {
    // The talk is tested when the posted work runs, not when it is queued, as it may be destroyed
    // in between.
    MainActor::post([talk, work = std::move(work)] {
        if (talk) work(*talk);
    });
}

} // namespace

// Both collaborators may be left out: an empty reader maker gets the standard CaptionReader here,
// and a null chat is made on the first summarise.
VideoTalk::VideoTalk(std::string video, std::string title, std::shared_ptr<Chat> chat, ReaderMaker readers,
                     QObject* parent)
    : QObject(parent), video_(std::move(video)), title_(std::move(title)), chat_(std::move(chat)),
      readers_(std::move(readers)) {
    if (!readers_) readers_ = [] { return std::make_unique<CaptionReader>(); };
}

VideoTalk::~VideoTalk() { stop(); }

// A remembered summary does not end the start, since captions are remembered separately and may
// still need reading. Remembered captions do end it, and that includes a remembered "none", so
// such a video is not searched again.
void VideoTalk::start() {
    const auto& summaries = VideoTalkMemory::summaries();
    if (const auto found = summaries.find(video_); found != summaries.end()) {
        summary_ = Summary::done(found->second.text);
        upTo_ = found->second.upTo;
        emit changed();
    }
    const auto& remembered = VideoTalkMemory::captions();
    if (const auto found = remembered.find(video_); found != remembered.end()) {
        captions_ = found->second;
        emit changed();
        return;
    }
    look();
}

void VideoTalk::look() {
    // One reading at a time: a call during a reading changes nothing.
    if (reader_) return;
    captions_ = Captions::looking();
    emit changed();
    reader_ = readers_();
    // The raw pointer only identifies this reading in the answer below. reader_ is already set
    // when read is called, so even an answer given at once would match.
    CaptionReader* reader = reader_.get();
    QPointer<VideoTalk> self(this);
    reader->read(video_, [self, reader](CaptionAnswer answer) {
        // Dropped when the talk went or stopped this reading.
        if (!self || self->reader_.get() != reader) return;
        // Not deleted inside its own finish.
        self->reader_.release()->deleteLater();
        self->answered(std::move(answer));
    });
}

// Lines and "none" are remembered, but a failure is not, so the next start tries again.
void VideoTalk::answered(CaptionAnswer answer) {
    switch (answer.kind) {
    case CaptionAnswer::Kind::lines:
        captions_ = Captions::of(std::move(answer.lines));
        VideoTalkMemory::captions()[video_] = captions_;
        break;
    case CaptionAnswer::Kind::none:
        captions_ = Captions::none();
        VideoTalkMemory::captions()[video_] = captions_;
        break;
    case CaptionAnswer::Kind::failed:
        captions_ = Captions::failed();
        break;
    }
    emit changed();
}

// Does not emit changed, so followers are not called during teardown.
void VideoTalk::stop() {
    if (reader_) {
        // Taken first, so the answer finish gives is dropped.
        std::unique_ptr<CaptionReader> reader = std::move(reader_);
        reader->finish(CaptionAnswer::failed());
        reader.release()->deleteLater();
    }
    if (chat_) {
        chat_->cancel();
        // The engine waits, as it goes, for its ask's thread, which a cancel does not stop while it is
        // in a keyring look-up or a name look-up: the last share goes off the main thread.
        letGoOnPool(chat_);
    }
}

void VideoTalk::summarise() {
    if (captions_.kind != Captions::Kind::lines) return;
    // Made only once there are captions to send, then kept for later asks. A null result means no
    // engine is available and shows as a failed summary.
    if (!chat_) chat_ = std::shared_ptr<Chat>(Screens::shared().makeChat());
    if (!chat_) {
        setSummary(Summary::failed(std::string(VideoSummary::kNeedsAI)));
        return;
    }
    // A second request during a running one is ignored, while a done or failed summary may be
    // asked for again.
    if (summary_.kind == Summary::Kind::writing || summary_.kind == Summary::Kind::waiting) return;
    VideoSummary::Request request = VideoSummary::request(title_, captions_.lines);
    // Set before setSummary emits, so followers read the new summary and its reach together.
    upTo_ = request.upTo;
    setSummary(Summary::waiting());
    playCue(Sounds::Event::aiSend);

    // Tags the callbacks of this ask. If ask 1 is followed by ask 2, a late piece carrying 1 no
    // longer equals summarySerial_ and is dropped.
    const unsigned serial = ++summarySerial_;
    const QPointer<VideoTalk> self(this);
    auto pieces = std::make_shared<VideoSummary::SummaryPieces>();
    // Only the conversation is moved out of the request; its upTo is still read for the finish
    // callback.
    chat_->ask(
        std::move(request.conversation),
        [self, serial, pieces](const std::string& piece) {
            toMain(self, [serial, copy = pieces->add(piece)](VideoTalk& talk) { talk.showPiece(serial, copy); });
        },
        [self, serial, upTo = request.upTo](JSONValue result) {
            toMain(self, [serial, upTo, result = std::move(result)](VideoTalk& talk) {
                talk.finishSummary(serial, result, upTo);
            });
        });
}

void VideoTalk::showPiece(unsigned serial, std::string copy) {
    if (serial != summarySerial_) return;
    // An empty answer from shownPiece means there is nothing to change, so no signal goes out.
    if (std::optional<Summary> shown = VideoSummary::shownPiece(summary_, std::move(copy)))
        setSummary(std::move(*shown));
}

void VideoTalk::finishSummary(unsigned serial, const JSONValue& result, std::optional<double> upTo) {
    if (serial != summarySerial_) return;
    // The summary may have been replaced meanwhile, for instance through show; a late result must
    // not overwrite it.
    if (summary_.kind != Summary::Kind::waiting && summary_.kind != Summary::Kind::writing) return;
    Summary summary = VideoSummary::finished(result);
    switch (summary.kind) {
    case Summary::Kind::done:
        // Stored with the reach of this ask, and before the summary is moved from below. Failures
        // are not stored, so no later start restores one.
        VideoTalkMemory::summaries()[video_] = {summary.text, upTo};
        playCue(Sounds::Event::aiReady);
        break;
    case Summary::Kind::failed:
        playCue(Sounds::Event::inlineError);
        break;
    default:
        break;
    }
    setSummary(std::move(summary));
}

// Replaces all three values before the single signal, so followers never see a mix of old and new.
void VideoTalk::show(Captions captions, Summary summary, std::optional<double> upTo) {
    captions_ = std::move(captions);
    summary_ = std::move(summary);
    upTo_ = upTo;
    emit changed();
}

void VideoTalk::setSummary(Summary summary) {
    summary_ = std::move(summary);
    emit changed();
}

} // namespace roza
