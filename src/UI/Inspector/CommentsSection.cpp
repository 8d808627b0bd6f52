/*
 * Lays out and paints an item's comments as a thread of bubbles and link cards, with a field
 * beneath for writing a new one. setItems decodes the notes; relayout then plans the entries,
 * places them as rects and moves the field, and painting, hit tests and accessibility all read
 * those placed rects. The field animates its own height and asks the section to lay out again
 * through a callback. Sending and deleting go to the model and leave the notes kept here alone;
 * the thread changes when setItems brings the items back.
 */
#include "UI/Inspector/CommentsSection.h"

#include "base/Clock.h"
#include "base/ThreadPool.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/FieldInk.h"
#include "kit/FocusStop.h"
#include "kit/OpenLink.h"
#include "kit/PaintedParts.h"
#include "library/PanelEdits.h"
#include "model/AppModel.h"
#include "UI/Inspector/CommentLinks.h"
#include "UI/Inspector/CommentsAccessible.h"
#include "UI/Inspector/CommentTextLayout.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/plain/LinkPage.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace roza {

namespace {

constexpr double kContentSpacing = 8;
constexpr double kBubblePadX = 12, kBubblePadY = 8;
constexpr double kArriveSeconds = 0.2;
// Read as a cubic Bézier, the 1.36 carries the curve past 1, to about 1.04, before it settles.
// Whatever takes its value must stand a number above 1, which is why the row's opacity is clamped.
constexpr TimingCurve kArriveCurve{0.34, 1.36, 0.64, 1};

PanelSection commentsHeading() { return PanelSection{QStringLiteral("Comments"), 8, 8}; }

// The bubble outline: a rounded rectangle, and with a tail a second figure at the bottom right that
// reaches 5 points past the right edge.
QPainterPath bubblePath(const QRectF& rect, bool tail) {
    QPainterPath path;
    const double r = CommentThreadLayout::bubbleRadius(rect.width(), rect.height());
    path.addRoundedRect(rect, r, r);
    if (tail) {
        const double x = rect.right(), y = rect.bottom();
        QPainterPath end;
        end.moveTo(x - 9, y - 17);
        end.lineTo(x, y - 17);
        end.lineTo(x, y - 7);
        end.quadTo(QPointF(x + 0.5, y - 1.5), QPointF(x + 5, y));
        end.lineTo(x + 2, y);
        // A quarter of an ellipse 11 wide and 10 high: 11 * 0.5523 = 6.0753 and 10 * 0.5523 =
        // 5.523 are the control lengths that make a cubic follow it.
        end.cubicTo(QPointF(x + 2 - 6.0753, y), QPointF(x - 9, y - 10 + 5.523), QPointF(x - 9, y - 10));
        end.closeSubpath();
        // The tail overlaps the rectangle's corner. Merging them gives one outline; merely added,
        // the overlap would be left unpainted under the path's default odd-even fill.
        path = path.united(end);
    }
    return path;
}

double nowMillis() { return wallSeconds() * 1000; }

constexpr double kCardPadX = 12, kCardPadY = 8;
constexpr double kCardRadius = 16;
constexpr int kMostTitleLines = 2;

// The text cut, with an ellipsis, to what fits in `lines` lines of `width` in this style.
QString withinLines(const TextStyle& style, const QString& text, double width, int lines) {
    if (style.lineCount(text, width) <= lines) return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // A binary search on the length: `over` is a length that does not fit, `fits` the longest
    // found so far that does. If 29 of 40 characters fit, it tries 20, 30, 25, 27, 28 and 29 and
    // stops at 29. Length 0 is taken to fit without being measured, so the least it returns is the
    // ellipsis alone.
    qsizetype fits = 0, over = text.size();
    while (over - fits > 1) {
        const qsizetype middle = (fits + over) / 2;
        if (style.lineCount(text.left(middle).trimmed() + ellipsis, width) <= lines)
            fits = middle;
        else
            over = middle;
    }
    return text.left(fits).trimmed() + ellipsis;
}

} // namespace

// --- the editor ----------------------------------------------------------------------------------

CommentEditor::CommentEditor(QWidget* parent) : QTextEdit(parent) {
    setObjectName("commentEditor");
    setFrameShape(QFrame::NoFrame);
    // The bar is hidden but still holds the scroll position, which CommentField::fit() sets.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setFont(TextStyle::calloutEmphasis.font());
    document()->setDefaultFont(TextStyle::calloutEmphasis.font());
    layout_ = new CommentTextLayout(document(), TextStyle::calloutEmphasis);
    // The document owns the layout from here on; layout_ is kept to measure with.
    document()->setDocumentLayout(layout_);
    QPalette colours = palette();
    // The field paints its own rounded fill underneath, which an opaque base would cover.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::textPrimary); // its words follow a change of light and dark
    setAccessibleName("Write a comment");
}

double CommentEditor::fitHeight() {
    // The box kept clear by the last call has to go first, or it would count towards the height of
    // the bare text.
    layout_->setKeepClear(std::nullopt);
    double height = layout_->usedHeight();
    const double width = layout_->width();
    // With no width left beside the box there is nothing to wrap into, so the box stays off.
    if (width <= keepClearWidth) return height;
    const auto keepClearAbove = [&](double bottom) {
        layout_->setKeepClear(
            QRectF(width - keepClearWidth, bottom - keepClearHeight, keepClearWidth, keepClearHeight));
    };
    keepClearAbove(height);
    for (int measured = 2;; ++measured) {
        const double grown = layout_->usedHeight();
        if (grown <= height) break;
        height = grown;
        keepClearAbove(height);
        if (measured == 6) break; // the text's bottom now stands beside the box
    }
    return height;
}

void CommentEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
        } else if (send) {
            send();
        }
        // Accepted even when no send handler is set, so a plain Return does not reach QTextEdit
        // and start a new paragraph.
        event->accept();
        return;
    }
    // Escape must come without modifiers. The keypad flag is masked out because it tells where the
    // key sits, not that another key is held.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier) && leave) {
        leave();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CommentEditor::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (focusChanged) focusChanged(true);
}

void CommentEditor::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (focusChanged) focusChanged(false);
}

void CommentEditor::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A change of height alone is passed over: fit() changes the editor's height itself, and
    // answering that would have it call itself back.
    if (event->size().width() == event->oldSize().width() || !widthChanged) return;
    // Lines wrap afresh at the new width once it has been laid out.
    QPointer<CommentEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->widthChanged) self->widthChanged();
    });
}

void CommentEditor::insertFromMimeData(const QMimeData* source) {
    // Pasted and dropped content comes in as plain text, and content without text, such as a bare
    // picture, is ignored.
    if (source && source->hasText()) insertPlainText(source->text());
}

// --- the field -----------------------------------------------------------------------------------

namespace {

constexpr TimingCurve kFieldCurve = TimingCurve::settle();
constexpr TimingCurve kSendPopCurve{0.34, 1.36, 0.64, 1};
constexpr double kFieldSeconds = 0.08;
constexpr double kSendPopSeconds = 0.14;
constexpr double kSendPressScale = 0.92;

// Sets the course of a value but starts no timer. Callers follow it with animate(), which keeps
// repainting until the motion ends.
void moveTo(MotionValue& value, double target, double seconds, TimingCurve curve) {
    // Each of these scales or moves something, so it goes at once under Reduce Motion.
    if (Fade::goesAtOnce(true))
        value.set(target);
    else
        value.tweenTo(target, seconds, curve, FrameClock::now());
}

} // namespace

CommentField::CommentField(QWidget* parent) : QWidget(parent), editor_(new CommentEditor(this)) {
    setObjectName("commentField");
    setMouseTracking(true);
    // Looks at the field's own handler when the key is pressed, so the section may set it after
    // the field is built.
    editor_->send = [this] {
        if (send) send();
    };
    editor_->focusChanged = [this](bool focused) {
        focused_ = focused;
        update();
    };
    editor_->leave = [this] { giveBack(); };
    editor_->widthChanged = [this] { fit(); };
    connect(editor_, &QTextEdit::textChanged, this, [this] { textChanged(); });
    // The stop belongs to the field, but taking the keys hands them to the editor, where the
    // typing happens.
    stop_ = FocusStop::attach(this, {"panel.comment", KeyFocus::Area::panel,
                                     KeyFocus::Kind::take([this] { editor_->setFocus(Qt::OtherFocusReason); }),
                                     std::nullopt, true, true});
    setMinimumHeight(int(minimumHeight));
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] { animate(); });
    // The send button, while there is something to send, is the field's one drawn control.
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
        std::vector<PaintedPart> parts;
        // The same flag guards the mouse's hit test, so the button is offered to a screen reader
        // just when a click on it would count.
        if (!sendable_) return parts;
        PaintedPart button;
        button.id = "send";
        button.name = QStringLiteral("Add comment");
        button.frame = sendRect();
        button.press = [this] {
            if (send) send();
        };
        parts.push_back(std::move(button));
        return parts;
    });
}

void CommentField::setText(const QString& text) {
    // Setting equal text again would lose the cursor's place and the undo history. A real change
    // comes back through textChanged(), which brings the height and the send button up to date.
    if (editor_->toPlainText() == text) return;
    editor_->setPlainText(text);
}

void CommentField::textChanged() {
    fit();
    const bool sendable = canSend();
    // The pop starts only when the answer flips, so typing on while there is already something to
    // send does not restart it.
    if (sendable != sendable_) {
        sendable_ = sendable;
        moveTo(sendShown_, sendable ? 1 : 0, kSendPopSeconds, kSendPopCurve);
        if (!sendable) {
            // A button on its way out gives up its hover and press, or it would come back still
            // looking held.
            overSend_ = false;
            setPressingSend(false);
        }
        animate();
    }
    // Needed even when the button stays as it was, because the placeholder depends on whether the
    // text is empty.
    update();
}

bool CommentField::canSend() const { return PanelNote::textToSend(text().toStdString()).has_value(); }

QRectF CommentField::sendRect() const {
    // Measured from the present bottom edge, so the button rides along while the field's height is
    // changing.
    return QRectF(width() - 4 - sendSide, height() - 4 - sendSide, sendSide, sendSide);
}

// The height at this moment of the animation, not its target. The section lays out by it at each
// step, so the thread and the field move together.
double CommentField::shownHeight() const { return height_.value(FrameClock::now()); }

double CommentField::sendShown() const { return sendShown_.value(FrameClock::now()); }

double CommentField::sendPress() const { return sendPress_.value(FrameClock::now()); }

bool CommentField::onSend(QPointF point) const {
    if (!sendable_) return false;
    const QRectF button = sendRect();
    const QPointF from = point - button.center();
    // Compares squared distances, so the corners of the button's square, outside its circle, do
    // not count.
    return from.x() * from.x() + from.y() * from.y() <= (sendSide / 2) * (sendSide / 2);
}

void CommentField::setPressingSend(bool pressing) {
    if (pressing == pressingSend_) return;
    pressingSend_ = pressing;
    moveTo(sendPress_, pressing ? kSendPressScale : 1, kFieldSeconds, kFieldCurve);
    animate();
}

