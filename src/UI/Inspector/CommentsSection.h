#pragma once

// The item panel's last section, "Comments": the comments of the one item on show as a thread of
// right-aligned bubbles under day and time lines, newest at the bottom, each deletable from the red
// button that shows while the pointer is over its row; and the field that grows with its text, in
// which Return sends to every item on show (Shift-Return breaks the line). With several items the
// thread is not shown and a line says the comment goes to all of them. A comment that is only a web
// address is drawn as a link card (the page's picture, title and site; a click opens it in the
// browser), whose page `CommentLinks` fetches once the card is first painted. Rows are painted by the
// section; only the editor is a widget. Main thread only.

#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/KeyFocus.h"
#include "library/LibraryItem.h"
#include "library/PanelNote.h"
#include "UI/Inspector/plain/CommentThreadLayout.h"

#include <QHash>
#include <QImage>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace roza {

class AppModel;
class CommentField;
class CommentTextLayout;
class FocusStop;

// The text area of the comment field: plain text only in 16-point lines, Return asks to send,
// Shift-Return breaks the line, Escape asks to let it go, and it reports its focus and a change of its
// width. Tab moves the keyboard on to the next stop rather than typing a tab.
class CommentEditor : public QTextEdit, public TabMoves {
public:
    static constexpr double lineHeight = 16;
    // The box at the bottom right of the text that the send button covers: the lines beside it end
    // at its left edge.
    static constexpr double keepClearWidth = 28;
    static constexpr double keepClearHeight = 22;

    explicit CommentEditor(QWidget* parent = nullptr);

    std::function<void()> send;
    std::function<void()> leave;
    std::function<void(bool)> focusChanged;
    std::function<void()> widthChanged;
    // Lays the text out keeping clear of the send button at the bottom of the text, moving the box
    // down while the text grows past it (at most six measurements), and answers the text's height:
    // whole 16-point lines, at least one.
    double fitHeight();
    CommentTextLayout* textLayout() const { return layout_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    CommentTextLayout* layout_;
};

// The rounded field around the editor, with the send button in its bottom-right corner while there
// is something to send: the button grows from half its size and fades in over 0.14 s (and back out),
// shrinks to 0.92 while pressed, takes clicks on its circle and reads as "Add comment". The field is 36
// points tall for one line and grows up to 120 over 0.08 s; past that the text scrolls inside it.
class CommentField : public QWidget {
public:
    static constexpr double minimumHeight = 36;
    static constexpr double inset = 10;
    static constexpr double mostVisible = 100;
    static constexpr double sendSide = 28;

    explicit CommentField(QWidget* parent = nullptr);

    CommentEditor* editor() const { return editor_; }
    QString text() const { return editor_->toPlainText(); }
    void setText(const QString& text);
    bool canSend() const;
    // The field's height for its text, the height it stands at now (on its way there), and the
    // editor's visible height.
    double fieldHeight() const { return visible_ + 2 * inset; }
    double shownHeight() const;
    double visibleHeight() const { return visible_; }
    QRectF sendRect() const;
    // How much of the send button shows (0 gone, 1 whole) and the scale its press gives it now.
    double sendShown() const;
    double sendPress() const;
    // Takes the keyboard away when the field has it.
    void letGo();
    // Escape in the field: the keyboard goes back to the middle of the window, as a click there
    // would give it, and what was typed stays.
    void giveBack();

    std::function<void()> send;
    std::function<void()> heightChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fit();
    void placeEditor();
    void textChanged();
    bool onSend(QPointF point) const;
    void setPressingSend(bool pressing);
    // Runs the frame ticks while the height or the send button moves.
    void animate();

    CommentEditor* editor_;
    FocusStop* stop_ = nullptr;
    double visible_ = CommentEditor::lineHeight;
    bool focused_ = false;
    bool hover_ = false;
    bool overSend_ = false;
    bool pressingSend_ = false;
    bool sendable_ = false;
    MotionValue height_{CommentEditor::lineHeight + 2 * inset};
    MotionValue sendShown_{0};
    MotionValue sendPress_{1};
    QTimer tick_;
};

class CommentsSection : public QWidget {
public:
    explicit CommentsSection(AppModel& model, QWidget* parent = nullptr);
    ~CommentsSection() override;

    // The items on show, in order.
    void setItems(std::vector<LibraryItem> items);
    // Whether the item panel is open.
    void setPanelShown(bool shown);

    // Sends the draft to every item on show; whether a write started.
    bool sendDraft();
    // Deletes the comment of that row of the one item on show.
    void deleteComment(std::size_t index, const PanelNote& note);

