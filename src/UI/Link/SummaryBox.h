#pragma once

// The card under "What is said" in a video's talk panel: the AI summary as it waits, streams and
// ends, or why it failed, and where the words sent stopped when the video was too long to send
// whole. It follows the talk model and has no actions. `Note` is the quiet paragraph the card and the
// panel share. Main thread only.

#include "kit/ScreenKit.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace roza {

class VideoTalk;

// Quiet words: body text in the secondary grey, wrapping over as many lines as they need.
class Note : public ScreenText {
public:
    explicit Note(const QString& words, QWidget* parent = nullptr);
};

// Plain, selectable text that wraps: outside words are never read as markup.
QLabel* plainWords(const QString& text, const TextStyle& style, const ColourToken& colour, QWidget* parent);

class SummaryBox : public QWidget {
public:
    explicit SummaryBox(VideoTalk* talk, QWidget* parent = nullptr);

    // The "Covers the first …" line, empty when none shows.
    QString coversLine() const;
    // The summary text shown, empty when none.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void clear();

    QPointer<VideoTalk> talk_;
    QWidget* content_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* covers_ = nullptr;
    int shownKind_ = -1;
};

} // namespace roza