void CommentField::animate() {
    const double now = FrameClock::now();
    const bool heightMoving = height_.isMoving(now);
    // The section sets this widget's real height, so the field has to ask for it while its height
    // is moving. The second test covers a height that jumped to its target under Reduce Motion:
    // nothing moves then, yet the widget still has its old size.
    if (heightMoving || height_.target() != double(height())) {
        if (heightChanged) heightChanged();
    }
    update();
    const bool moving = heightMoving || sendShown_.isMoving(now) || sendPress_.isMoving(now);
    // The timer runs only while one of the three motions does; the tick that finds them finished
    // stops it.
    if (moving && !tick_.isActive()) tick_.start();
    if (!moving) tick_.stop();
}

void CommentField::letGo() {
    if (editor_->hasFocus()) editor_->clearFocus();
}

void CommentField::giveBack() {
    // The middle is the grid, or the open item (its picture, or a saved link's key holder), whose own
    // Escape then closes it.
    KeyFocus::keysBackFrom(*editor_);
}

void CommentField::placeEditor() {
    // Leaves 8 points on the left and 12 on the right, so a field 248 wide gets an editor 228
    // wide. The maximum keeps a very narrow field from giving a negative width.
    editor_->setGeometry(QRectF(8, inset, std::max(0.0, width() - 20.0), visible_).toAlignedRect());
}

void CommentField::fit() {
    const double text = editor_->fitHeight();
    // Past mostVisible the field stops growing and the text scrolls inside it.
    const double visible = std::min(text, mostVisible);
    if (visible != visible_) {
        visible_ = visible;
        // The editor takes its final size at once and the field's height eases after it, so the
        // text is not wrapped or scrolled anew on each step.
        placeEditor();
        moveTo(height_, fieldHeight(), kFieldSeconds, kFieldCurve);
        animate();
    }
    // The editor may have scrolled to show the cursor before it was given room for a new line.
    // Text that now fits whole goes back to the top, so its first line is not left cut off.
    if (text <= mostVisible) editor_->verticalScrollBar()->setValue(0);
    editor_->ensureCursorVisible();
}

void CommentField::resizeEvent(QResizeEvent*) { placeEditor(); }

void CommentField::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void CommentField::leaveEvent(QEvent*) {
    hover_ = overSend_ = false;
    update();
}

void CommentField::mouseMoveEvent(QMouseEvent* event) {
    const bool over = onSend(event->position());
    if (over != overSend_) {
        overSend_ = over;
        update();
    }
}

void CommentField::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onSend(event->position())) {
        setPressingSend(true);
        return;
    }
    // A click on the field's padding counts as a click into the text.
    editor_->setFocus(Qt::MouseFocusReason);
}

void CommentField::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressingSend_) return;
    setPressingSend(false);
    // Letting go outside the circle sends nothing, so a press can be called off by dragging away.
    if (onSend(event->position()) && send) send();
}

void CommentField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColourToken& fill = focused_ ? Colours::fillPressed : hover_ ? Colours::fillHover : Colours::fillRest;
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), fill.color());
    // Goes by the raw text, not by sendable_, so the placeholder gives way to the first character
    // of any kind.
    if (text().isEmpty()) {
        const TextStyle& style = TextStyle::calloutEmphasis;
        style.draw(painter, QRectF(8, inset, width() - 20.0, style.lineHeight), QStringLiteral("Write a comment"),
                   Colours::gray10.color());
    }
    // Half size and clear while there is nothing to send, whole once there is, squeezed while pressed.
    const double shown = sendShown();
    if (shown > 0) {
        const QRectF button = sendRect();
        const ColourToken& disc = pressingSend_ ? Colours::blue11 : overSend_ ? Colours::blue10 : Colours::blue9;
        // The pop curve runs past 1 and the scale is allowed to follow: 1.04 gives 1.02, and 0.5
        // gives 0.75. The opacity below is clamped instead. A held button is squeezed further,
        // down to 0.92 of that.
        const double scale = (0.5 + 0.5 * shown) * sendPress();
        painter.save();
        painter.setOpacity(std::clamp(shown, 0.0, 1.0));
        // Moving the centre to the origin and back makes the button scale about its middle, not
        // about the widget's corner.
        painter.translate(button.center());
        painter.scale(scale, scale);
        painter.translate(-button.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc.color());
        painter.drawEllipse(button);
        Icon{IconDrawing::commentSend(), 16, true}.paint(painter, button, Colours::onFill.color());
        painter.restore();
    }
}

// --- the section ---------------------------------------------------------------------------------

CommentsSection::CommentsSection(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), field_(new CommentField(this)) {
    setObjectName("commentsSection");
    // Before anything asks for the section's element (naming it does, once a screen reader listens),
    // or it is a plain widget's for good and the thread's lines are never read.
    CommentsAccessible::install();
    setAccessibleName("Comments");
    setMouseTracking(true);
    deletePress_ = new WidgetFade(this, 0);
    deletePress_->jumpsUnderReduceMotion = true; // the press shrinks the button
    field_->send = [this] { sendDraft(); };
    field_->heightChanged = [this] {
        // Moves the field to its new height; the call after it tells the parent's layout that the
        // section's own height has changed with it.
        relayout();
        updateGeometry();
    };
    connect(&CommentLinks::shared(), &CommentLinks::found, this, [this] {
        // Cards are cached with their title and picture, so a page that has just arrived would not
        // show until they are made again. The placed rows hold copies and stay usable until
        // relayout() replaces them.
        cards_.clear(); // a page's title or picture came
        if (std::any_of(placed_.begin(), placed_.end(), [](const Placed& spot) { return spot.card.has_value(); })) {
            relayout();
            updateGeometry();
        }
    });
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        bool moving = false;
        // Rows without a start time are at rest and are not counted. The tick that finds none
        // moving still repaints once, so the last frame shows the rows in their final place.
        for (std::size_t i = 0; i < arrivedAt_.size(); ++i)
            if (arrivedAt_[i] && arrival(i) < 1) moving = true;
        update();
        if (!moving) tick_.stop();
    });
}

