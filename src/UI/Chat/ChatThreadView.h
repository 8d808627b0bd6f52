#pragma once

// The conversation the Ask AI rail shows: one bubble per message of the shown chat, in stored order
// (a row keeps its bubble by its place, so a streamed answer grows in place), the waiting dots while
// an answer has been asked for and not begun, and a 4-point end row. It keeps itself scrolled to the
// end, without animation, on every change of the shown chat, of its messages and of `streaming`; a
// change of another chat scrolls nothing. A bubble's text is a
// read-only plain-text view (nothing read as markup) that wraps and can be selected and copied, and
// that lays out again only the end of an answer that grew;
// a user's question sits on a blue plate at the trailing edge, an answer is plain text at the
// leading edge (red for a failure note), the saves an answer found as tiles under it. A bubble
// takes at most 88 % of the thread's width. Main thread only.

#include "chat/ChatSession.h"
#include "UI/Chat/plain/CapLayout.h"

#include <QPixmap>
#include <QTextEdit>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class ChatScreenModel;
class FoundStrip;
class ThumbScroll;
class TypingDots;

// The text of a bubble: plain text in the body style, selectable by mouse and keyboard and copied
// with the usual keys and menu. It wraps at the width it is given (`heightFor`), and a text that
// only grew since it was last shown is appended, so only its last paragraph is laid out again.
// What it paints is kept in bands of the document, so a repaint of lines that did not change (the
// thread moving up as an answer grows) copies them instead of drawing their glyphs again; a band is
// drawn again when the layout changes under it, and the text draws itself directly while it has the
// focus or a selection.
class BubbleText : public QTextEdit {
public:
    static constexpr int kBand = 128; // points of the document per kept band

    explicit BubbleText(QWidget* parent = nullptr);

    void setContent(const std::string& text);
    const std::string& content() const { return content_; }
    // The text's height wrapped at `width` (laid out again only when the width changed).
    double heightFor(double width);
    // The width it was last wrapped at; none before the first `heightFor`.
    std::optional<int> wrapWidth() const { return wrapWidth_ < 0 ? std::nullopt : std::optional(wrapWidth_); }
    // Its widest line as last wrapped.
    double widest() const;
    void setInk(const QColor& ink);
    // Lets go of the kept bands (the text left the view).
    void dropBands() {
        bands_.clear();
        spare_ = QPixmap();
    }
    std::size_t keptBands() const { return bands_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void dropBands(const QRectF& changed);
    bool paintsKept() const;

    std::string content_;
    int wrapWidth_ = -1;
    std::map<int, QPixmap> bands_; // by band index, drawn at the widget's pixel ratio
    QPixmap spare_;
};

class ChatBubble : public QWidget {
public:
    static constexpr double kShare = 0.88;
    static constexpr double kCorner = 16;
    static constexpr double kStripGap = 8;

    ChatBubble(AppModel& model, QWidget* parent = nullptr);
    ~ChatBubble() override;

    // Shows the message; the text is set again only when it changed.
    void setMessage(const ChatMessage& message);
    const ChatMessage& message() const { return message_; }
    bool isUser() const { return message_.role == ChatMessage::Role::user; }

    // The bubble's size in a thread of this width, measured once per width and text.
    QSizeF sizeIn(double threadWidth);
    // Whether it was measured for its present message in a thread of this width (then `sizeIn` lays
    // nothing out), and whether it was ever measured.
    bool measuredIn(double threadWidth) const;
    bool everMeasured() const { return measure_.wrap > 0; }
    // Its size in a thread of this width guessed from its last measure without laying its text out:
    // the text's lines are taken to fill the new width as they filled the old one. A bubble out of
    // the view takes this until it comes near the view.
    QSizeF estimateIn(double threadWidth);
    // Places the bubble's parts for its size.
    void place();

    BubbleText* text() const { return text_; }
    // The found saves under an answer; none when it found nothing.
    FoundStrip* strip() const { return strip_; }
    // The text's colour as drawn: on-fill for a question, red for a failure note, else gray-12.
    QColor textColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Insets {
        double vertical, horizontal;
    };
    Insets insets() const;
    CapLayout::Size childSize(std::optional<double> width);
    void recolour();
    // What the last measure found: in a thread of what width, for which message, wrapping the text
    // at what width into what height and widest line.
    struct Measure {
        double threadWidth = -1;
        bool current = false; // false once the message changed
        QSizeF size;
        double wrap = 0, textHeight = 0, widest = 0;
    };

    AppModel& model_;
    ChatMessage message_;
    BubbleText* text_;
    FoundStrip* strip_ = nullptr;
    double textHeight_ = 0; // as last measured or estimated
    Measure measure_;
};

class ChatThreadView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowGap = 12;
    static constexpr double kEndHeight = 4;

    ChatThreadView(ChatScreenModel& chat, AppModel& model, QWidget* parent = nullptr);
    ~ChatThreadView() override;

    ThumbScroll* scroll() const { return scroll_; }
    // The bubbles shown, in message order.
    std::vector<ChatBubble*> bubbles() const;
    // Whether the waiting dots show: streaming, and the chat has no message or ends with a question.
    bool showsDots() const;
    TypingDots* dots() const { return dots_; }
    // The content's height as laid out.
    double contentHeight() const { return contentHeight_; }

    // Reads the shown chat again and, when it, its messages or `streaming` changed since the last
    // read, lays the thread out and scrolls to the end (every change of the chats and of streaming).
    void refresh();
    // Gives the found tiles of every answer their items and the reading of the moment (every new
    // reading of the library).
    void followLibrary();
    // Lays the rows out again at the present width, then scrolls to the end; a thread not shown
    // lays out nothing until it is. Only the bubbles that
    // the end of the thread shows, and as much again above them, are measured at a new width; the
    // others keep an estimate until scrolling brings them near the view (`measureShown`).
    void relayout();
    // Measures the bubbles in or near the view that only have an estimate, and places the rows again
    // for what they measured, keeping the first row in view where it was (or the end at the end).
    // Runs on every scroll.
    void measureShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where the reader is: at the end, or with the first row in view standing `offset` points from
    // the view's top.
    struct Place {
        bool atEnd = true;
        std::size_t row = 0;
        int offset = 0;
    };
    Place place() const;
    // Scrolls back to that place once the rows were placed again.
    void keep(const Place& place);
    // Lays the rows out again at the present width, keeping that place.
    void layOut(const Place& place);
    // Places the rows at these sizes (one per bubble) and sizes the content.
    void placeRows(const std::vector<QSizeF>& sizes);
    // How far above and below the view a bubble is measured: one view's height.
    double reach() const;
    // Lets the bubbles beyond that reach go of their kept painting.
    void forgetFar();

    ChatScreenModel& chat_;
    AppModel& model_;
    ThumbScroll* scroll_;
    QWidget* content_;
    std::vector<ChatBubble*> bubbles_; // children of the content
    TypingDots* dots_;
    double contentHeight_ = 0;
    bool measuring_ = false;
    // What the last read showed: which chat, and whether an answer was under way.
    struct Shown {
        std::optional<std::string> id;
        bool streaming = false;
    };
    std::optional<Shown> shown_;
};

} // namespace roza
