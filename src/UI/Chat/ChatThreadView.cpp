#include "UI/Chat/ChatThreadView.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/ScrollThumb.h"
#include "model/AppModel.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/FoundStrip.h"
#include "UI/Chat/TypingDots.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace roza {

// --- a bubble's text -----------------------------------------------------------------------------

BubbleText::BubbleText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus); // selectable, but no stop of the keyboard's walk
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth); // the bubble gives the width; a resize lays out nothing
    setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setFont(TextStyle::body.font());
    // The layout reports what it laid out again (the grown paragraph and, when the height changed,
    // everything below it): the bands there are drawn again.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this](const QRectF& changed) { dropBands(changed); });
}

void BubbleText::dropBands(const QRectF& changed) {
    if (bands_.empty()) return;
    if (!changed.isValid() || changed.isEmpty()) {
        bands_.clear();
        return;
    }
    const int first = int(std::floor(changed.top() / kBand)), last = int(std::floor(changed.bottom() / kBand));
    const auto from = bands_.lower_bound(first), to = bands_.upper_bound(last);
    if (from != to) spare_ = from->second;
    bands_.erase(from, to);
}

bool BubbleText::paintsKept() const {
    // A selection and the keyboard's caret are drawn by the text itself; so is a text scrolled inside.
    return !hasFocus() && !textCursor().hasSelection() && horizontalScrollBar()->value() == 0 &&
           verticalScrollBar()->value() == 0;
}

void BubbleText::paintEvent(QPaintEvent* event) {
    if (!paintsKept()) {
        dropBands();
        QTextEdit::paintEvent(event);
        return;
    }
    QWidget* view = viewport();
    const double ratio = view->devicePixelRatioF();
    const int width = view->width();
    const QRect dirty = event->rect();
    const QRect shown = view->visibleRegion().boundingRect();
    QPainter painter(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    const QSize pixels(int(std::ceil(width * ratio)), int(std::ceil(kBand * ratio)));
    for (int band = std::max(0, dirty.top() / kBand); band <= dirty.bottom() / kBand; ++band) {
        QPixmap& kept = bands_[band];
        if (kept.isNull()) {
            // A band let go of for a change under it leaves its pixels for the next one drawn.
            if (!spare_.isNull() && spare_.size() == pixels && spare_.devicePixelRatio() == ratio)
                kept = std::exchange(spare_, QPixmap());
            else {
                kept = QPixmap(pixels);
                kept.setDevicePixelRatio(ratio);
            }
            kept.fill(Qt::transparent);
            QPainter drawing(&kept);
            drawing.translate(0, -band * kBand);
            context.clip = QRectF(0, band * kBand, width, kBand);
            drawing.setClipRect(context.clip);
            document()->documentLayout()->draw(&drawing, context);
        }
        painter.drawPixmap(QPointF(0, band * kBand), kept);
    }
    // Only the bands in view, and one on either side of it, are kept.
    const int keepFirst = shown.top() / kBand - 1, keepLast = shown.bottom() / kBand + 1;
    for (auto band = bands_.begin(); band != bands_.end();)
        band = (shown.isEmpty() || band->first < keepFirst || band->first > keepLast) ? bands_.erase(band)
                                                                                      : std::next(band);
}

void BubbleText::setContent(const std::string& text) {
    if (text == content_) return;
    // The last paragraph, the one a streamed answer grows, keeps its shaped glyphs between its layout
    // and its painting (the text's other paragraphs let theirs go, and shape again when drawn).
    const auto keepLastShaped = [this] {
        if (QTextLayout* last = document()->lastBlock().layout()) last->setCacheEnabled(true);
    };
    if (!content_.empty() && text.size() > content_.size() && text.compare(0, content_.size(), content_) == 0) {
        keepLastShaped();
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(text.data() + content_.size(), qsizetype(text.size() - content_.size())));
    } else {
        setPlainText(QString::fromStdString(text));
    }
    keepLastShaped();
    content_ = text;
}

double BubbleText::heightFor(double width) {
    const int wrap = std::max(1, int(std::floor(width)));
    if (wrap != wrapWidth_) {
        wrapWidth_ = wrap;
        dropBands();
        setLineWrapColumnOrWidth(wrap);
    }
    return content_.empty() ? 0 : std::ceil(document()->size().height());
}

double BubbleText::widest() const { return std::ceil(document()->idealWidth()); }

void BubbleText::setInk(const QColor& ink) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ink);
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::Base, Qt::transparent);
    dropBands();
    setPalette(colours);
}