CommentsSection::~CommentsSection() = default;

void CommentsSection::setItems(std::vector<LibraryItem> items) {
    // Anything but exactly one item gives an empty string. Two items picked and then three compare
    // equal, while going from one item to another, or from one to two, counts as a change.
    const auto single = [](const std::vector<LibraryItem>& list) {
        return list.size() == 1 ? list.front().id.str() : std::string();
    };
    // Only another single item settles the thread and empties the draft: a comment typed for two
    // picked items stays while a third is picked.
    const bool other = single(items) != single(items_);
    items_ = std::move(items);
    std::vector<PanelNote> notes =
        items_.size() == 1 ? PanelNote::decode(items_.front().notes) : std::vector<PanelNote>{};
    if (notes != notes_) {
        // The rows are others now: a press or a hover kept by its row's place would be another
        // comment's. The press is dropped; the hover comes back with the pointer's next move.
        pressingDelete_.reset();
        pressedCard_.reset();
        hovered_.reset();
        overDelete_ = false;
        deletePress_->setLit(false);
    }
    notes_ = std::move(notes);
    if (other) {
        // settle() reads items_ and notes_, so both must already be the new ones. It has to come
        // before arrivesFrom_ is worked out from what it stores.
        settle();
        field_->setText(QString());
    }
    // Where the comments newer than the settled ones begin. An item settled with 3 comments that
    // now has 4 gives 3, so the last one may rise into place. With no single item it is the count
    // itself, which leaves nothing to rise.
    arrivesFrom_ = (items_.size() == 1 && settledFor_ == items_.front().id) ? settled_ : notes_.size();
    // Resizing keeps the start times of rows already rising; added places stay empty until
    // relayout() stamps them.
    arrivedAt_.resize(notes_.size());
    relayout();
    updateGeometry();
}

void CommentsSection::setPanelShown(bool shown) {
    if (shown == panelShown_) return;
    panelShown_ = shown;
    if (shown) {
        // What is there when the panel opens counts as seen, so no row rises on opening.
        settle();
        arrivesFrom_ = notes_.size();
        relayout();
    } else {
        // An unsent draft does not outlast the panel being hidden.
        field_->setText(QString());
        field_->letGo();
    }
}

void CommentsSection::settle() {
    settledFor_ = items_.size() == 1 ? items_.front().id.str() : std::string();
    settled_ = items_.size() == 1 ? notes_.size() : 0;
    // Without a start time arrival() answers 1, so a row caught in mid-rise stands at rest from
    // here on.
    arrivedAt_.assign(notes_.size(), std::nullopt);
}

bool CommentsSection::sendDraft() {
    const std::optional<std::string> text = PanelNote::textToSend(field_->text().toStdString());
    if (!text) return false;
    std::vector<std::string> ids;
    ids.reserve(items_.size());
    for (const LibraryItem& item : items_) ids.push_back(item.id);
    if (ids.empty()) return false;
    // The draft is emptied only once the model has taken the comment. With nothing to send, no
    // items or a refusal, the words stay in the field and the result is false.
    if (!model_.addComment(*text, ids)) return false;
    field_->setText(QString());
    return true;
}

void CommentsSection::deleteComment(std::size_t index, const PanelNote& note) {
    // A thread is laid out for a single item only, so with several picked there is no comment an
    // index could mean.
    if (items_.size() != 1) return;
    const std::string id = items_.front().id;
    // The callback holds its own copies of the index, note and id, so it does not depend on this
    // section or its notes when it runs.
    model_.savePanelEdit("Couldn't save the comment", [index, note, id](const LibraryStore& store) {
        removeComment(static_cast<std::ptrdiff_t>(index), note, id, store);
    });
}

std::optional<QString> CommentsSection::allLine() const {
    // With several items picked no thread is planned, and this line stands in its place.
    if (items_.size() < 2) return std::nullopt;
    return QStringLiteral("Adds this comment to all %1 items").arg(items_.size());
}

