#include "UI/Chat/ChatHistoryList.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "desktop/AccessibleFactories.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/PaintedParts.h"
#include "kit/ScreenKit.h"
#include "kit/ScrollThumb.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double kFieldHeight = 28, kFieldSide = 6, kFieldBelow = 4;
constexpr double kEmptySide = 6, kEmptyTop = 12;

QString elided(const TextStyle& style, const std::string& text, double width) {
    return QFontMetricsF(style.font()).elidedText(QString::fromStdString(text), Qt::ElideRight, std::max(0.0, width));
}

// A history row to assistive technologies: one element named by its chat's title, holding its bin,
// selected while it is the chat the rail shows, and pressed, as clicked, to open its chat.
class HistoryRowElement : public QAccessibleWidget {
public:
    explicit HistoryRowElement(HistoryRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const HistoryRow*>(widget())->current();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<HistoryRow*>(widget())->open();
    }
};

QAccessibleInterface* historyRowElement(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<HistoryRow*>(object)) return new HistoryRowElement(row);
    return nullptr;
}

} // namespace

// --- a row ---------------------------------------------------------------------------------------

HistoryRow::HistoryRow(ChatSession session, bool current, double now, std::function<void()> open,
                       std::function<void()> remove, QWidget* parent)
    : GlidingRow(parent), session_(std::move(session)), current_(current), open_(std::move(open)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    installAccessibleFactory(&historyRowElement);
    setAccessibleName(QString::fromStdString(session_.title));
    time_ = ChatDays::timeText(session_.updated, now, Calendar::current());
    preview_ = session_.preview();
    bin_ = new PanelButton(
        [this](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            painter.setOpacity(litAmount());
            const bool over = self.hovering() || self.pressed();
            if (over) painter.fillPath(Shapes::continuousRect(rect, 6), Colours::fillHover.color());
            Icon{IconDrawing::trash(), 14, true}.paint(painter, QRectF(rect.center() - QPointF(7, 7), QSizeF(14, 14)),
                                                       (over ? Colours::red11 : Colours::mutedInk).color());
        },
        std::move(remove), this);
    bin_->setObjectName("chatHistoryBin");
    bin_->setAccessibleName(QStringLiteral("Delete chat"));
    bin_->setFocusPolicy(Qt::NoFocus);
    bin_->hide(); // it shows, and takes clicks, only while the row is lit
    fadeTick_.setInterval(16);
    connect(&fadeTick_, &QTimer::timeout, this, [this] {
        showFade();
        if (!litFade_.isMoving(FrameClock::now())) fadeTick_.stop();
    });
}

double HistoryRow::rowHeight(double) const {
    const double title = TextStyle::body.lineHeight;
    return kVertical + title + (preview_ ? 2 + TextStyle::callout.lineHeight : 0) + kVertical;
}

void HistoryRow::setLit(bool lit, bool atOnce) {
    if (lit == lit_) return;
    lit_ = lit;
    // The time fades out as the bin fades in, in its place; a fading bin takes no clicks.
    bin_->setAttribute(Qt::WA_TransparentForMouseEvents, !lit_);
    if (lit_) bin_->show();
    litFade_.to(lit_ ? 1 : 0, FrameClock::now(), atOnce);
    showFade();
    if (litFade_.isMoving(FrameClock::now()) && !fadeTick_.isActive()) fadeTick_.start();
}

void HistoryRow::showFade() {
    if (!lit_ && litAmount() <= 0) bin_->hide();
    bin_->update();
    // Only the trailing part fades (the time out as the bin comes in): the title and the preview
    // stay as they are drawn, and repainting the whole row at each step of the fade was most of a
    // hover move's painting.
    const double trailing = std::max(lines().timeWidth, double(kBin));
    update(QRectF(width() - kSide - trailing, 0, kSide + trailing, kVertical + TextStyle::body.lineHeight + kVertical)
               .toAlignedRect()
               .united(bin_->geometry()));
}

