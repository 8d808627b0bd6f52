/*
 * Draws a chip for each tag the shown items share and runs the control below them that adds a tag.
 * setItems() rebuilds the chips when the shared tags change, then records the ids that adding and
 * removing act on. A press, the keyboard stop and a request waiting in the picker lead to
 * startAdding(), which lays an entry box over the control. A set box_ means that adding is under
 * way: painting, presses, hiding and teardown look at it, and stopAdding(), handed to the picker
 * as a callback, clears it.
 */
#include "UI/Inspector/TagsSection.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "library/PanelText.h"
#include "model/AppModel.h"
#include "UI/Inspector/FieldGlyph.h"
#include "UI/Inspector/plain/PanelLayout.h"
#include "UI/Tags/TagEntryField.h"
#include "UI/Tags/TagPicker.h"
#include "UI/Tags/TagPickerCard.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <set>
#include <unordered_map>

namespace roza {

TagChip::TagChip(QString tag, std::function<void()> remove, QWidget* parent) : QWidget(parent), tag_(std::move(tag)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(tag_);
    // The painter asks markHovered(), which reads mark_, so it must not run before this assignment
    // is done.
    mark_ = new PanelButton(
        [this](QPainter& painter, const QRectF& rect, const PanelButton&) {
            Icon{IconDrawing::circleXmark(), TagChip::markSize, true}.paint(
                painter, rect, (markHovered() ? Colours::primaryInk : Colours::secondaryInk).color());
        },
        std::move(remove), this);
    mark_->setAccessibleName(QStringLiteral("Remove ") + tag_);
    mark_->setCursor(Qt::PointingHandCursor);
    // Rounded up because widget widths are whole numbers: a text 41.3 wide needs 8 + 41.3 + 4 + 12
    // + 6 = 71.3 and gets 72, so a missing fraction does not cut it.
    idealWidth_ = std::ceil(widthFor(tag_));
    // The row sets the width: its own when it fits, the row's when the tag is longer than the row.
    setFixedHeight(int(chipHeight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(int(idealWidth_), int(chipHeight));
}

bool TagChip::markHovered() const { return forced_ ? forced_->mark : mark_->hovering(); }

// An empty value hands both looks back to the live pointer. hover_ goes on following enter and
// leave events while a look is forced, so it is current when the forcing ends.
void TagChip::setForcedHover(std::optional<Hover> hover) {
    forced_ = hover;
    update();
    mark_->update();
}

double TagChip::widthFor(const QString& tag) {
    return leading + TextStyle::calloutEmphasis.width(tag) + markGap + markSize + trailing;
}

QString TagChip::shownText() const {
    const TextStyle& style = TextStyle::calloutEmphasis;
    // A chip 72 wide leaves 72 - 30 = 42 for its text. Below 30 the room is 0, not negative. The
    // half point allowed on the next line keeps a rounding difference from cutting a text that
    // fits.
    const double room = std::max(0.0, width() - leading - markGap - markSize - trailing);
    if (style.width(tag_) <= room + 0.5) return tag_;
    return QFontMetricsF(style.font()).elidedText(tag_, Qt::ElideRight, room);
}

// Measured from the right edge, so the cross stays inside a chip that its row has narrowed. At
// width 72 it stands at x 54 and y 6, 12 on a side.
void TagChip::resizeEvent(QResizeEvent*) {
    mark_->setGeometry(
        QRectF(width() - trailing - markSize, (chipHeight - markSize) / 2, markSize, markSize).toAlignedRect());
}

void TagChip::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void TagChip::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(Shapes::continuousRect(frame, frame.height() / 2), Colours::fillRest.color());
    const TextStyle& style = TextStyle::calloutEmphasis;
    style.draw(painter,
               QRectF(leading, (frame.height() - style.lineHeight) / 2,
                      std::max(0.0, frame.width() - leading - markGap - markSize - trailing), style.lineHeight),
               shownText(), (hovered() ? Colours::gray12 : Colours::gray10).color());
}

TagsSection::TagsSection(AppModel& model, TagPicker& picker, QWidget* parent)
    : QWidget(parent), model_(model), picker_(picker) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName("Tags");
    // Without tracking, Qt sends moves only while a button is held, and the field's light would
    // not follow the pointer from a chip to the box.
    setMouseTracking(true);
    addField_ = new QWidget(this);
    // Moves and presses pass through this widget to the section, where fieldTakes() tests them
    // against the rounded shape.
    addField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addField_->setAttribute(Qt::WA_NoSystemBackground);
    stop_ = FocusStop::attach(addField_,
                              {"panel.add-tag", KeyFocus::Area::panel, KeyFocus::Kind::press([this] { startAdding(); }),
                               FocusRingShape::rounded(8), true, false});
    addField_->setAccessibleName(controlTitle());
    connect(&picker_, &TagPicker::requestChanged, this, [this] { takeRequest(); });
}

// The shared spot is emptied only if it still names this section, so another section that has
// taken it since keeps it.
TagsSection::~TagsSection() {
    if (TagPickerSpot::shared().section() == this) TagPickerSpot::shared().setSection(nullptr);
    if (box_) picker_.close(false);
}

QString TagsSection::controlTitle() const { return ids_.size() > 1 ? "Add a tag to all" : "Add a tag"; }

// Chips are replaced only when the shared tags differ, so a refresh with the same tags keeps the
// widgets and their hover state. The ids come last because that overload may open the entry box at
// fieldRect(), which depends on the height of the new chips.
void TagsSection::setItems(const std::vector<LibraryItem>& items) {
    std::vector<std::string> tags = PanelText::sharedTags(items);
    if (tags != tags_) {
        tags_ = std::move(tags);
        for (TagChip* chip : chips_) delete chip;
        chips_.clear();
        for (const std::string& tag : tags_) {
            auto* chip = new TagChip(
                QString::fromStdString(tag), [this, tag] { removeTag(tag); }, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            chip->show();
            chips_.push_back(chip);
        }
        // The layout is told that the wanted height may have changed. place() is still called
        // directly, since no resize event comes when the size stays the same.
        updateGeometry();
        place();
    }
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const LibraryItem& item : items) ids.push_back(item.id);
    setItems(std::move(ids));
}

void TagsSection::removeTag(const std::string& tag) {
    // The edit carries its own copies of the ids and the tag, so it stays bound to the items shown
    // at the press, whatever the section shows by the time it runs.
    const std::vector<std::string> ids = ids_;
    model_.savePanelEdit("Couldn't save the tag",
                         [ids, tag](const LibraryStore& store) { removeTagFrom(store, ids, tag); });
}

double TagsSection::chipsHeight(double width) const {
    if (chips_.empty()) return 0;
    std::vector<FlowRow::Size> sizes;
    for (const TagChip* chip : chips_) sizes.push_back({chip->idealWidth(), TagChip::chipHeight});
    return FlowRow{chipSpacing, std::nullopt}.sizeThatFits(sizes, width).height;
}

// With no chips the field starts right at the content top. One row of 24-point chips puts it 24 +
// 8 = 32 lower.
QRectF TagsSection::fieldRect() const {
    const double chips = chipsHeight(width());
    return {0, section_.contentTop() + (chips > 0 ? chips + fieldGap : 0), double(width()), FieldBox::height};
}

// Adds up the same parts as fieldRect(); if the two drift apart, the field no longer fits the
// height the layout grants.
int TagsSection::heightForWidth(int width) const {
    const double chips = chipsHeight(width);
    return int(std::ceil(section_.height((chips > 0 ? chips + fieldGap : 0) + FieldBox::height)));
}

void TagsSection::place() {
    std::vector<FlowRow::Size> sizes;
    for (const TagChip* chip : chips_) sizes.push_back({chip->idealWidth(), TagChip::chipHeight});
    // Each position comes as a size: its width is the x and its height is the y. The spacing and
    // ideal widths match those in chipsHeight(), which is what keeps the field below the last row
    // of chips.
    const FlowRow::Arrangement arranged = FlowRow{chipSpacing, std::nullopt}.arrange(sizes, width());
    // Each chip at its place and at the width the row gives it: a tag longer than the row is cut to
    // it, its cross still inside the section.
    for (std::size_t i = 0; i < chips_.size() && i < arranged.positions.size(); ++i)
        chips_[i]->setGeometry(int(std::lround(arranged.positions[i].width)),
                               int(std::lround(section_.contentTop() + arranged.positions[i].height)),
                               int(std::floor(arranged.sizes[i].width)), int(TagChip::chipHeight));
    addField_->setGeometry(fieldRect().toAlignedRect());
    if (box_) box_->setGeometry(fieldRect().toAlignedRect());
}

void TagsSection::setPanelShown(bool shown) {
    if (stop_) stop_->setPanelShown(shown);
    if (!shown && box_) picker_.close(true);
}

void TagsSection::setItems(std::vector<std::string> ids) {
    // The same ids in the same order leave nothing to repaint, but a request for them may be
    // waiting.
    if (ids == ids_) {
        takeRequest();
        return;
    }
    // Compared as sets, so a new order alone does not close the picker: going from {a, b} to {b,
    // a} updates ids_ and leaves the entry box open.
    const bool other = std::set<std::string>(ids.begin(), ids.end()) != std::set<std::string>(ids_.begin(), ids_.end());
    ids_ = std::move(ids);
    addField_->setAccessibleName(controlTitle());
    if (other && box_) picker_.close(true);
    update();
    takeRequest();
    // A rendering check opens the picker over the first items shown (ROZA_SNAPSHOT_TAGS=open).
    if (!ids_.empty() && !box_ && TagPicker::snapshotWantsOpen()) {
        startAdding();
        picker_.afterOpen();
    }
    // Or it draws the card menu that offers the tags (ROZA_SNAPSHOT_TAGS=menu).
    if (!ids_.empty() && isVisible()) TagPicker::snapshotMenu(ids_.front());
}

// A request that names other items than the shown ones is left in the picker, to be tried again on
// a later setItems() or show.
void TagsSection::takeRequest() {
    const auto& request = picker_.request();
    if (!request || ids_.empty() || !isVisible()) return;
    if (std::set<std::string>(request->begin(), request->end()) != std::set<std::string>(ids_.begin(), ids_.end()))
        return;
    // Cleared before opening, so that if requestChanged leads back here, there is nothing left to
    // take and one request opens the picker once.
    picker_.setRequest(std::nullopt);
    startAdding();
}

void TagsSection::startAdding() {
    if (ids_.empty()) return;
    // The shown items in the panel's order, as they stand in the reading now.
    std::unordered_map<std::string, const LibraryItem*> byID;
    for (const LibraryItem& item : model_.items()) byID.emplace(item.id, &item);
    std::vector<LibraryItem> picks;
    // The order comes from ids_; the map only finds the items. An id the model no longer holds is
    // left out.
    for (const std::string& id : ids_)
        if (const auto found = byID.find(id); found != byID.end()) picks.push_back(*found->second);
    // The picker may hold the callback longer than this section lives; the guarded pointer is null
    // by then and the call does nothing.
    QPointer<TagsSection> self = this;
    picker_.open(picks, &model_, [self] {
        if (self) self->stopAdding();
    });
    // When adding is already under way the standing box is kept, so a second one is not laid over
    // it.
    if (!box_) {
        box_ = new TagEntryBox(picker_, this);
        box_->setGeometry(fieldRect().toAlignedRect());
    }
    TagPickerSpot::shared().setSection(this);
    box_->show();
    // The entry box stands in the control's place: the control goes, from readers and the keyboard.
    addField_->hide();
    stop_->setEnabled(false);
    update();
}

void TagsSection::stopAdding() {
    if (!box_) return;
    // The box goes on the next turn: its field may be the one handing over the key that closed it.
    TagEntryBox* box = box_;
    // Cleared before the calls below, so if one of them leads back here the check at the top ends
    // it. The local pointer keeps the box in reach until it is discarded.
    box_ = nullptr;
    KeyFocus::keysBackFrom(*box);
    discardWidget(nullptr, box);
    addField_->show();
    stop_->setEnabled(true);
    if (TagPickerSpot::shared().section() == this) TagPickerSpot::shared().setSection(nullptr);
    update();
}

void TagsSection::resizeEvent(QResizeEvent*) { place(); }

void TagsSection::hideEvent(QHideEvent*) {
    if (box_) picker_.close(true);
}

void TagsSection::showEvent(QShowEvent*) {
    // A request left while the inspector was closed is taken once the section shows.
    QPointer<TagsSection> self = this;
    // By the next turn the section may be gone or hidden again: self covers the first, and
    // takeRequest() checks visibility itself.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->takeRequest();
        // Shown with items: a rendering check may draw the card menu that offers the tags.
        if (!self->ids_.empty()) TagPicker::snapshotMenu(self->ids_.front());
    });
}