// Works out where each entry goes at a given width, from the top down, in the section's own
// coordinates. It leaves placed_ alone, so contentHeight() can try other widths, but it does fill
// the measuring caches.
std::vector<CommentsSection::Placed> CommentsSection::place(double width) const {
    std::vector<Placed> placed;
    double y = commentsHeading().contentTop();
    if (const std::optional<QString> line = allLine())
        y += TextStyle::calloutEmphasis.lineHeight * TextStyle::calloutEmphasis.lineCount(*line, width) +
             kContentSpacing;
    if (items_.size() != 1 || notes_.empty()) return placed;
    // Has to come before anything is measured: the caches are keyed by text alone and hold results
    // for one width at a time.
    measuringAt(width);
    const TextStyle& body = TextStyle::body;
    const double offered = CommentThreadLayout::offeredWidth(width);
    // Never less than 1, so a very narrow panel does not ask for text of zero or negative width.
    const double innerMost = std::max(1.0, offered - 2 * kBubblePadX);
    // Every paragraph of the comments that are not links, measured together before any is placed.
    std::vector<QString> texts;
    // Entry e owns the paragraphs from firstParagraph[e] up to, but not including,
    // firstParagraph[e + 1]. A date line, a comment of two paragraphs and a link give 0, 0, 2, 2,
    // so entries without text have an empty range. The extra push after the loop gives the last
    // entry its end.
    std::vector<std::size_t> firstParagraph;
    firstParagraph.reserve(entries_.size() + 1);
    for (const CommentThreadLayout::Entry& entry : entries_) {
        firstParagraph.push_back(texts.size());
        if (entry.kind == CommentThreadLayout::Entry::Kind::when) continue;
        const std::string& text = notes_[entry.index].text;
        if (onlyLink(text)) continue;
        for (QString& paragraph : QString::fromStdString(text).split(QLatin1Char('\n')))
            texts.push_back(std::move(paragraph));
    }
    firstParagraph.push_back(texts.size());
    const std::vector<std::shared_ptr<const Paragraph>> measured = paragraphs(texts, innerMost);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const CommentThreadLayout::Entry& entry = entries_[e];
        Placed spot;
        spot.entry = entry;
        y += entry.padTop;
        if (entry.kind == CommentThreadLayout::Entry::Kind::when) {
            spot.rect = QRectF(0, y, width, TextStyle::caption.lineHeight);
        } else {
            const std::string& text = notes_[entry.index].text;
            if (const std::optional<WebAddress>& link = onlyLink(text)) {
                // Copied out of the cache, so a placed row survives cards_ being emptied.
                spot.card = card(*link, text, offered);
                spot.row = CommentThreadLayout::row(width, offered, spot.card->height);
                spot.rect = QRectF(0, y, width, spot.row.height);
                y += spot.rect.height() + entry.padBottom;
                placed.push_back(std::move(spot));
                continue;
            }
            double widest = 0;
            int lines = 0;
            for (std::size_t p = firstParagraph[e]; p < firstParagraph[e + 1]; ++p) {
                const Paragraph& laid = *spot.paragraphs.emplace_back(measured[p]);
                widest = std::max(widest, laid.lines > 1 ? innerMost : std::ceil(laid.widest));
                // An empty paragraph, from a blank line in the comment, still takes up one line.
                // The painting steps down by at least as much.
                lines += std::max(1, laid.lines);
            }
            const double inner = std::min(widest, innerMost);
            spot.row =
                CommentThreadLayout::row(width, inner + 2 * kBubblePadX, lines * body.lineHeight + 2 * kBubblePadY);
            spot.rect = QRectF(0, y, width, spot.row.height);
        }
        y += spot.rect.height() + entry.padBottom;
        placed.push_back(std::move(spot));
    }
    return placed;
}

void CommentsSection::measuringAt(double width) const {
    constexpr qsizetype kMostKept = 4000;
    // A new width makes the kept measurements wrong, and a cache that has reached 4000 entries is
    // started afresh. Placed rows share ownership of their paragraphs, so clearing here does not
    // take those away.
    if (width == shapedWidth_ && shaped_.size() < kMostKept && cards_.size() < std::size_t(kMostKept)) return;
    shaped_.clear();
    cards_.clear();
    shapedWidth_ = width;
}

std::vector<std::shared_ptr<const CommentsSection::Paragraph>>
CommentsSection::paragraphs(const std::vector<QString>& texts, double width) const {
    std::vector<std::shared_ptr<const Paragraph>> out;
    out.reserve(texts.size());
    std::vector<std::shared_ptr<Paragraph>> fresh;
    for (const QString& text : texts) {
        auto found = shaped_.constFind(text);
        // A new paragraph goes into the cache before it is measured, so the same text met again in
        // this call, such as a second blank line, shares the entry and is measured once. The
        // pointers already in `out` see the numbers when they are filled in below.
        if (found == shaped_.constEnd()) {
            auto made = std::make_shared<Paragraph>();
            made->text = text;
            made->width = width;
            fresh.push_back(made);
            found = shaped_.insert(text, std::move(made));
        }
        out.push_back(*found);
    }
    // Shaping is most of showing a long thread the first time. Many new paragraphs are shaped on the
    // drawing pool, each thread with fonts of its own, and only measured there; the text drawn is
    // shaped on this thread when its row first comes on screen.
    const auto measure = [width](const TextStyle::Prepared& prepared, Paragraph& paragraph, bool keep) {
        TextStyle::Block block(prepared, paragraph.text, width);
        paragraph.lines = block.lines();
        paragraph.widest = block.widest();
        if (keep) paragraph.block = std::move(block);
    };
    constexpr std::size_t kLeastSlice = 16;
    ThreadPool& pool = ThreadPool::drawing();
    // A slice is worth at least 16 paragraphs: 31 new ones make a single slice and are measured
    // right here, 50 make up to 3.
    const std::size_t slices = std::min(fresh.size() / kLeastSlice, pool.threadCount() + 1);
    if (slices <= 1) {
        const TextStyle::Prepared prepared(TextStyle::body);
        for (const auto& paragraph : fresh) measure(prepared, *paragraph, true);
        return out;
    }
    pool.parallelFor(slices, [&](std::size_t slice) {
        const TextStyle::Prepared prepared(TextStyle::body);
        // The bounds meet without gaps or overlaps, so no paragraph is written by two threads: 50
        // in 3 slices are split as 0 to 16, 16 to 33 and 33 to 50, each end excluded.
        for (std::size_t i = slice * fresh.size() / slices; i < (slice + 1) * fresh.size() / slices; ++i)
            measure(prepared, *fresh[i], false);
    });
    return out;
}

