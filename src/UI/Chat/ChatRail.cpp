/*
 * Builds the Ask AI rail's child widgets and keeps them matched to the chat model. A change in one
 * of the watched chat fields leads to refresh(), which derives the parts from the model's state,
 * shows or hides the children by them and calls place() when they differ from the last ones. The
 * header's painting, its accessible title, place() and the divider read the stored parts, so these
 * are replaced before anything is laid out or repainted. Changes in the window's model go another
 * way: handOver() passes the reading and the shown board to the chat model's library box.
 */
#include "UI/Chat/ChatRail.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/PaintedParts.h"
#include "kit/Sounds.h"
#include "model/AppModel.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatHistoryList.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatSetupCard.h"
#include "UI/Chat/ChatStarters.h"
#include "UI/Chat/ChatThreadView.h"
#include "UI/Chat/ChatTitleMenu.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Toolbar/PanelTopLine.h"
#include "UI/Toolbar/ToolbarIconButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace roza {

namespace {

constexpr double kSide = 16; // the header's inset
constexpr double kButton = 32;

// A round header button: the glyph at 18 points on the filled toolbar plate, hovered when its label
// is forced hovered.
PanelButton* headerButton(const IconDrawing& icon, const QString& label, std::function<void()> action,
                          QWidget* parent) {
    // The label is both the accessible name and the key for forced hovering, so "Close Ask AI"
    // forces the close button, while its tooltip "Close" would not. The closure keeps its own copy
    // of the key, as it outlives this call.
    const std::string key = label.toStdString();
    auto* button = new ToolbarIconButton(
        icon,
        [key] {
            // The set is looked up each time the style is asked for. An absent label gives no
            // value rather than false, so nothing is forced either way.
            return ToolbarIconButtonStyle{false, ChatRail::forcedHovered(key) ? std::optional(true) : std::nullopt,
                                          true, kButton};
        },
        std::move(action), parent);
    button->setAccessibleName(label);
    return button;
}

} // namespace

// The header row: the leading part at the left, "New chat" and the close button at the right.
class ChatRail::Header : public QWidget {
public:
    explicit Header(ChatRail& rail) : rail_(rail) {
        setObjectName("railHeader");
        setAttribute(Qt::WA_NoSystemBackground);
        // The title it draws, read as the rail's heading; the title menu's button speaks for itself.
        PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
            // These frames repeat the geometry of paintEvent and must change together with it. The
            // plain title starts at 16 + 18 + 8 = 42, past the glyph; "History" starts at 16 + 32
            // + 8 = 56, past the back button.
            std::vector<PaintedPart> parts;
            const double middle = height() / 2.0, line = TextStyle::bodyEmphasis.lineHeight;
            PaintedPart title;
            title.id = "title";
            title.role = QAccessible::Heading;
            switch (rail_.parts().leading) {
            case ChatRailParts::Leading::plainTitle:
                title.name = QStringLiteral("Ask AI");
                title.frame = QRectF(kSide + 18 + 8, middle - line / 2, 120, line);
                parts.push_back(title);
                break;
            case ChatRailParts::Leading::history:
                title.name = QStringLiteral("History");
                title.frame = QRectF(kSide + kButton + 8, middle - line / 2, 120, line);
                parts.push_back(title);
                break;
            case ChatRailParts::Leading::titleMenu:
                break;
            }
            return parts;
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double middle = height() / 2.0;
        // The glyph and both titles are centred on the header's own height, so they follow
        // whatever height the header is given.
        switch (rail_.parts().leading) {
        case ChatRailParts::Leading::plainTitle: {
            Icon{IconDrawing::sparkle(), 18, true}.paint(painter, QRectF(kSide, middle - 9, 18, 18),
                                                         Colours::secondaryInk.color());
            const TextStyle& style = TextStyle::bodyEmphasis;
            style.draw(painter, QRectF(kSide + 18 + 8, middle - style.lineHeight / 2, 120, style.lineHeight),
                       QStringLiteral("Ask AI"), Colours::gray11.color());
            break;
        }
        case ChatRailParts::Leading::history: {
            const TextStyle style = TextStyle::bodyEmphasis.withWeight(TextStyle::Weight::semibold);
            style.draw(painter, QRectF(kSide + kButton + 8, middle - style.lineHeight / 2, 120, style.lineHeight),
                       QStringLiteral("History"), Colours::gray12.color());
            break;
        }
        case ChatRailParts::Leading::titleMenu:
            break; // the title button draws itself
        }
    }
    // Presses on the row's empty part reach the band, which drags the window.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }

private:
    ChatRail& rail_;
};

