#include "UI/Inspector/BoardPicker.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/Discard.h"
#include "kit/FocusStop.h"
#include "kit/KitTimers.h"
#include "kit/pick/BoardFind.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "library/PanelText.h"
#include "model/AppModel.h"
#include "UI/Inspector/FieldGlyph.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

namespace roza {

// The field's box: the text and chevron at rest, the find's field while finding.
class BoardPicker::Box : public QWidget {
public:
    explicit Box(BoardPicker& picker) : QWidget(&picker), picker_(picker) {
        setObjectName("panelBoard");
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QStringLiteral("Board"));
        // A button (its focus stop's) whose value is the board the field shows; while finding it only
        // holds the find's field, which readers and the keyboard reach for themselves.
        AccessibleRole::setValue(this, [this] { return picker_.finding() ? QString() : picker_.fieldText(); });
        setCursor(Qt::PointingHandCursor);
    }
    bool hover = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF box(rect());
        const ColourToken& fill = picker_.finding() ? Colours::fillPressed
                                  : hover           ? Colours::fillHover
                                                    : Colours::fillRest;
        FieldBox::paint(painter, box, fill, {FieldGlyph::Kind::chevron});
        if (picker_.finding()) return;
        const TextStyle& style = PanelMetrics::fieldStyle();
        const QRectF text = FieldBox::content(box);
        const QString shown = QFontMetricsF(style.font()).elidedText(picker_.fieldText(), Qt::ElideRight, text.width());
        style.draw(painter, QRectF(text.left(), (box.height() - style.lineHeight) / 2, text.width(), style.lineHeight),
                   shown, (picker_.current() ? Colours::gray11 : Colours::gray10).color());
    }
    void enterEvent(QEnterEvent*) override {
        hover = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hover = false;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return event->ignore();
        event->accept();
        if (!picker_.finding()) {
            picker_.openFind(); // the chevron at rest presses the field too
            return;
        }
        // While finding the chevron closes the find; the rest of the box gives the caret back.
        if (FieldGlyph::markRect(QRectF(rect())).contains(event->position())) {
            BoardFind::shared().close();
            return;
        }
        if (BoardFind::shared().refocus) BoardFind::shared().refocus();
    }

private:
    BoardPicker& picker_;
};

BoardPicker::BoardPicker(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("panelBoardSection");
    setAttribute(Qt::WA_NoSystemBackground);
    box_ = new Box(*this);
    stop_ =
        FocusStop::attach(box_, {"panel.board", KeyFocus::Area::panel, KeyFocus::Kind::press([this] { openFind(); }),
                                 FocusRingShape::rounded(8), true, false});
}

void BoardPicker::showAsButton(bool button) {
    // While finding, the box is the find's row: no button, no name and no stop of its own.
    stop_->setEnabled(button);
    box_->setAccessibleName(button ? QStringLiteral("Board") : QString());
    if (button)
        AccessibleRole::set(box_, QAccessible::Button, {[this] { openFind(); }, [this] { return panelShown_; }});
    else
        AccessibleRole::set(box_, QAccessible::Grouping);
}

BoardPicker::~BoardPicker() {
    if (finding_) BoardFind::shared().close();
}

void BoardPicker::setItems(std::vector<LibraryItem> items) {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const LibraryItem& item : items) ids.push_back(item.id);
    // Ids are compared as sets: the same items in another order are the same items.
    const bool other = std::set<std::string>(ids.begin(), ids.end()) != std::set<std::string>(ids_.begin(), ids_.end());
    items_ = std::move(items);
    ids_ = std::move(ids);
    current_ = PanelText::sharedBoard(items_);
    if (other && finding_) closeFind();
    box_->update();
}

void BoardPicker::setPanelShown(bool shown) {
    panelShown_ = shown;
    if (stop_) stop_->setPanelShown(shown);
    if (!shown && finding_) closeFind();
}

QString BoardPicker::fieldText() const {
    return current_ ? QString::fromStdString(*current_) : QStringLiteral("No board");
}

void BoardPicker::openFind() {
    if (ids_.empty()) return;
    const std::vector<std::string> ids = ids_;
    const std::optional<std::string> current = current_;
    std::vector<std::string> names = PanelText::boardChoices(model_.folders(), model_.items());
    BoardFind& find = BoardFind::shared();
    QPointer<BoardPicker> self(this);
    QPointer<AppModel> model(&model_);
    // Opening closes an earlier opening first, which may be this field's own.
    find.open(
        std::move(names), current,
        [model, ids, current](std::optional<std::string> name) {
            if (model) choose(*model, ids, current, name);
        },
        [self] {
            if (self) self->findClosed();
        });
    finding_ = true;
    showAsButton(false);
    find.itemBoard = [model, id = ids.front()]() -> std::optional<std::string> {
        if (!model) return std::nullopt;
        for (const LibraryItem& item : model->items())
            if (item.id == id) return item.folder;
        return std::nullopt;
    };
    if (!field_) {
        field_ = new BoardFindField(box_);
        field_->setObjectName("panelBoardFind");
    }
    const QRectF text = FieldBox::content(QRectF(box_->rect()));
    const double line = PanelMetrics::fieldStyle().lineHeight;
    field_->setGeometry(QRectF(text.left(), (text.height() - line) / 2, text.width(), line).toAlignedRect());
    field_->show();
    box_->update();
}

BoardFindField* BoardPicker::findField() const { return field_; }

void BoardPicker::closeFind() { BoardFind::shared().close(); }

void BoardPicker::findClosed() {
    finding_ = false;
    showAsButton(true);
    if (field_) {
        // The field goes on the next turn: it may be handing over the key that closed the find.
        BoardFindField* field = field_;
        field_ = nullptr;
        discardWidget(nullptr, field);
    }
    box_->update();
}

void BoardPicker::choose(AppModel& model, const std::vector<std::string>& ids,
                         const std::optional<std::string>& current, const std::optional<std::string>& name) {
    // The one item's own board again changes nothing; several items are all put on it.
    if (name == current && ids.size() <= 1) return;
    model.savePanelEdit("Couldn't change the board",
                        [ids, name](const LibraryStore& store) { writeBoard(store, ids, name); });
}

int BoardPicker::heightForWidth(int) const { return int(std::ceil(section_.height(FieldBox::height))); }

QSize BoardPicker::sizeHint() const { return {248, heightForWidth(248)}; }

void BoardPicker::resizeEvent(QResizeEvent*) {
    box_->setGeometry(QRectF(0, section_.contentTop(), width(), FieldBox::height).toAlignedRect());
    if (field_) {
        const QRectF text = FieldBox::content(QRectF(box_->rect()));
        const double line = PanelMetrics::fieldStyle().lineHeight;
        field_->setGeometry(QRectF(text.left(), (text.height() - line) / 2, text.width(), line).toAlignedRect());
    }
}

void BoardPicker::showEvent(QShowEvent*) {
    // A rendering check opens the find over the first items shown (ROZA_SNAPSHOT_BOARD=open).
    if (!finding_ && !ids_.empty() && BoardFind::snapshotWanted()) {
        openFind();
        // Half a second on, once the find's field has taken the keys.
        KitTimers::after(0.5, [] { BoardFind::shared().runSnapshot(); });
    }
}

void BoardPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    section_.paintLabel(painter, QPointF(0, 0), width());
}

} // namespace roza
