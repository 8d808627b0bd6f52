#include "UI/Chat/ChatThreadView.h"

#include "design/Colours.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/FoundStrip.h"
#include "UI/Chat/TypingDots.h"
#include "UI/Kit/ScrollThumb.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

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
}

void BubbleText::setContent(const std::string& text) {
    if (text == content_) return;
    if (!content_.empty() && text.size() > content_.size() && text.compare(0, content_.size(), content_) == 0) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(text.data() + content_.size(), qsizetype(text.size() - content_.size())));
    } else {
        setPlainText(QString::fromStdString(text));
    }
    content_ = text;
}

double BubbleText::heightFor(double width) {
    const int wrap = std::max(1, int(std::floor(width)));
    if (wrap != wrapWidth_) {
        wrapWidth_ = wrap;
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
    setPalette(colours);
}

// --- a bubble ------------------------------------------------------------------------------------

ChatBubble::ChatBubble(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_NoSystemBackground);
    text_ = new BubbleText(this);
    recolour();
}

ChatBubble::~ChatBubble() = default;

ChatBubble::Insets ChatBubble::insets() const { return isUser() ? Insets{8, 12} : Insets{4, 0}; }

void ChatBubble::setMessage(const ChatMessage& message) {
    const bool roleChanged = message.role != message_.role || message.error != message_.error;
    const bool textChanged = message.content != text_->content();
    const bool itemsChanged = message.items != message_.items;
    message_ = message;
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
        update();
    }
}

QColor ChatBubble::textColour() const {
    if (isUser()) return Colours::onFill.color();
    return (message_.error ? Colours::red11 : Colours::gray12).color();
}

void ChatBubble::recolour() { text_->setInk(textColour()); }

void ChatBubble::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) recolour();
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
    const CapLayout cap{kShare};
    const CapLayout::Size size =
        cap.size(threadWidth, [this](std::optional<double> width) { return childSize(width); });
    return {size.width, size.height};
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
    content_->setAutoFillBackground(false); // the rail shows through
    scroll_->setWidgetResizable(false);     // the thread sizes its content itself, then scrolls to the end

    connect(&chat_, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        using F = ChatScreenModel::Field;
        if (field == F::sessions || field == F::currentId || field == F::streaming) refresh();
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
    while (bubbles_.size() > messages.size()) {
        delete bubbles_.back();
        bubbles_.pop_back();
    }
    for (std::size_t k = 0; k < messages.size(); ++k) {
        if (k == bubbles_.size()) {
            bubbles_.push_back(new ChatBubble(model_, content_));
            bubbles_.back()->show();
        }
        bubbles_[k]->setMessage(messages[k]);
    }
    dots_->setVisible(showsDots());
    relayout();
}

void ChatThreadView::relayout() {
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
    for (ChatBubble* bubble : bubbles_) {
        const QSizeF size = bubble->sizeIn(width);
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
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setRange(0, std::max(0, content_->height() - scroll_->viewport()->height()));
    bar->setValue(bar->maximum());
}

void ChatThreadView::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(rect());
    relayout();
}

void ChatThreadView::showEvent(QShowEvent*) { relayout(); }

} // namespace roza