// One set for the whole process, made on first use and handed out by reference for callers to
// edit. Editing it repaints nothing by itself.
std::set<std::string>& ChatRail::forcedHover() {
    static std::set<std::string> labels;
    return labels;
}

// The rail keeps references to both models and hands them on to its children, so both must outlive
// it.
ChatRail::ChatRail(ChatScreenModel& chat, AppModel& model, QWidget* parent)
    : QWidget(parent), chat_(chat), model_(model) {
    setObjectName("chatRail");
    // One container a screen reader enters, named for the rail.
    AccessibleRole::set(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Ask AI"));
    setAttribute(Qt::WA_NoSystemBackground);
    header_ = new Header(*this);
    ScreenSpots::mark(header_, "rail-header");
    close_ = headerButton(
        IconDrawing::close(), QStringLiteral("Close Ask AI"), [this] { close(); }, header_);
    close_->setObjectName("chatClose");
    close_->setTooltip(QStringLiteral("Close"));
    newChat_ = headerButton(
        IconDrawing::compose(), QStringLiteral("New chat"), [this] { chat_.newChat(); }, header_);
    newChat_->setObjectName("chatNew");
    newChat_->setTooltip(QStringLiteral("New chat"));
    back_ = headerButton(
        IconDrawing::arrowLeft(), QStringLiteral("Back to the chat"), [this] { chat_.setShowingHistory(false); },
        header_);
    back_->setObjectName("chatBack");
    back_->setTooltip(QStringLiteral("Back to the chat"));
    title_ = new ChatTitleButton(chat_, header_);
    topLine_ = new PanelTopLine(header_, this);
    topLine_->raise();

    setup_ = new ChatSetupCard(chat_, this);
    thread_ = new ChatThreadView(chat_, model_, this);
    history_ = new ChatHistoryList(chat_, this);
    starters_ = new ChatStarters(chat_, this);
    ScreenSpots::mark(starters_, "rail-starters");
    composer_ = new ChatComposer(chat_, this);
    ScreenSpots::mark(this, "rail");

    connect(&chat_, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        using F = ChatScreenModel::Field;
        // Typing, the history query, the rail's width and its opening are left out: a keystroke in
        // the composer does not run refresh().
        if (field == F::phase || field == F::showingHistory || field == F::sessions || field == F::currentId ||
            field == F::streaming)
            refresh();
    });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        // The library box holds what it was last given, so it is filled again whenever one of its
        // two sources changes.
        if (field == AppModel::Field::reading || field == AppModel::Field::route) handOver();
    });
    // The connections above report later changes only, so the present values are handed over and
    // shown once by hand.
    handOver();
    refresh();
}

ChatRail::~ChatRail() = default;

void ChatRail::close() {
    // A rail that is already closed returns here, so a repeated call plays no second sound.
    if (!chat_.open()) return;
    chat_.setOpen(false);
    Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::panelClose); });
}

void ChatRail::handOver() {
    chat_.library().setReading(model_.reading());
    const Route& route = model_.route();
    // A route that is not a board passes no name, which replaces the board handed over before.
    chat_.library().setShownBoard(route.kind() == Route::Case::board ? std::optional<std::string>(route.name())
                                                                     : std::nullopt);
}