const TextStyle::Block& CommentsSection::Paragraph::shaped() const {
    // Uses the style, text and width that measured it, so the lines drawn match the height the row
    // was given.
    if (!block) block.emplace(TextStyle::body, text, width);
    return *block;
}

const std::optional<WebAddress>& CommentsSection::onlyLink(const std::string& text) const {
    auto found = links_.find(text);
    if (found == links_.end()) {
        // Emptied before the new answer goes in, so the reference returned is to a live entry. A
        // later call may empty it again, so callers must not hold the reference across calls.
        // Texts that are no link are remembered as well.
        if (links_.size() >= 4000) links_.clear();
        found = links_.emplace(text, PanelNote::onlyLink(text)).first;
    }
    return found->second;
}

const CommentsSection::LinkCardFace& CommentsSection::card(const WebAddress& address, const std::string& text,
                                                           double width) const {
    auto found = cards_.find(text);
    // The width is not part of the key, so measuringAt() must already have run for this width.
    if (found == cards_.end()) found = cards_.emplace(text, cardFace(address, width)).first;
    return found->second;
}

CommentsSection::LinkCardFace CommentsSection::cardFace(const WebAddress& address, double width) {
    LinkCardFace card;
    card.address = address;
    const CommentLinks::Page* page = CommentLinks::shared().page(address);
    const double inner = std::max(1.0, width - 2 * kCardPadX);
    // Until the page has been found, or when it has no title, the title is guessed from the
    // address.
    card.wholeTitle = page && page->title ? *page->title : QString::fromStdString(PanelNote::titleGuess(address));
    card.title = withinLines(TextStyle::bodyEmphasis, card.wholeTitle, inner, kMostTitleLines);
    // At least one line even for an empty title, so the card keeps its shape.
    card.titleLines = std::clamp(TextStyle::bodyEmphasis.lineCount(card.title, inner), 1, kMostTitleLines);
    card.site = QString::fromStdString(LinkCardRules::siteName(address));
    if (page && !page->picture.isNull()) {
        card.picture = page->picture;
        card.pictureHeight = width / LinkCardRules::kPictureAspect;
    }
    // From the top: picture, padding, title, a gap of 2, site line, padding. paintCard() walks
    // down by the same steps, so a change to one needs the same change in the other.
    card.height = card.pictureHeight + kCardPadY + card.titleLines * TextStyle::bodyEmphasis.lineHeight + 2 +
                  TextStyle::caption.lineHeight + kCardPadY;
    return card;
}

// The pointer leads into placed_ and is good only until the next relayout(). It is null for an
// index that is not placed and for a comment that is no link.
const CommentsSection::LinkCardFace* CommentsSection::linkCard(std::size_t index) const {
    for (const Placed& spot : placed_)
        if (spot.entry.kind == CommentThreadLayout::Entry::Kind::row && spot.entry.index == index)
            return spot.card ? &*spot.card : nullptr;
    return nullptr;
}

double CommentsSection::contentHeight(double width) const {
    double height = 0;
    if (const std::optional<QString> line = allLine())
        height += TextStyle::calloutEmphasis.lineHeight * TextStyle::calloutEmphasis.lineCount(*line, width) +
                  kContentSpacing;
    // At the present width the rows already placed are used again, so relayout() must set placed_
    // before it asks for the height.
    const std::vector<Placed> placed = width == double(this->width()) ? placed_ : place(width);
    if (!placed.empty())
        height = placed.back().rect.bottom() + placed.back().entry.padBottom - commentsHeading().contentTop() +
                 kContentSpacing;
    return height + field_->shownHeight();
}

int CommentsSection::heightForWidth(int width) const {
    return int(std::ceil(commentsHeading().height(contentHeight(width))));
}

// Before the section has been given a width, the height is worked out for 248.
QSize CommentsSection::sizeHint() const { return {248, heightForWidth(width() > 0 ? width() : 248)}; }

void CommentsSection::relayout() {
    // The order matters: place() reads entries_, and the field's top comes from contentHeight(),
    // which reads placed_.
    entries_ = items_.size() == 1 ? CommentThreadLayout::plan(notes_, arrivesFrom_, nowMillis())
                                  : std::vector<CommentThreadLayout::Entry>{};
    placed_ = place(width());
    // contentHeight() includes the field, so taking the field's height off again gives its top
    // edge.
    const double fieldTop = commentsHeading().contentTop() + contentHeight(width()) - field_->shownHeight();
    field_->setGeometry(QRectF(0, fieldTop, width(), field_->shownHeight()).toAlignedRect());
    // Rows that arrive start their rise once they are laid out on screen.
    bool arriving = false;
    for (const CommentThreadLayout::Entry& entry : entries_) {
        if (entry.kind != CommentThreadLayout::Entry::Kind::row || !entry.arrives) continue;
        // A row is stamped once. Later layouts, such as those on each step of the field's growth,
        // leave its time alone, so its rise does not start over.
        if (entry.index < arrivedAt_.size() && !arrivedAt_[entry.index]) {
            arrivedAt_[entry.index] = FrameClock::now();
            arriving = true;
        }
    }
    if (arriving && !tick_.isActive()) tick_.start();
    update();
}

double CommentsSection::arrival(std::size_t index) const {
    if (index >= arrivedAt_.size() || !arrivedAt_[index]) return 1;
    // A row stamped 0.05 seconds ago is at 0.05 / 0.2 = 0.25 of its rise.
    return std::clamp((FrameClock::now() - *arrivedAt_[index]) / kArriveSeconds, 0.0, 1.0);
}