bool TagsSection::fieldTakes(QPointF point) const {
    return Shapes::continuousRect(fieldRect(), FieldBox::corner).contains(point);
}

// The add-tag field lights while the pointer is over its box, not over the label or the chips.
void TagsSection::enterEvent(QEnterEvent* event) { setHover(fieldTakes(event->position())); }

void TagsSection::mouseMoveEvent(QMouseEvent* event) { setHover(fieldTakes(event->position())); }

void TagsSection::leaveEvent(QEvent*) { setHover(false); }

// Called for every pointer move, so it asks for a repaint only when the answer changes.
void TagsSection::setHover(bool hover) {
    if (hover == hover_) return;
    hover_ = hover;
    update();
}

// An ignored press goes on to the parent widget, as if the section were not there.
void TagsSection::mousePressEvent(QMouseEvent* event) {
    // A press in the corners outside the rounded box misses the control.
    if (event->button() != Qt::LeftButton || box_ || ids_.empty() || !fieldTakes(event->position()))
        return event->ignore();
    event->accept();
    startAdding();
}

void TagsSection::paintEvent(QPaintEvent*) {
    if (ids_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    section_.paintLabel(painter, QPointF(0, 0), width());
    // The entry box is a child that covers the field's place, so only the label is painted while
    // it stands.
    if (box_) return;
    const QRectF field = fieldRect();
    FieldBox::paint(painter, field, hover_ ? Colours::fillHover : Colours::fillRest, {FieldGlyph::Kind::plus});
    const TextStyle& style = PanelMetrics::fieldStyle();
    const QRectF text = FieldBox::content(field);
    style.draw(
        painter,
        QRectF(text.left(), field.top() + (field.height() - style.lineHeight) / 2, text.width(), style.lineHeight),
        controlTitle(), Colours::gray10.color());
}

} // namespace roza