void HistoryRow::resizeEvent(QResizeEvent*) {
    // The bin takes the title line's height of the layout, its square reaching past it on both sides.
    const double middle = kVertical + TextStyle::body.lineHeight / 2;
    bin_->setGeometry(QRectF(width() - kSide - TextStyle::body.lineHeight - (kBin - TextStyle::body.lineHeight) / 2,
                             middle - kBin / 2, kBin, kBin)
                          .toRect());
}

const HistoryRow::Lines& HistoryRow::lines() {
    if (lines_.width == width()) return lines_;
    lines_ = {};
    lines_.width = width();
    const double inner = std::max(0.0, width() - 2 * kSide);
    // The trailing part is as wide as the wider of the time text and the bin's 18 points of layout.
    const TextStyle& callout = TextStyle::callout;
    if (time_) {
        // Times and dates with equal-width digits, lined up down the list.
        lines_.timeText.emplace(callout, QString::fromStdString(*time_));
        lines_.timeWidth = std::ceil(lines_.timeText->width());
    }
    const double trailing = std::max(lines_.timeWidth, TextStyle::body.lineHeight);
    const TextStyle& titleStyle = current_ ? TextStyle::bodyEmphasis : TextStyle::body;
    lines_.title.emplace(titleStyle, elided(titleStyle, session_.title, std::max(0.0, inner - trailing - 8)));
    if (preview_) lines_.preview.emplace(callout, elided(callout, *preview_, inner));
    return lines_;
}

void HistoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (current_) painter.fillPath(Shapes::continuousRect(QRectF(rect()), kCorner), Colours::fillRest.color());
    const Lines& laid = lines();
    const TextStyle& callout = TextStyle::callout;
    laid.title->draw(painter, QPointF(kSide, kVertical), Colours::textPrimary.color());
    if (laid.timeText && litAmount() < 1) {
        // Faded by its colour's alpha rather than the painter's opacity: text under an opacity is
        // drawn span by span, each glyph's spans handed to Qt's thread pool and waited for, which
        // on a busy machine made most of a hover move's time.
        QColor faded = Colours::textTertiary.color();
        faded.setAlphaF(faded.alphaF() * float(1 - litAmount()));
        laid.timeText->draw(painter,
                            QPointF(width() - kSide - laid.timeWidth,
                                    kVertical + (TextStyle::body.lineHeight - callout.lineHeight) / 2),
                            faded);
    }
    if (laid.preview)
        laid.preview->draw(painter, QPointF(kSide, kVertical + TextStyle::body.lineHeight + 2),
                           Colours::textTertiary.color());
}

void HistoryRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    if (!pressed_) event->ignore();
}

void HistoryRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint()) && open_) open_();
}

// --- the list ------------------------------------------------------------------------------------

ChatHistoryList::ChatHistoryList(ChatScreenModel& chat, QWidget* parent) : QWidget(parent), chat_(chat) {
    setObjectName("chatHistory");
    setAttribute(Qt::WA_NoSystemBackground);
    search_ = new FillField(
        QStringLiteral("Search chats"), kFieldHeight, TextStyle::body,
        {&Colours::fillRest, &Colours::fillHover, &Colours::fieldFill}, 8, false, &IconDrawing::search(), [] {}, this);
    search_->setObjectName("chatHistorySearch");
    connect(search_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { chat_.setHistoryQuery(text.toStdString()); });
    scroll_ = new ThumbScroll(std::nullopt, this);
    scroll_->setAttribute(Qt::WA_NoSystemBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    rows_ = new GlidingRows(
        [this](const std::string& id, QWidget* parent) -> GlidingRow* {
            for (const ChatSession& session : chat_.sessions())
                if (session.id == id)
                    return new HistoryRow(
                        session, chat_.currentId() == id, double(wallMillis()), [this, id] { open(id); },
                        [this, id] { chat_.deleteChat(id); }, parent);
            return nullptr;
        },
        [this](const std::string& id) { open(id); });
    scroll_->setContent(rows_);
    // The note that stands for an empty list ("No chats with “zebra”"), read as the text it is.
    PaintedParts::expose(this, QAccessible::Grouping, QStringLiteral("History"), [this] {
        std::vector<PaintedPart> parts;
        if (empty_.isEmpty()) return parts;
        PaintedPart note;
        note.id = "empty";
        note.name = empty_;
        note.role = QAccessible::StaticText;
        note.frame = emptyFrame();
        parts.push_back(note);
        return parts;
    });
    connect(&chat_, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        using F = ChatScreenModel::Field;
        if (field == F::historyQuery && search_->text().toStdString() != chat_.historyQuery())
            search_->setText(QString::fromStdString(chat_.historyQuery()));
        if (field == F::sessions || field == F::currentId || field == F::historyQuery ||
            (field == F::showingHistory && chat_.showingHistory()))
            refresh();
    });
    search_->setText(QString::fromStdString(chat_.historyQuery()));
    refresh();
}