std::optional<QRectF> CommentsSection::bubbleRect(std::size_t index) const {
    for (const Placed& spot : placed_)
        if (spot.entry.kind == CommentThreadLayout::Entry::Kind::row && spot.entry.index == index)
            return QRectF(spot.row.bubbleX, spot.rect.top(), spot.row.bubbleWidth, spot.row.bubbleHeight);
    return std::nullopt;
}

// Fully lit gives 0.92, half lit 0.96.
double CommentsSection::deleteScale() const { return 1 - (1 - 0.92) * deletePress_->value(); }

std::optional<QRectF> CommentsSection::deleteRect(std::size_t index) const {
    for (const Placed& spot : placed_)
        if (spot.entry.kind == CommentThreadLayout::Entry::Kind::row && spot.entry.index == index)
            return QRectF(spot.row.deleteX, spot.rect.top() + spot.row.deleteY, CommentThreadLayout::kDeleteSide,
                          CommentThreadLayout::kDeleteSide);
    return std::nullopt;
}

void CommentsSection::resizeEvent(QResizeEvent*) { relayout(); }

void CommentsSection::mouseMoveEvent(QMouseEvent* event) {
    std::optional<std::size_t> over;
    // The whole row counts, not just the bubble, so the delete button stays shown while the
    // pointer crosses from the bubble to it.
    for (const Placed& spot : placed_)
        if (spot.entry.kind == CommentThreadLayout::Entry::Kind::row && spot.rect.contains(event->position()))
            over = spot.entry.index;
    // The button takes the pointer on its circle only.
    bool onDelete = false;
    if (over)
        if (const std::optional<QRectF> button = deleteRect(*over)) {
            const QPointF from = event->position() - button->center();
            onDelete = QPointF::dotProduct(from, from) <= button->width() * button->width() / 4;
        }
    if (over != hovered_ || onDelete != overDelete_) {
        hovered_ = over;
        overDelete_ = onDelete;
        update();
    }
}

void CommentsSection::leaveEvent(QEvent*) {
    if (!hovered_) return;
    hovered_.reset();
    overDelete_ = false;
    update();
}

void CommentsSection::mousePressEvent(QMouseEvent* event) {
    // Forgets a press whose release never came, so a later release cannot complete it.
    pressedCard_.reset();
    if (event->button() != Qt::LeftButton) return;
    // The delete button takes clicks only while it shows: while the pointer is over its row.
    if (hovered_ && overDelete_) {
        pressingDelete_ = *hovered_;
        deletePress_->setLit(true);
        update();
        return;
    }
    for (const Placed& spot : placed_) {
        if (!spot.card) continue;
        const QRectF card(spot.row.bubbleX, spot.rect.top(), spot.row.bubbleWidth, spot.row.bubbleHeight);
        // Tested against the rounded shape, so neither the cut-off corners nor the tail take the
        // press.
        if (Shapes::continuousRect(card, kCardRadius).contains(event->position())) pressedCard_ = spot.entry.index;
    }
}

void CommentsSection::mouseReleaseEvent(QMouseEvent* event) {
    // The press is cleared before anything else, so it is no longer standing if deleting leads to
    // new items arriving through setItems().
    if (const std::optional<std::size_t> deleting = std::exchange(pressingDelete_, std::nullopt)) {
        deletePress_->setLit(false);
        update();
        // The pointer must be on the button of the row it was pressed on: pressing on one row and
        // letting go on the next deletes nothing.
        if (event->button() == Qt::LeftButton && overDelete_ && hovered_ == deleting && *deleting < notes_.size())
            deleteComment(*deleting, notes_[*deleting]);
        return;
    }
    const std::optional<std::size_t> pressed = pressedCard_;
    pressedCard_.reset();
    if (!pressed || event->button() != Qt::LeftButton) return;
    // Looked up again, because a layout between press and release may have moved the card or taken
    // it away.
    const std::optional<QRectF> card = bubbleRect(*pressed);
    const LinkCardFace* face = linkCard(*pressed);
    if (card && face && Shapes::continuousRect(*card, kCardRadius).contains(event->position())) openLink(*pressed);
}

bool CommentsSection::openLink(std::size_t index) const {
    const LinkCardFace* face = linkCard(index);
    if (!face) return false;
    OpenLink::open(face->address.text(), window());
    return true;
}

std::optional<QRectF> CommentsSection::entryRect(std::size_t position) const {
    // The position counts date lines as well, unlike the comment index that bubbleRect() and
    // deleteRect() take.
    if (position >= placed_.size()) return std::nullopt;
    return placed_[position].rect;
}

void CommentsSection::paintCard(QPainter& painter, const QRectF& rect, const LinkCardFace& card, bool tail) const {
    painter.fillPath(bubblePath(rect, tail), Colours::fillRest.color());
    double y = rect.top();
    if (!card.picture.isNull()) {
        const QRectF area(rect.left(), rect.top(), rect.width(), card.pictureHeight);
        painter.save();
        painter.setClipPath(Shapes::topRounded(area, kCardRadius), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture fills the area, cropped about its middle.
        const QSizeF size = QSizeF(card.picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), card.picture);
        painter.restore();
        y = area.bottom();
    }
    const double inner = rect.width() - 2 * kCardPadX;
    y += kCardPadY;
    TextStyle::bodyEmphasis.draw(
        painter, QRectF(rect.left() + kCardPadX, y, inner, card.titleLines * TextStyle::bodyEmphasis.lineHeight),
        card.title, Colours::textPrimary.color(), true);
    y += card.titleLines * TextStyle::bodyEmphasis.lineHeight + 2;
    const double line = TextStyle::caption.lineHeight;
    const QRectF glyph(rect.left() + kCardPadX, y + (line - 12) / 2, 12, 12);
    Icon{IconDrawing::link(), 12, true}.paint(painter, glyph, Colours::secondaryInk.color());
    const double siteLeft = glyph.right() + 4;
    const QString site = QFontMetricsF(TextStyle::caption.font())
                             .elidedText(card.site, Qt::ElideRight, std::max(0.0, rect.right() - kCardPadX - siteLeft));
    TextStyle::caption.draw(painter, QRectF(siteLeft, y, rect.right() - kCardPadX - siteLeft, line), site,
                            Colours::textTertiary.color());
}

