#include "UI/Inspector/TagsSection.h"

#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"
#include "UI/Model/AppModel.h"
#include "UI/Tags/TagEntryField.h"
#include "UI/Tags/TagPicker.h"
#include "UI/Tags/TagPickerCard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <set>

namespace roza {

TagsSection::TagsSection(AppModel& model, TagPicker& picker, QWidget* parent)
    : QWidget(parent), model_(model), picker_(picker) {
    setFixedHeight(36);
    setAccessibleName("Tags");
    connect(&picker_, &TagPicker::requestChanged, this, [this] { takeRequest(); });
}

TagsSection::~TagsSection() {
    if (TagPickerSpot::shared().section() == this) TagPickerSpot::shared().setSection(nullptr);
    if (box_) picker_.close(false);
}

QString TagsSection::controlTitle() const { return ids_.size() > 1 ? "Add a tag to all" : "Add a tag"; }

void TagsSection::setItems(std::vector<std::string> ids) {
    if (ids == ids_) {
        takeRequest();
        return;
    }
    const bool other = std::set<std::string>(ids.begin(), ids.end()) != std::set<std::string>(ids_.begin(), ids_.end());
    ids_ = std::move(ids);
    if (other && box_) picker_.close(true);
    update();
    takeRequest();
    // A rendering check opens the picker over the first items shown (ROZA_SNAPSHOT_TAGS=open).
    if (!ids_.empty() && !box_ && TagPicker::snapshotWantsOpen()) {
        startAdding();
        picker_.afterOpen();
    }
}

void TagsSection::takeRequest() {
    const auto& request = picker_.request();
    if (!request || ids_.empty() || !isVisible()) return;
    if (std::set<std::string>(request->begin(), request->end()) != std::set<std::string>(ids_.begin(), ids_.end()))
        return;
    picker_.setRequest(std::nullopt);
    startAdding();
}

void TagsSection::startAdding() {
    if (ids_.empty()) return;
    std::vector<LibraryItem> picks;
    const std::set<std::string> wanted(ids_.begin(), ids_.end());
    for (const LibraryItem& item : model_.items())
        if (wanted.contains(item.id)) picks.push_back(item);
    QPointer<TagsSection> self = this;
    picker_.open(picks, &model_, [self] {
        if (self) self->stopAdding();
    });
    if (!box_) {
        box_ = new TagEntryBox(picker_, this);
        box_->setGeometry(rect());
    }
    TagPickerSpot::shared().setSection(this);
    box_->show();
    update();
}

void TagsSection::stopAdding() {
    if (!box_) return;
    // The box goes on the next turn: its field may be the one handing over the key that closed it.
    TagEntryBox* box = box_;
    box_ = nullptr;
    box->hide();
    box->deleteLater();
    if (TagPickerSpot::shared().section() == this) TagPickerSpot::shared().setSection(nullptr);
    update();
}

void TagsSection::resizeEvent(QResizeEvent*) {
    if (box_) box_->setGeometry(rect());
}

void TagsSection::hideEvent(QHideEvent*) {
    if (box_) picker_.close(true);
}

void TagsSection::showEvent(QShowEvent*) {
    // A request left while the inspector was closed is taken once the section shows.
    QPointer<TagsSection> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self) self->takeRequest();
    });
}

void TagsSection::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void TagsSection::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void TagsSection::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || box_ || ids_.empty()) return;
    event->accept();
    startAdding();
}

void TagsSection::paintEvent(QPaintEvent*) {
    if (box_ || ids_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(Shapes::continuousRect(frame, 8), (hover_ ? Colours::fillHover : Colours::fillRest).color());
    Icon{IconDrawing::tagNew(), 16, false}.paint(painter, QRectF(8, (frame.height() - 16) / 2, 16, 16),
                                                 Colours::secondaryInk.color());
    const TextStyle& style = TextStyle::calloutEmphasis;
    style.draw(painter, QRectF(32, (frame.height() - style.lineHeight) / 2, frame.width() - 40, style.lineHeight),
               controlTitle(), Colours::gray11.color());
}

} // namespace roza