HistoryRow* ChatHistoryList::row(const std::string& id) const { return static_cast<HistoryRow*>(rows_->row(id)); }

void ChatHistoryList::open(const std::string& id) {
    chat_.setCurrentId(id);
    chat_.setShowingHistory(false);
}

void ChatHistoryList::refresh() {
    const double now = double(wallMillis());
    std::vector<RowGroup> groups;
    for (const auto& [day, chats] : chat_.state().historyGroups(now, Calendar::current())) {
        RowGroup group{std::string(ChatDays::title(day)), {}};
        for (const ChatSession* session : chats) group.ids.push_back(session->id);
        groups.push_back(std::move(group));
    }
    // A chat held lit for the still pictures: the first whose id or title is forced hovered.
    std::optional<std::string> held;
    for (const RowGroup& group : groups)
        for (const std::string& id : group.ids)
            if (!held)
                if (const ChatSession* session = chat_.state().session(id);
                    session && (ChatRail::forcedHovered(id) || ChatRail::forcedHovered(session->title)))
                    held = id;
    const std::string query = chat_.state().trimmedHistoryQuery();
    empty_ = !groups.empty() ? QString()
             : query.empty()
                 ? QStringLiteral("No chats yet")
                 : QStringLiteral("No chats with \u201C") + QString::fromStdString(query) + QStringLiteral("\u201D");
    rows_->show(std::move(groups), chat_.currentId(), held);
    scroll_->setVisible(empty_.isEmpty());
    place();
    update();
}

void ChatHistoryList::place() {
    const double width = this->width();
    search_->setGeometry(QRectF(kFieldSide, 0, std::max(0.0, width - 2 * kFieldSide), kFieldHeight).toRect());
    const double top = kFieldHeight + kFieldBelow;
    scroll_->setGeometry(QRectF(0, top, width, std::max(0.0, height() - top)).toRect());
}

void ChatHistoryList::resizeEvent(QResizeEvent*) { place(); }

void ChatHistoryList::showEvent(QShowEvent*) { refresh(); }

QRectF ChatHistoryList::emptyFrame() const {
    const double width = std::max(0.0, this->width() - 2 * kEmptySide);
    return {kEmptySide, kFieldHeight + kFieldBelow + kEmptyTop, width, TextStyle::body.heightOf(2)};
}

TextStyle::Block ChatHistoryList::emptyLines() const {
    // At most two lines, a longer query cut at the end of the second with "…".
    return TextStyle::Block(TextStyle::body, empty_, emptyFrame().width(), false, 2);
}

void ChatHistoryList::paintEvent(QPaintEvent*) {
    if (empty_.isEmpty()) return;
    QPainter painter(this);
    emptyLines().draw(painter, emptyFrame().topLeft(), Colours::textTertiary.color());
}

} // namespace roza