// --- a bubble ------------------------------------------------------------------------------------

ChatBubble::ChatBubble(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_NoSystemBackground);
    text_ = new BubbleText(this);
    // One stop for a screen reader, named whose it is and what it says: its text is read and selected
    // through it, and its found tiles are pressed through it.
    AccessibleRole::merge(this, QAccessible::StaticText);
    recolour();
}

ChatBubble::~ChatBubble() = default;

ChatBubble::Insets ChatBubble::insets() const { return isUser() ? Insets{8, 12} : Insets{4, 0}; }

void ChatBubble::setMessage(const ChatMessage& message) {
    const bool roleChanged = message.role != message_.role || message.error != message_.error;
    const bool textChanged = message.content != text_->content();
    const bool itemsChanged = message.items != message_.items;
    message_ = message;
    if (textChanged || roleChanged || itemsChanged) measure_.current = false;
    if (textChanged) text_->setContent(message_.content);
    if (roleChanged) recolour();
    if (roleChanged || itemsChanged) {
        const bool wantsStrip = !isUser() && !message_.foundIds().empty();
        if (wantsStrip) {
            if (!strip_) strip_ = new FoundStrip(model_, this);
            strip_->setItems(message_.items.value_or(std::vector<JSONValue>{}));
            strip_->show();
        } else if (strip_) {
            delete strip_;
            strip_ = nullptr;
        }
    }
    if (textChanged || roleChanged) {
        const QString name = QString::fromStdString(message_.content);
        setAccessibleName(isUser() ? QStringLiteral("You: ") + name : name);
    }
    // The text repaints the lines it changed and a new size repaints the plate; only another role
    // or kind of message draws the bubble's own background anew.
    if (roleChanged) update();
}

QColor ChatBubble::textColour() const {
    if (isUser()) return Colours::onFill.color();
    return (message_.error ? Colours::red11 : Colours::gray12).color();
}

void ChatBubble::recolour() { text_->setInk(textColour()); }

void ChatBubble::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) recolour();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) measure_.current = false;
    QWidget::changeEvent(event);
}

CapLayout::Size ChatBubble::childSize(std::optional<double> width) {
    const Insets inset = insets();
    const double sides = 2 * inset.horizontal;
    const double wrap = width ? std::max(1.0, *width - sides) : 1e6;
    textHeight_ = text_->heightFor(wrap);
    double height = textHeight_;
    double widthUsed = textHeight_ > 0 ? std::min(wrap, text_->widest()) : 0;
    if (strip_) {
        const QSizeF strip = strip_->sizeFor(wrap);
        height += (height > 0 ? kStripGap : 0) + strip.height();
        widthUsed = std::max(widthUsed, strip.width());
    }
    return {widthUsed + sides, height + 2 * inset.vertical};
}

QSizeF ChatBubble::sizeIn(double threadWidth) {
    if (measuredIn(threadWidth)) {
        textHeight_ = measure_.textHeight;
        return measure_.size;
    }
    const CapLayout cap{kShare};
    const CapLayout::Size size =
        cap.size(threadWidth, [this](std::optional<double> width) { return childSize(width); });
    measure_ = {threadWidth,
                true,
                {size.width, size.height},
                double(text_->wrapWidth().value_or(0)),
                textHeight_,
                textHeight_ > 0 ? text_->widest() : 0};
    return measure_.size;
}

bool ChatBubble::measuredIn(double threadWidth) const {
    return measure_.current && measure_.threadWidth == threadWidth;
}

QSizeF ChatBubble::estimateIn(double threadWidth) {
    if (measuredIn(threadWidth) || !everMeasured()) return sizeIn(threadWidth);
    const Insets inset = insets();
    const double sides = 2 * inset.horizontal;
    const double wrap = std::max(1.0, threadWidth * kShare - sides);
    double textHeight = measure_.textHeight;
    if (textHeight > 0) {
        // Lines as wide as the widest carry over; wrapped lines (the widest near the old wrap) fill the
        // new width as they filled the old one, and a text of one short line stays one line.
        const double line = TextStyle::body.lineHeight;
        const bool wrapped = measure_.widest >= measure_.wrap * 0.9;
        if (measure_.widest > wrap || wrapped)
            textHeight = std::max(line, std::ceil(textHeight * std::min(measure_.widest, measure_.wrap) / wrap));
    }
    textHeight_ = textHeight;
    double height = textHeight, widthUsed = textHeight > 0 ? std::min(wrap, measure_.widest) : 0;
    if (strip_) {
        const QSizeF strip = strip_->sizeFor(wrap);
        height += (height > 0 ? kStripGap : 0) + strip.height();
        widthUsed = std::max(widthUsed, strip.width());
    }
    return {std::min(threadWidth * kShare, widthUsed + sides), height + 2 * inset.vertical};
}