void ChatRail::refresh() {
    const ChatRailParts parts = ChatRailParts::of(chat_.state());
    // Compared before the old parts are overwritten. Visibility is set on every call, but the
    // layout is redone only for different parts; a change of size reaches place() through
    // resizeEvent.
    const bool changed = !(parts == parts_);
    parts_ = parts;
    title_->setVisible(parts_.leading == ChatRailParts::Leading::titleMenu);
    back_->setVisible(parts_.leading == ChatRailParts::Leading::history);
    newChat_->setVisible(parts_.newChatButton);
    setup_->setVisible(parts_.middle == ChatRailParts::Middle::setupCard);
    thread_->setVisible(parts_.middle == ChatRailParts::Middle::thread);
    history_->setVisible(parts_.middle == ChatRailParts::Middle::historyList);
    starters_->setVisible(parts_.starters);
    composer_->setVisible(parts_.bottom);
    if (changed) place();
    header_->update();
    update();
}

// Lays the rail out from its outer edges inwards: the header row, then the bottom blocks stacked
// upwards, then the middle in what remains. Hidden children are given their place too.
void ChatRail::place() {
    const double width = this->width(), height = this->height();
    topLine_->setGeometry(0, 0, int(width), int(PanelTopLine::bandHeight));
    const double row = PanelTopLine::contentHeight;
    // The two buttons are placed from the right edge. In a rail 400 wide, the close button starts
    // at 400 - 16 - 32 = 352 and "New chat" at 352 - 8 - 32 = 312.
    close_->setGeometry(QRectF(width - kSide - kButton, (row - kButton) / 2, kButton, kButton).toRect());
    newChat_->setGeometry(QRectF(close_->x() - 8 - kButton, (row - kButton) / 2, kButton, kButton).toRect());
    back_->setGeometry(QRectF(kSide, (row - kButton) / 2, kButton, kButton).toRect());
    const QSize title = title_->sizeHint();
    title_->setGeometry(int(kSide), int((row - title.height()) / 2), title.width(), title.height());

    // The upper edge of what has been stacked so far. It starts at the rail's lower edge, moves up
    // by each block's height and ends as the lower limit of the middle.
    double bottom = height;
    if (parts_.bottom) {
        // The block is the space above the bar, the bar itself and 8 below it. Starting the bar at
        // bottom - block + composerTop leaves exactly those 8 free.
        const double block = parts_.composerTop + ChatComposer::barHeight + 8;
        composer_->setGeometry(ChatComposer::barIn(QRectF(8, bottom - block + parts_.composerTop,
                                                          std::max(0.0, width - 16), ChatComposer::barHeight))
                                   .toRect());
        bottom -= block;
        // The starters stand directly on the composer's block and are placed only when there is
        // one.
        if (parts_.starters) {
            const double starters = ChatStarters::blockHeight();
            starters_->setGeometry(QRectF(8, bottom - starters, std::max(0.0, width - 16), starters).toRect());
            bottom -= starters;
        }
    }
    // The clamps keep a rail too small for its insets from producing a negative size; the middle
    // then shrinks to nothing.
    const QRectF middle(
        parts_.middleInsets.leading, PanelTopLine::bandHeight + parts_.middleInsets.top,
        std::max(0.0, width - parts_.middleInsets.leading - parts_.middleInsets.trailing),
        std::max(0.0, bottom - PanelTopLine::bandHeight - parts_.middleInsets.top - parts_.middleInsets.bottom));
    // The three middles share one rectangle, since the parts name a single middle and refresh()
    // hides the other two.
    setup_->setGeometry(middle.toRect());
    thread_->setGeometry(middle.toRect());
    history_->setGeometry(middle.toRect());
}

void ChatRail::resizeEvent(QResizeEvent*) { place(); }

void ChatRail::paintEvent(QPaintEvent*) {
    if (!parts_.divider) return;
    QPainter painter(this);
    // The same sum as the composer's block in place(), so the line lies on that block's upper
    // edge; a change to one must be made in the other.
    const double top = height() - (parts_.composerTop + ChatComposer::barHeight + 8);
    painter.fillRect(QRectF(0, top, width(), 1), Colours::divider.color());
}

} // namespace roza