    CommentField* field() const { return field_; }
    const std::vector<PanelNote>& notes() const { return notes_; }
    const std::vector<CommentThreadLayout::Entry>& thread() const { return entries_; }
    // The comment index where arriving rows begin.
    std::size_t arrivesFrom() const { return arrivesFrom_; }
    // A row's delete button, in the section's coordinates; none for a row not laid out.
    std::optional<QRectF> deleteRect(std::size_t index) const;
    std::optional<QRectF> bubbleRect(std::size_t index) const;
    // The place of the thread's line at `position` (in `thread()`'s order), in the section's coordinates.
    std::optional<QRectF> entryRect(std::size_t position) const;
    // Opens the page of that row's link card in the browser, as a click on the card does; whether
    // the row is a link card.
    bool openLink(std::size_t index) const;

    // What a row's link card shows, for a comment that is only a web address.
    struct LinkCardFace {
        WebAddress address;
        QString wholeTitle; // the fetched title, else one guessed from the address
        QString title;      // the drawn title: the whole one cut to at most two lines
        QString site;
        QImage picture;           // null while there is none
        double pictureHeight = 0; // the 1.91 : 1 area on top, when there is a picture
        int titleLines = 1;
        double height = 0;
        // What assistive technologies say of it, and what pressing it does.
        QString label() const { return wholeTitle + QStringLiteral(", ") + site; }
        static QString hint() { return QStringLiteral("Opens the link"); }
    };
    const LinkCardFace* linkCard(std::size_t index) const;
    // The "Adds this comment to all N items" line, when several items are on show.
    std::optional<QString> allLine() const;
    // The row the pointer is over, if any.
    std::optional<std::size_t> hoveredRow() const { return hovered_; }
    // The shown delete button: red4 under the pointer, red5 and shrinking to 0.92 while pressed; a
    // release over it deletes the comment.
    bool overDelete() const { return overDelete_; }
    bool pressingDelete() const { return pressingDelete_.has_value(); }
    double deleteScale() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    // A paragraph of a comment at the widest its bubble may be: its lines and widest line, and its
    // shaped text, made when it is first drawn (most of a long thread is never on screen).
    struct Paragraph {
        QString text;
        double width = 0;
        int lines = 0;
        double widest = 0;
        mutable std::optional<TextStyle::Block> block;
        const TextStyle::Block& shaped() const;
    };
    struct Placed {
        CommentThreadLayout::Entry entry;
        QRectF rect; // the row or line, in the section's coordinates
        CommentThreadLayout::Row row;
        std::vector<std::shared_ptr<const Paragraph>> paragraphs;
        std::optional<LinkCardFace> card;
    };
    static LinkCardFace cardFace(const WebAddress& address, double width);
    void paintCard(QPainter& painter, const QRectF& rect, const LinkCardFace& card, bool tail) const;
    void settle();
    void relayout();
    std::vector<Placed> place(double width) const;
    double contentHeight(double width) const;
    // Keeps what was measured while the section's width stays.
    void measuringAt(double width) const;
    // The paragraphs of these texts at that width, those not measured before measured together.
    std::vector<std::shared_ptr<const Paragraph>> paragraphs(const std::vector<QString>& texts, double width) const;
    // The web address a comment is, if it is only one; its link card at that width.
    const std::optional<WebAddress>& onlyLink(const std::string& text) const;
    const LinkCardFace& card(const WebAddress& address, const std::string& text, double width) const;
    // How far an arriving row has come, 0 to 1.
    double arrival(std::size_t index) const;

    AppModel& model_;
    std::vector<LibraryItem> items_;
    std::vector<PanelNote> notes_;
    bool panelShown_ = true;
    std::size_t settled_ = 0;
    std::string settledFor_;
    std::size_t arrivesFrom_ = 0;
    std::vector<CommentThreadLayout::Entry> entries_;
    std::vector<Placed> placed_;
    std::optional<std::size_t> hovered_;
    bool overDelete_ = false;
    std::optional<std::size_t> pressingDelete_;
    WidgetFade* deletePress_ = nullptr;
    // The row whose link card the pointer went down on.
    std::optional<std::size_t> pressedCard_;
    // Paragraphs already measured at `shapedWidth_`, by their text, and the link cards at that width
    // by their comment's text: a reading that brings the same comments back, or the item shown
    // again, measures only what is new. A comment's web address, by its text, at any width.
    mutable QHash<QString, std::shared_ptr<const Paragraph>> shaped_;
    mutable std::unordered_map<std::string, LinkCardFace> cards_;
    mutable double shapedWidth_ = 0;
    mutable std::unordered_map<std::string, std::optional<WebAddress>> links_;
    // When each arriving row came on screen (FrameClock seconds), by comment index.
    std::vector<std::optional<double>> arrivedAt_;
    QTimer tick_;
    CommentField* field_;
};

} // namespace roza