void ChatBubble::place() {
    const Insets inset = insets();
    const double inner = std::max(0.0, width() - 2 * inset.horizontal);
    const double textHeight = textHeight_;
    const QRect frame = QRectF(inset.horizontal, inset.vertical, inner, textHeight).toAlignedRect();
    if (text_->geometry() != frame) text_->setGeometry(frame);
    text_->setVisible(textHeight > 0);
    if (strip_) {
        const double top = inset.vertical + textHeight + (textHeight > 0 ? kStripGap : 0);
        const QSizeF strip = strip_->sizeFor(inner);
        strip_->setGeometry(QRectF(inset.horizontal, top, inner, strip.height()).toAlignedRect());
    }
}

void ChatBubble::paintEvent(QPaintEvent*) {
    if (!isUser()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), kCorner), Colours::blue9.color());
}

// --- the thread ----------------------------------------------------------------------------------

ChatThreadView::ChatThreadView(ChatScreenModel& chat, AppModel& model, QWidget* parent)
    : QWidget(parent), chat_(chat), model_(model) {
    setObjectName("chatThread");
    setAttribute(Qt::WA_NoSystemBackground);
    scroll_ = new ThumbScroll(std::nullopt, this);
    scroll_->setAttribute(Qt::WA_NoSystemBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setObjectName("chatThreadContent");
    dots_ = new TypingDots(content_);
    dots_->hide();
    scroll_->setContent(content_);
    scroll_->setWidgetResizable(false); // the thread sizes its content itself, then scrolls to the end

    connect(&chat_, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        using F = ChatScreenModel::Field;
        if (field == F::sessions || field == F::currentId || field == F::streaming) refresh();
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureShown(); });
    // The found tiles follow the library: the chat shown at launch is made before it is read, and a
    // later reading may rename, remove or bring back an item.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::reading) followLibrary();
    });
    refresh();
}

ChatThreadView::~ChatThreadView() = default;

std::vector<ChatBubble*> ChatThreadView::bubbles() const { return bubbles_; }

bool ChatThreadView::showsDots() const {
    if (!chat_.streaming()) return false;
    const ChatSession* chat = chat_.current();
    return !chat || chat->messages.empty() || chat->messages.back().role == ChatMessage::Role::user;
}

void ChatThreadView::refresh() {
    const ChatSession* chat = chat_.current();
    static const std::vector<ChatMessage> none;
    const std::vector<ChatMessage>& messages = chat ? chat->messages : none;
    // Only a change of what the thread shows brings the end into view: another chat, its messages or
    // `streaming`. A change of another chat (an answer streaming into the one the title menu left)
    // leaves the thread, and the reader's place in it, as it is.
    bool changed = !shown_ || shown_->id != chat_.currentId() || shown_->streaming != chat_.streaming() ||
                   bubbles_.size() != messages.size();
    shown_ = Shown{chat_.currentId(), chat_.streaming()};
    while (bubbles_.size() > messages.size()) {
        delete bubbles_.back();
        bubbles_.pop_back();
    }
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const bool made = k == bubbles_.size();
        if (made) {
            bubbles_.push_back(new ChatBubble(model_, content_));
            bubbles_.back()->show();
        }
        if (made || !(bubbles_[k]->message() == messages[k])) {
            changed = true;
            bubbles_[k]->setMessage(messages[k]);
        }
    }
    if (!changed) return;
    dots_->setVisible(showsDots());
    relayout();
}

void ChatThreadView::followLibrary() {
    std::vector<FoundStrip*> strips;
    std::set<std::string> ids;
    for (ChatBubble* bubble : bubbles_)
        if (FoundStrip* strip = bubble->strip()) {
            strips.push_back(strip);
            ids.merge(strip->ids());
        }
    if (strips.empty()) return;
    // One pass over the library for every strip of the thread.
    const FoundStrip::Found found = FoundStrip::libraryItems(model_, ids);
    for (FoundStrip* strip : strips) strip->followLibrary(found);
}

double ChatThreadView::reach() const { return std::max(1, scroll_->viewport()->height()); }