// Pages are requested here and not while placing, so a card that is never scrolled into view asks
// for nothing. When a page is found, the signal connected in the constructor lays the thread out
// again.
void CommentsSection::paintEvent(QPaintEvent* event) {
    // A card coming on screen asks for its page.
    for (const Placed& spot : placed_)
        if (spot.card && event->rect().intersects(spot.rect.toAlignedRect()))
            CommentLinks::shared().request(spot.card->address);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PanelSection heading = commentsHeading();
    heading.paintLabel(painter, QPointF(0, 0), width());
    if (const std::optional<QString> line = allLine())
        TextStyle::calloutEmphasis.draw(painter, QRectF(0, heading.contentTop(), width(), 1000), *line,
                                        Colours::textTertiary.color(), true);
    const bool still = IllustrationView::reduceMotion();
    // Widened because drawing reaches outside a row's rect: the tail goes 5 points past the
    // bubble, and a rising row sits up to 6 points low.
    const QRectF asked = QRectF(event->rect()).adjusted(-8, -8, 8, 8);
    for (const Placed& spot : placed_) {
        if (!spot.rect.intersects(asked)) continue;
        if (spot.entry.kind == CommentThreadLayout::Entry::Kind::when) {
            // The day in medium and the time after it, both with equal-width digits.
            TextStyle day = TextStyle::caption;
            day.weight = TextStyle::Weight::medium;
            const TextStyle& time = TextStyle::caption;
            const QString dayText = QString::fromStdString(spot.entry.day);
            const QString timeText = QStringLiteral(" ") + QString::fromStdString(spot.entry.time);
            const double dayWidth = day.widthWithEqualDigits(dayText);
            const double x = (width() - dayWidth - time.widthWithEqualDigits(timeText)) / 2;
            const double top = spot.rect.top() + (spot.rect.height() - time.lineHeight) / 2;
            day.drawWithEqualDigits(painter, QPointF(x, top), dayText, Colours::textTertiary.color());
            time.drawWithEqualDigits(painter, QPointF(x + dayWidth, top), timeText, Colours::textTertiary.color());
            continue;
        }
        const std::size_t index = spot.entry.index;
        const double t = kArriveCurve.at(arrival(index));
        painter.save();
        const double opacity = std::clamp(arrival(index) <= 0 ? 0.0 : t, 0.0, 1.0);
        painter.setOpacity(opacity);
        // The row grows out of its bottom right corner: at t = 0 it is 6 points low at 0.96 of its
        // size, at 0.5 it is 3 points low at 0.98. Where the curve passes 1 the row simply stands
        // in place. Under Reduce Motion the fade alone remains.
        if (!still && t < 1) {
            const QPointF corner(width(), spot.rect.bottom());
            const double scale = 0.96 + 0.04 * t;
            painter.translate(0, 6 * (1 - t));
            painter.translate(corner);
            painter.scale(scale, scale);
            painter.translate(-corner);
        }
        const QRectF bubble(spot.row.bubbleX, spot.rect.top(), spot.row.bubbleWidth, spot.row.bubbleHeight);
        if (spot.card) {
            paintCard(painter, bubble, *spot.card, spot.entry.tail);
        } else {
            painter.fillPath(bubblePath(bubble, spot.entry.tail), Colours::bubbleFill.color());
            double y = bubble.top() + kBubblePadY;
            // The minimum of one line matches what place() counted for an empty paragraph, so the
            // text ends where the bubble was made to end.
            for (const auto& paragraph : spot.paragraphs)
                y += std::max(TextStyle::body.lineHeight,
                              paragraph->shaped().draw(painter, QPointF(bubble.left() + kBubblePadX, y),
                                                       Colours::bubbleText.color()));
        }
        // Drawn before the row's painter state is restored, so the button fades and moves along
        // with its row. An empty hovered_ equals no index.
        if (hovered_ == index) {
            const QRectF button(spot.row.deleteX, spot.rect.top() + spot.row.deleteY, CommentThreadLayout::kDeleteSide,
                                CommentThreadLayout::kDeleteSide);
            const bool pressing = pressingDelete_ == index;
            const ColourToken& fill = pressing ? Colours::red5 : overDelete_ ? Colours::red4 : Colours::red3;
            // All rows share one press animation. It is read while a press is held or still easing
            // back, and at other times the button has its full size.
            const double scale = pressing || deletePress_->isMoving() ? deleteScale() : 1;
            painter.save();
            painter.translate(button.center());
            painter.scale(scale, scale);
            painter.translate(-button.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill.color());
            painter.drawEllipse(button);
            Icon{IconDrawing::trash(), 12, true}.paint(painter, button, Colours::deleteMark.color());
            painter.restore();
        }
        painter.restore();
    }
}

} // namespace roza
