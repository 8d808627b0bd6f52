#pragma once

// The conversation the Ask AI rail shows: one bubble per message of the shown chat, in stored order
// (a row keeps its bubble by its place, so a streamed answer grows in place), the waiting dots while
// an answer has been asked for and not begun, and a 4-point end row. It keeps itself scrolled to the
// end, without animation, on every change of the messages and of `streaming`. A bubble's text is a
// read-only plain-text view (nothing read as markup) that wraps and can be selected and copied, and
// that lays out again only the end of an answer that grew;
// a user's question sits on a blue plate at the trailing edge, an answer is plain text at the
// leading edge (red for a failure note), the saves an answer found as tiles under it. A bubble
// takes at most 88 % of the thread's width. Main thread only.

#include "chat/ChatSession.h"
#include "UI/Chat/plain/CapLayout.h"

#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <optional>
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
class BubbleText : public QTextEdit {
public:
    explicit BubbleText(QWidget* parent = nullptr);

    void setContent(const std::string& text);
    const std::string& content() const { return content_; }
    // The text's height wrapped at `width` (laid out again only when the width changed).
    double heightFor(double width);
    // Its widest line as last wrapped.
    double widest() const;
    void setInk(const QColor& ink);

private:
    std::string content_;
    int wrapWidth_ = -1;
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

    AppModel& model_;
    ChatMessage message_;
    BubbleText* text_;
    FoundStrip* strip_ = nullptr;
    double textHeight_ = 0; // as last measured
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

    // Reads the shown chat again and lays the thread out (every message change and streaming change).
    void refresh();
    // Lays the rows out again at the present width, then scrolls to the end.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ChatScreenModel& chat_;
    AppModel& model_;
    ThumbScroll* scroll_;
    QWidget* content_;
    std::vector<ChatBubble*> bubbles_; // children of the content
    TypingDots* dots_;
    double contentHeight_ = 0;
};

} // namespace roza