ChatThreadView::Place ChatThreadView::place() const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    if (bubbles_.empty() || bar->value() >= bar->maximum()) return {};
    std::size_t row = 0;
    while (row + 1 < bubbles_.size() && bubbles_[row]->geometry().bottom() < bar->value()) ++row;
    return {false, row, bubbles_[row]->geometry().top() - bar->value()};
}

void ChatThreadView::keep(const Place& place) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setRange(0, std::max(0, content_->height() - scroll_->viewport()->height()));
    if (place.atEnd || place.row >= bubbles_.size())
        bar->setValue(bar->maximum());
    else
        bar->setValue(bubbles_[place.row]->geometry().top() - place.offset);
}

void ChatThreadView::relayout() { layOut(Place{}); }

void ChatThreadView::layOut(const Place& place) {
    if (!isVisible()) return; // laid out when shown, at the width it is shown at
    const double width = this->width();
    // From the end up: what the end of the thread shows, and a view's height above it, is measured.
    double fromEnd = kEndHeight + (dots_->isHidden() ? 0 : kRowGap + dots_->height());
    const double measured = 2 * reach();
    std::vector<QSizeF> sizes(bubbles_.size());
    for (std::size_t k = bubbles_.size(); k-- > 0;) {
        ChatBubble* bubble = bubbles_[k];
        sizes[k] = fromEnd <= measured ? bubble->sizeIn(width) : bubble->estimateIn(width);
        fromEnd += kRowGap + sizes[k].height();
    }
    measuring_ = true; // everything near the end is measured already
    placeRows(sizes);
    keep(place);
    measuring_ = false;
    // A reader kept further up may stand among rows that only have an estimate.
    if (!place.atEnd) measureShown();
    forgetFar();
}

void ChatThreadView::forgetFar() {
    const int value = scroll_->verticalScrollBar()->value();
    const double top = value - reach(), bottom = value + 2 * reach();
    for (ChatBubble* bubble : bubbles_)
        if (const QRect frame = bubble->geometry(); frame.bottom() < top || frame.top() > bottom)
            bubble->text()->dropBands();
}

void ChatThreadView::placeRows(const std::vector<QSizeF>& sizes) {
    const double width = this->width();
    double y = 0;
    bool first = true;
    const auto row = [&](double height) {
        if (!first) y += kRowGap;
        first = false;
        const double top = y;
        y += height;
        return top;
    };
    for (std::size_t k = 0; k < bubbles_.size(); ++k) {
        ChatBubble* bubble = bubbles_[k];
        const QSizeF size = sizes[k];
        const double top = row(size.height());
        const double left = bubble->isUser() ? width - size.width() : 0;
        const QRect frame = QRectF(left, top, size.width(), size.height()).toAlignedRect();
        if (bubble->geometry() != frame) bubble->setGeometry(frame);
        bubble->place();
    }
    if (!dots_->isHidden()) dots_->move(0, int(row(dots_->height())));
    row(kEndHeight);
    contentHeight_ = y;
    content_->resize(int(std::max(0.0, width)), int(std::ceil(y)));
}

void ChatThreadView::measureShown() {
    if (measuring_) return;
    measuring_ = true;
    const double width = this->width();
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A few rounds at most: a bubble that measured shorter than its estimate can bring the next into reach.
    for (int round = 0; round < 4; ++round) {
        const double top = bar->value() - reach(), bottom = bar->value() + 2 * reach();
        std::vector<QSizeF> sizes;
        sizes.reserve(bubbles_.size());
        bool changed = false;
        for (ChatBubble* bubble : bubbles_) {
            const QRect frame = bubble->geometry();
            if (!bubble->measuredIn(width) && frame.bottom() >= top && frame.top() <= bottom) {
                sizes.push_back(bubble->sizeIn(width));
                changed = changed || sizes.back() != QSizeF(frame.size());
            } else {
                sizes.push_back(bubble->measuredIn(width) ? bubble->sizeIn(width) : QSizeF(frame.size()));
            }
        }
        if (!changed) break;
        // Keep the first row in view where it is, or the end at the end.
        const Place kept = place();
        placeRows(sizes);
        keep(kept);
    }
    measuring_ = false;
    forgetFar();
}

void ChatThreadView::resizeEvent(QResizeEvent*) {
    // A new size scrolls nothing: a reader at the end stays at the end, one further up keeps the
    // row they read where it stood. Only the shown chat's changes bring the end into view.
    const Place kept = place();
    scroll_->setGeometry(rect());
    layOut(kept);
}

void ChatThreadView::showEvent(QShowEvent*) { relayout(); }

} // namespace roza
