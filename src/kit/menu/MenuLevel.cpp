/*
 * Keeps the state of one menu card and works out what is drawn from it. Entries become layout
 * kinds, kinds become frames, and frames become the slots that stepping, type-ahead and row hit
 * tests walk, so new entries need a relayout() before anything is asked by index. Lighting a row
 * sets glide values that the functions taking `now` sample later; no timer runs here, and the
 * panel keeps redrawing while those values move.
 */
#include "kit/menu/MenuLevel.h"

#include "kit/design/Illustration.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/menu/MenuPanel.h"
#include "kit/menu/MenuRows.h"

#include <algorithm>
#include <cmath>

namespace roza {

// `base_` copies the entries before `entries_` moves them away. This rests on `base_` being
// declared first in the class; swapped, it would copy an emptied vector.
MenuLevel::MenuLevel(std::vector<MenuEntry> entries, int depth, std::shared_ptr<const MenuNarrowing> narrowing,
                     double minWidth, double maxWidth)
    : base_(entries), entries_(std::move(entries)), depth_(depth), narrowing_(std::move(narrowing)) {
    width_ = widthFor(MenuMeasure::width(entries_), minWidth, maxWidth);
    // Needs `width_` set first, since a custom view's height depends on it.
    relayout();
}

MenuLevel::~MenuLevel() = default;

double MenuLevel::widthFor(double widest, double minWidth, double maxWidth) {
    // With widths 80 to 300, a widest of 100.3 gives 101 + 16 = 117, and 500 gives 300. With
    // minimum 200 above maximum 150, the cap rises to 200.
    return std::min(std::max(minWidth, maxWidth), std::max({minWidth, 0.0, std::ceil(widest) + 16}));
}

// Every case must push exactly one kind: entries, kinds and frames are matched by index.
std::vector<MenuGeometry::Kind> MenuLevel::kinds(const std::vector<MenuEntry>& entries, double width) {
    std::vector<MenuGeometry::Kind> out;
    out.reserve(entries.size());
    for (const MenuEntry& entry : entries) {
        switch (entry.kind()) {
        case MenuEntry::Case::item:
            out.push_back(MenuGeometry::Kind::item(entry.item()->isEnabled));
            break;
        case MenuEntry::Case::heading:
            out.push_back(MenuGeometry::Kind::heading());
            break;
        case MenuEntry::Case::header:
            out.push_back(MenuGeometry::Kind::header(std::get<MenuEntry::Header>(entry.value).meta.has_value()));
            break;
        case MenuEntry::Case::custom: {
            const auto& view = std::get<MenuEntry::Custom>(entry.value).view;
            // Takes off the 16 that widthFor() adds: a card 216 wide asks the view for its height
            // at 200. An entry without a view gets height 0.
            out.push_back(MenuGeometry::Kind::custom(view ? std::ceil(view->heightAt(width - 16)) : 0));
            break;
        }
        case MenuEntry::Case::search:
            out.push_back(MenuGeometry::Kind::search());
            break;
        case MenuEntry::Case::note:
            out.push_back(MenuGeometry::Kind::note());
            break;
        case MenuEntry::Case::separator:
            out.push_back(MenuGeometry::Kind::separator());
            break;
        }
    }
    return out;
}

void MenuLevel::relayout() {
    kinds_ = kinds(entries_, width_);
    layout_ = MenuGeometry::layout(kinds_, width_);
    slots_ = MenuGeometry::rowSlots(kinds_, layout_.frames);
}

const MenuItem* MenuLevel::item(int index) const {
    if (index < 0 || index >= int(entries_.size())) return nullptr;
    return entries_[std::size_t(index)].item();
}

QRectF MenuLevel::rowFrame(int index) const {
    if (index < 0 || index >= int(layout_.frames.size())) return {};
    // A frame at y 120 in a card at y 300, scrolled by 40, answers 380.
    return layout_.frames[std::size_t(index)].translated(cardFrame.x(), cardFrame.y() - scrollOffset);
}

std::optional<int> MenuLevel::firstEnabledRow() const {
    for (const auto& slot : slots_)
        if (slot.enabled) return slot.entry;
    return std::nullopt;
}

std::optional<int> MenuLevel::lastEnabledRow() const {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
        if (it->enabled) return it->entry;
    return std::nullopt;
}

QRectF MenuLevel::pillFrameAt(double now) const {
    const double t = pillGlide_.value(now);
    // At rest the glide value is 1, so the target comes back exactly. At 0.25, a pill going from y
    // 40 to 72 is at 48.
    if (t >= 1) return pillTo_;
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(mix(pillFrom_.x(), pillTo_.x()), mix(pillFrom_.y(), pillTo_.y()),
                  mix(pillFrom_.width(), pillTo_.width()), mix(pillFrom_.height(), pillTo_.height()));
}

const ColourToken& MenuLevel::tintOf(MenuItem::Role role) {
    return role == MenuItem::Role::destructive ? Colours::red3 : Colours::rowHover;
}

ColourToken MenuLevel::pillTintAt(double now) const {
    return mixed(pillTintFrom_, tintOf(pillRole_), std::clamp(pillGlide_.value(now), 0.0, 1.0));
}

double MenuLevel::pillOpacityAt(double now) const { return pillOpacity_.value(now); }

// The panel's ticker stops once this and shownMoving() are both false, so an animation left out
// here could freeze midway.
bool MenuLevel::pillMoving(double now) const { return pillGlide_.isMoving(now) || pillOpacity_.isMoving(now); }

void MenuLevel::light(std::optional<int> index, bool scroll, bool animated) {
    // Headings, notes and other entries without an item unlight the card too; the code below
    // relies on item() not being null.
    if (!index || *index < 0 || *index >= int(layout_.frames.size()) || !item(*index)) {
        unlight();
        return;
    }
    // Asking again for the lit row must not restart its glide. An unanimated call goes on, to snap
    // a pill still on its way.
    if (lit_ == index && pillVisible_ && animated) return;
    lit_ = index;
    const QRectF frame = layout_.frames[std::size_t(*index)];
    const double now = FrameClock::now();
    const bool still = Kit::drawsStill();
    const MenuItem::Role role = item(*index)->role;
    // Under Reduce Motion the pill jumps from row to row, but it still fades in and out.
    if (!pillVisible_ || IllustrationView::reduceMotion() || !animated || still) {
        pillFrom_ = pillTo_ = frame;
        pillTintFrom_ = tintOf(role);
        pillGlide_.set(1);
    } else {
        // The tint glides with the frame, from wherever both had got to.
        pillFrom_ = pillFrameAt(now);
        // Read before `pillTo_`, `pillRole_` and the glide are overwritten, because the current
        // frame and tint derive from them. A glide caught halfway between y 0 and 32 starts again
        // from 16.
        pillTintFrom_ = pillTintAt(now);
        pillTo_ = frame;
        pillGlide_.set(0);
        pillGlide_.tweenTo(1, pillSeconds, glide, now);
    }
    pillRole_ = role;
    if (!pillVisible_) {
        pillVisible_ = true;
        if (still)
            pillOpacity_.set(1);
        else
            pillOpacity_.tweenTo(1, pillSeconds, glide, now);
    }
    if (scroll && layout_.height - cardFrame.height() > 0.5) scrollTarget_ = index;
    emit changed();
}

// The pill's frame and role stay as they are, so it fades out where it was heading.
void MenuLevel::unlight() {
    lit_.reset();
    if (pillVisible_) {
        pillVisible_ = false;
        if (Kit::drawsStill())
            pillOpacity_.set(0);
        else
            pillOpacity_.tweenTo(0, pillSeconds, glide, FrameClock::now());
    }
    emit changed();
}

std::optional<int> MenuLevel::step(int direction) const {
    std::vector<int> enabled;
    for (const auto& slot : slots_)
        if (slot.enabled) enabled.push_back(slot.entry);
    // Also keeps front(), back() and the modulo below from meeting an empty list.
    if (enabled.empty()) return std::nullopt;
    const int count = int(enabled.size());
    auto at = lit_ ? std::find(enabled.begin(), enabled.end(), *lit_) : enabled.end();
    // A lit row that is disabled is not in the list either, and counts as nothing lit.
    if (at == enabled.end()) return direction > 0 ? enabled.front() : enabled.back();
    const int j = int(at - enabled.begin());
    // The remainder of a negative number is negative in C++, hence the added count: from 0 by −1
    // among 3 rows, (−1 + 3) % 3 = 2.
    return enabled[std::size_t(((j + direction) % count + count) % count)];
}

std::vector<MenuGeometry::TypeAheadRow> MenuLevel::typeAheadRows() const {
    std::vector<MenuGeometry::TypeAheadRow> rows;
    for (const auto& slot : slots_)
        if (slot.enabled)
            if (const MenuItem* row = item(slot.entry)) rows.push_back({slot.entry, row->title});
    return rows;
}

std::optional<int> MenuLevel::deleteRow() const {
    for (const auto& slot : slots_) {
        if (!slot.enabled) continue;
        const MenuItem* row = item(slot.entry);
        if (row && row->shortcut && *row->shortcut == MenuGeometry::deleteShortcut()) return slot.entry;
    }
    return std::nullopt;
}

void MenuLevel::narrow(const QString& text, const QRectF& screen) {
    if (!narrowing_) return;
    typed_ = text;
    if (text.isEmpty()) {
        // `base_` is never narrowed itself, so clearing the text brings the full card back.
        entries_ = base_;
    } else {
        entries_.clear();
        entries_.push_back(MenuEntry::search(text, narrowing_->label));
        std::vector<MenuItem> rows = narrowing_->rows ? narrowing_->rows(text) : std::vector<MenuItem>{};
        if (rows.empty())
            entries_.push_back(MenuEntry::note(narrowing_->none));
        else
            for (MenuItem& row : rows) entries_.emplace_back(std::move(row));
    }
    relayout();
    // The rows changed under the old indexes.
    lit_.reset();
    openChild_.reset();
    scrollTarget_.reset();
    // With the card's top at 500 and the screen's bottom at 800, a 400 layout is cut to 300. With
    // only 20 left, the floor of 32 holds.
    const double height = std::min(layout_.height, std::max(32.0, screen.bottom() - cardFrame.top()));
    cardFrame.setHeight(height);
    // The panel compares this count to notice new entries, then resets the scroll, drops its
    // custom widgets and places itself again. It must rise before `changed`.
    ++narrowings_;
    emit changed();
}

// Disabled slots match as well; being under the pointer does not mean a row can run.
std::optional<int> MenuLevel::rowUnder(QPointF point) const {
    for (const auto& slot : slots_)
        if (slot.frame.contains(point)) return slot.entry;
    return std::nullopt;
}

bool MenuLevel::isOverSearch(QPointF point) const {
    for (std::size_t i = 0; i < kinds_.size() && i < layout_.frames.size(); ++i)
        if (kinds_[i].kind == MenuGeometry::Kind::Case::search && layout_.frames[i].contains(point)) return true;
    return false;
}

bool MenuLevel::isOverCustom(int index, QPointF point) const {
    if (index < 0 || index >= int(entries_.size()) || index >= int(layout_.frames.size())) return false;
    if (entries_[std::size_t(index)].kind() != MenuEntry::Case::custom) return false;
    const QRectF frame = layout_.frames[std::size_t(index)];
    const double top = index == 0 ? 0 : frame.top();
    double bottom = frame.bottom();
    // Relies on slots being in entry order. If the custom entry ends at 108 and the next slot
    // starts at 120, the area reaches 120; with no later slot it ends at 108.
    for (const auto& slot : slots_)
        if (slot.entry > index) {
            bottom = slot.frame.top();
            break;
        }
    return point.x() >= 0 && point.x() <= width_ && point.y() >= top && point.y() <= bottom;
}

bool MenuLevel::isOverAnyCustom(QPointF point) const {
    for (int i = 0; i < int(entries_.size()); ++i)
        if (isOverCustom(i, point)) return true;
    return false;
}

void MenuLevel::markDrawn() {
    if (drawn_) return;
    // Set before the work runs, so that work calling whenDrawn() runs at once. The queue is moved
    // out first, so the loop never walks a vector that is being changed.
    drawn_ = true;
    auto waiting = std::move(drawnWaiting_);
    drawnWaiting_.clear();
    for (auto& work : waiting) work();
}

void MenuLevel::whenDrawn(std::function<void()> work) {
    if (!tab || drawn_)
        work();
    else
        drawnWaiting_.push_back(std::move(work));
}

void MenuLevel::setOpenChild(std::optional<int> row) {
    if (openChild_ == row) return;
    openChild_ = row;
    emit changed();
}

// `shown_` flips at once while the progress follows; the panel turns that progress into opacity,
// scale or unrolling.
void MenuLevel::setShown(bool shown, TimingCurve curve, double seconds) {
    shown_ = shown;
    const double target = shown ? 1 : 0;
    if (seconds <= 0 || Kit::drawsStill())
        shownProgress_.set(target);
    else
        shownProgress_.tweenTo(target, seconds, curve, FrameClock::now());
    emit changed();
}

// Starts no fade of its own; the panel reacts by letting the pointer through.
void MenuLevel::setClosing(bool closing) {
    closing_ = closing;
    emit changed();
}

} // namespace roza
