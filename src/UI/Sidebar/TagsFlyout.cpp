/*
 * Draws the sidebar's tags card and the full-shell layer that places it, fades it and closes it on
 * an outside click. The shared `SidebarState` drives both: input handlers change the query, the
 * edit or the open flag there, and its `changed` signal makes the card rebuild its rows and the
 * layer re-place or fade itself. Row frames are kept in list content coordinates, starting at
 * zero, so painting, hit tests and accessibility each shift them by `scroll_`. Rows are plain
 * values replaced at each rebuild, so a pointer or reference to one must not outlive the next
 * state change.
 */
#include "UI/Sidebar/TagsFlyout.h"

#include "base/Text.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/FieldCommands.h"
#include "kit/FieldInk.h"
#include "kit/Kit.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"
#include "kit/PaintedParts.h"
#include "library/TagSuggest.h"
#include "model/AppModel.h"
#include "UI/Sidebar/NameField.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Sidebar/SidebarState.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace roza {

namespace {

using E = SidebarEditing::Case;

bool typingNewTag(const SidebarState& state) { return state.editing() && state.editing()->kind == E::newTag; }

// Spaces and tabs, not line breaks.
std::string blanksTrimmed(std::string_view text) { return trimmedWhere(text, isBlank); }

} // namespace

// --- the rules ----------------------------------------------------------------------------------------

std::vector<std::string> TagsFlyout::filteredTags(const std::vector<std::string>& tags, const SidebarState& state) {
    // While a new tag is being typed its text replaces the search query, so the list ranks
    // existing tags against the name about to be made.
    return TagSuggest::rank(tags, typingNewTag(state) ? state.newTagText() : state.tagQuery());
}

// No message shows beside a new tag's field, even when nothing is listed. A query of only spaces
// and tabs counts as no query, so it reads "No tags yet".
std::optional<std::string> TagsFlyout::emptyMessage(std::size_t listed, const std::string& query, bool newTag) {
    if (listed > 0 || newTag) return std::nullopt;
    return blanksTrimmed(query).empty() ? "No tags yet" : "No matching tags";
}

// The extra one is the row that closes the list, New tag or its inline field. Gaps lie only
// between rows: 3 tags and no message make 4 rows and 3 gaps, while no tags with a message make 2
// rows and 1 gap. This must agree with how `rebuild` stacks its rows.
double TagsFlyout::listHeight(std::size_t listed, bool message) {
    const double n = static_cast<double>(listed), m = message ? 1 : 0;
    return kMessageHeight * m + kRowHeight * (n + 1) + kGap * (n + m);
}

// Keeps the card 12 points clear of the room's bottom: a room of 700 with the row at 200 leaves
// 488, or `kMostHeight` if that is less. The result can be negative when the row is very low,
// which `shownListHeight` absorbs.
double TagsFlyout::maxHeight(double roomHeight, double rowTop) {
    return std::min(roomHeight - rowTop - 12, kMostHeight);
}

double TagsFlyout::shownListHeight(double natural, double most) {
    // With less than 52 points below the Tags row the list takes no height: the search row alone.
    return std::max(0.0, std::min(most - kAboveList, natural));
}

// --- the card -----------------------------------------------------------------------------------------

TagsFlyout::TagsFlyout(SidebarState& state, AppModel& model, QWidget* parent)
    : QWidget(parent), state_(state), model_(&model), search_(new QLineEdit(this)) {
    setAccessibleName("Tags");
    // Without tracking, moves arrive only while a button is held, and the hover highlight and
    // tooltips would not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    search_->setFrame(false);
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    search_->setFont(TextStyle::bodyEmphasis.font());
    QPalette colours = search_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(colours);
    // The flyout lives as long as the window: its field's ink follows a change of light and dark.
    FieldInk::follow(*search_, Colours::textPrimary, &Colours::gray9);
    search_->setPlaceholderText("Search tags");
    search_->setAccessibleName("Search tags");
    search_->installEventFilter(this);
    // `textEdited` fires for the user's typing and not for `setText`, so the text that `rebuild`
    // writes back into the field does not return to the state as a new query.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.setTagQuery(text.toStdString()); });
    connect(&state_, &SidebarState::changed, this, [this] { rebuild(); });
    // Of the model's changes only a reading rebuilds the rows here; the others are ignored.
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::reading) rebuild();
    });
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] { animate(); });
    // The card's widget is the card: its ring and shadows take the room past it through its glass
    // effect, and a click in that room reaches the layer under it, which closes the flyout.
    glass_ = CardEffect::glass(this, ShadowStyle::menu(), 16);
    // The effect asks for its look through this callback, so a new opacity needs just the stored
    // value and an update of the effect, as `setShownOpacity` does.
    glass_->follow([this] {
        CardEffect::Look look;
        look.opacity = shownOpacity_;
        return look;
    });
    if (!Kit::drawsStill()) RightClickCatcher::attach(this, [this] { return menuAt(mapFromGlobal(QCursor::pos())); });
    // Its search field holds the keys and its layer takes every click outside it: a modal element.
    PaintedParts::expose(
        this, QAccessible::List, QStringLiteral("Tags"), [this] { return accessibleParts(); }, true);
    rebuild();
}

std::vector<PaintedPart> TagsFlyout::accessibleParts() {
    std::vector<PaintedPart> parts;
    const QRectF list = listFrame();
    for (const Row& row : rows_) {
        // Takes the row from list content to the widget: a row at 120 with the list scrolled by 40
        // sits 80 below the list's top.
        const QRectF frame = row.frame.translated(list.left(), list.top() - scroll_);
        // The rows scrolled out of the list, and the inline field (a field of its own), are not read.
        if (row.kind == Row::Kind::field || !frame.intersects(list)) continue;
        PaintedPart part;
        part.id = row.kind == Row::Kind::message ? "message" : row.kind == Row::Kind::newTag ? "new-tag" : row.name;
        part.name = QString::fromStdString(row.name);
        part.frame = frame;
        if (row.kind == Row::Kind::message) {
            part.role = QAccessible::StaticText;
        } else {
            // The row is captured by value, because a rebuild may replace `rows_` before the press
            // is made.
            part.press = [this, row] { activate(row); };
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

TagsFlyout::~TagsFlyout() {
    // The field hides as it goes, which would end its edit: going away ends nothing.
    closing_ = true;
    // Inside this destructor a `QPointer` to the flyout still resolves, as it is cleared in the
    // base class, so `closing_` is the check that keeps the field's callback from finishing the
    // edit. The flag must therefore be set before the fields are destroyed.
    field_.reset();
    retired_.clear();
}

void TagsFlyout::setShownOpacity(double opacity) {
    if (opacity == shownOpacity_) return;
    shownOpacity_ = opacity;
    glass_->update();
}

// The limit decides the list's height, and through it the scroll range, the card's size and the
// field's place, so all of them are worked out again.
void TagsFlyout::setMaxHeight(double height) {
    if (maxHeight_ == height) return;
    maxHeight_ = height;
    rebuild();
}

// Rows are stacked from zero, so the last row's bottom is the natural height of the whole list.
// The result follows `rows_` and `maxHeight_`, and is right only once the rows have been laid out.
QRectF TagsFlyout::listFrame() const {
    double natural = 0;
    if (!rows_.empty()) natural = rows_.back().frame.bottom();
    const double top = kInset + kRowHeight + kGap;
    return QRectF(kInset, top, kWidth - 2 * kInset, shownListHeight(natural, maxHeight_));
}

// With no room for the list the gap under the search row goes too, leaving the search row between
// two equal insets.
double TagsFlyout::cardHeight() const {
    const QRectF list = listFrame();
    return list.height() > 0 ? list.bottom() + kInset : kInset + kRowHeight + kInset;
}

// Lays out everything from the state and the model, and may be run at any time. The order matters:
// the rows come first, since the list's frame is derived from them, then the scroll limit and the
// card's size, and the inline field is placed last, using the settled scroll.
void TagsFlyout::rebuild() {
    const std::vector<std::string> tags = model_ ? model_->tags() : std::vector<std::string>{};
    const std::vector<std::string> listed = filteredTags(tags, state_);
    const bool newTag = typingNewTag(state_);
    rows_.clear();
    double y = 0;
    // The gap goes before each row but the first, so the last row's bottom has no gap under it and
    // can serve as the list's height.
    auto add = [&](Row row, double height) {
        if (!rows_.empty()) y += kGap;
        row.frame = QRectF(0, y, kWidth - 2 * kInset, height);
        y += height;
        rows_.push_back(std::move(row));
    };
    if (auto message = emptyMessage(listed.size(), state_.tagQuery(), newTag))
        add({Row::Kind::message, *message, SidebarRowID::of(SidebarRowID::Case::field), {}}, kMessageHeight);
    // For the tags work, home, work the keys are work, home, and work followed by a zero byte and
    // 2, its index. Distinct keys keep the frames in the glide list's map from merging.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& name = listed[i];
        const bool renaming =
            state_.editing() && state_.editing()->kind == E::renameTag && state_.editing()->name == name;
        // A name listed twice is one row per place: the repeat is keyed by its place too.
        SidebarRowID key = SidebarRowID::tag(seen.insert(name).second ? name : name + '\0' + std::to_string(i));
        // The row under rename gives up its tag key, so a press begun on the tag no longer matches
        // if the field has replaced it by the release.
        if (renaming) key = SidebarRowID::of(SidebarRowID::Case::field);
        add({renaming ? Row::Kind::field : Row::Kind::tag, name, key, {}}, kRowHeight);
    }
    if (newTag)
        add({Row::Kind::field, {}, SidebarRowID::of(SidebarRowID::Case::field), {}}, kRowHeight);
    else
        add({Row::Kind::newTag, "New tag", SidebarRowID::of(SidebarRowID::Case::newTag), {}}, kRowHeight);

    // Message and field rows are left out, so the gliding highlight and a click in a gap can land
    // only on rows that do something.
    std::map<SidebarRowID, QRectF> frames;
    for (const Row& row : rows_)
        if (row.kind == Row::Kind::tag || row.kind == Row::Kind::newTag) frames.emplace(row.key, row.frame);
    glide_.setFrames(std::move(frames));

    // The inline field: one per edit, made when its row first shows.
    const Row* fieldRow = nullptr;
    for (const Row& row : rows_)
        if (row.kind == Row::Kind::field) fieldRow = &row;
    // Made only on screen, so it takes the keyboard after whatever the window's showing gave it to.
    const std::optional<SidebarEditing> editing = fieldRow && isVisible() ? state_.editing() : std::nullopt;
    // Compared with the edit the present field was made for: rebuilds during the same edit, one of
    // which may follow each typed letter, keep the field with its caret and text. A hidden flyout
    // counts as having no edit here, which puts the field away.
    if (fieldFor_ != editing) {
        // A field that ended its edit is still running its callback: it goes on the next turn.
        if (field_) {
            *fieldLive_ = false; // a field put away says nothing more, even as it loses the keyboard
            retired_.push_back(std::move(field_));
            QPointer<TagsFlyout> self = this;
            QTimer::singleShot(0, this, [self] {
                if (self) self->retired_.clear();
            });
        }
        fieldFor_ = editing;
        if (editing) {
            QPointer<SidebarState> state(&state_);
            QPointer<TagsFlyout> self = this;
            fieldLive_ = std::make_shared<bool>(true);
            const bool isNew = editing->kind == E::newTag;
            NameFieldRow::Typing typing;
            // Only a new tag reports its text as it is typed, since that text ranks the list; a
            // rename leaves the list as it is until it ends.
            if (isNew)
                typing = [state](const std::string& text) {
                    if (state) state->setNewTagText(text);
                };
            field_ = std::make_unique<NameFieldRow>(
                *editing, isNew ? state_.newTagText() : editing->name, std::string("purple"), 8, 17, 8, typing,
                [state, self, live = fieldLive_, mine = *editing](std::optional<std::string> name, std::string colour) {
                    // Each condition stops a late call: the state or the flyout is gone, the field
                    // has been put away, the flyout is being destroyed, or another edit has
                    // replaced the one this field was made for.
                    if (state && self && *live && !self->closing_ && state->editing() == mine)
                        state->finish(std::move(name), colour);
                },
                this);
        }
    }
    // The scroll may cover just what does not fit. With 400 points of rows in a list of 300 the
    // limit is 100, so a scroll of 150 left from a longer list is pulled back to 100.
    const double most = std::max(0.0, (rows_.empty() ? 0 : rows_.back().frame.bottom()) - listFrame().height());
    scroll_ = std::clamp(scroll_, 0.0, most);
    // Rounded up, so a fractional height does not cut the card's bottom edge.
    resize(static_cast<int>(kWidth), static_cast<int>(std::ceil(cardHeight())));
    // The text starts 32 points into the search row, after 8 of padding, the 16-point icon and 8
    // of space. The 40 taken from the width adds 8 on the right, so these numbers must move
    // together with the icon drawn in `paintEvent`.
    search_->setGeometry(QRectF(kInset + 8 + 16 + 8, kInset + 8, kWidth - 2 * kInset - 40, 16).toAlignedRect());
    const QString query = QString::fromStdString(state_.tagQuery());
    // Written only when it differs, because `setText` moves the caret to the end and would disturb
    // typing in the middle of a query.
    if (search_->text() != query) search_->setText(query);
    placeField();
    update();
}

// The inline field is made only while the flyout is visible, so an edit begun before it showed
// gets its field here.
void TagsFlyout::showEvent(QShowEvent*) { rebuild(); }

void TagsFlyout::hideEvent(QHideEvent*) {
    tooltip_.leave();
    rebuild();
}

// The field is a widget and does not scroll with the painted rows, so this must run after each
// change of layout or scroll. The second argument tells it whether any part of its row is within
// the list.
void TagsFlyout::placeField() {
    if (!field_) return;
    const QRectF list = listFrame();
    for (const Row& row : rows_) {
        if (row.kind != Row::Kind::field) continue;
        const QRectF frame = row.frame.translated(list.left(), list.top() - scroll_);
        field_->place(frame, frame.bottom() > list.top() && frame.top() < list.bottom());
    }
}

// A point outside the visible list finds nothing, even where a scrolled row's frame would reach,
// and a point in a gap gives null as well. The pointer is good until the next rebuild.
const TagsFlyout::Row* TagsFlyout::rowAt(QPointF point) const {
    const QRectF list = listFrame();
    if (!list.contains(point)) return nullptr;
    const QPointF inList(point.x() - list.left(), point.y() - list.top() + scroll_);
    for (const Row& row : rows_)
        if (row.frame.contains(inList)) return &row;
    return nullptr;
}

std::vector<MenuEntry> TagsFlyout::menuAt(QPointF point) const {
    const Row* row = rowAt(point);
    if (!row || row->kind != Row::Kind::tag) return {};
    return state_.tagMenu(row->name);
}

void TagsFlyout::openTag(const std::string& name) {
    state_.closeTagsFlyout();
    if (model_) SidebarState::navigate(*model_, Route::tag(name));
}

// Works in two steps: the first Escape clears a query, and the next, with the query empty, closes
// the flyout.
void TagsFlyout::escape() {
    if (!state_.tagQuery().empty())
        state_.setTagQuery({});
    else
        state_.closeTagsFlyout();
}

// Message and field rows fall through and do nothing.
void TagsFlyout::activate(const Row& row) {
    if (row.kind == Row::Kind::tag) {
        const std::string name = row.name; // the rows are built again as the flyout closes
        openTag(name);
    } else if (row.kind == Row::Kind::newTag) {
        // Sets the edit in the state only; the rebuild that sees it swaps this row for the inline
        // field.
        state_.setEditing(SidebarEditing::of(E::newTag));
    }
}

void TagsFlyout::mousePressEvent(QMouseEvent* event) {
    // An accepted press stops at the card. Passed on, it would reach the layer behind, whose press
    // handler closes the flyout.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // This catches presses on the search row around the text field, such as on the icon, so that
    // the whole row acts as the field.
    if (searchRow().contains(event->position())) {
        search_->setFocus(Qt::MouseFocusReason);
        return;
    }
    pressed_.reset();
    // Kept by the row's key: a rebuild before the release (a reading bringing a tag above it) moves
    // the rows under the pointer.
    if (const Row* row = rowAt(event->position())) pressed_ = row->key;
}

void TagsFlyout::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::optional<SidebarRowID> pressed = pressed_;
    pressed_.reset();
    const Row* row = rowAt(event->position());
    if (row && pressed && row->key == *pressed) {
        // Copied before acting, since `activate` changes the state and the rebuild that follows
        // clears the rows this pointer leads into.
        const Row hit = *row;
        activate(hit);
        return;
    }
    // A click between rows goes to the row the glide list has lit.
    if (!row && listFrame().contains(event->position()))
        if (const auto lit = glide_.lit())
            for (const Row& each : rows_)
                if (each.key == *lit && (each.kind == Row::Kind::tag || each.kind == Row::Kind::newTag)) {
                    const Row hit = each;
                    activate(hit);
                    return;
                }
}

void TagsFlyout::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    const bool overField = searchRow().contains(point);
    if (overField != fieldHover_) {
        fieldHover_ = overField;
        update();
    }
    const double now = FrameClock::now();
    const QRectF list = listFrame();
    // The glide list works in content coordinates, so the scroll is added to the pointer's height
    // here just as `rowAt` does.
    if (list.contains(point))
        glide_.hover(point.y() - list.top() + scroll_, now, IllustrationView::reduceMotion());
    else
        glide_.leave(now);
    pointTooltip(point);
    animate();
}

void TagsFlyout::pointTooltip(QPointF point) {
    // A tag's name cut to its row offers the whole name, as the sidebar's own rows do.
    std::optional<SidebarTooltip::Tip> tip;
    if (const Row* row = rowAt(point); row && row->kind == Row::Kind::tag) {
        const QRectF list = listFrame();
        const QRectF frame = row->frame.translated(list.left(), list.top() - scroll_);
        // The tip's id is built from the row's key and not from its name, so two rows with the
        // same name have separate tips.
        tip = SidebarTooltip::title(rowLook(*row), frame, "tags.title." + row->key.text());
    }
    tooltip_.point(*this, std::move(tip));
}

void TagsFlyout::leaveEvent(QEvent*) {
    fieldHover_ = false;
    glide_.leave(FrameClock::now());
    tooltip_.leave();
    animate();
}

void TagsFlyout::wheelEvent(QWheelEvent* event) {
    event->accept();
    const double most = std::max(0.0, (rows_.empty() ? 0 : rows_.back().frame.bottom()) - listFrame().height());
    // A touchpad's pixel distance is used as it is; a wheel gives 120 units a notch, which become
    // 40 points. The sign is turned because a positive delta means scrolling up: a notch of -120
    // adds 40 to `scroll_`.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 40;
    scroll_ = std::clamp(scroll_ + dy, 0.0, most);
    placeField();
    pointTooltip(event->position()); // the rows moved under the pointer
    update();
}

// Handles Escape when the key reaches the card itself; while the search field has the keyboard,
// `eventFilter` catches it first.
void TagsFlyout::keyPressEvent(QKeyEvent* event) {
    if (FieldCommands::of(*event) == FieldCommand::cancelOperation) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TagsFlyout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_) {
        if (FieldCommands::claimShortcut(event)) return true;
        if (auto command = FieldCommands::fromEvent(event)) {
            if (*command == FieldCommand::cancelOperation) {
                escape();
                return true;
            }
            if (*command == FieldCommand::insertNewline) return true; // Return opens nothing
        }
        // The focus events are only watched: they go on to the field, which needs them for its
        // caret. The look runs on the glide list's own time and curve, or jumps to its end where
        // motion is off.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const double target = search_->hasFocus() ? 1 : 0;
            if (Kit::drawsStill() || IllustrationView::reduceMotion())
                focusLook_.set(target);
            else
                focusLook_.tweenTo(target, GlideList::kSeconds, GlideList::curve(), FrameClock::now());
            animate();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Painting and the tooltip share this look, so whether a title counts as cut is judged with the
// same insets and icon size it is drawn with.
SidebarRow TagsFlyout::rowLook(const Row& row) {
    SidebarRow look;
    look.id = row.key;
    look.icon = row.kind == Row::Kind::tag ? IconDrawing::navTags() : IconDrawing::navTagNew();
    look.label = QString::fromStdString(row.name);
    look.leading = 8;
    look.glyphSide = 16;
    look.spacing = 8;
    look.trailing = 8;
    look.titleInk = &Colours::gray12;
    return look;
}

// The timer runs only while something moves. The tick that finds all motion finished stops it and
// still asks for one more paint, so the resting state is drawn.
void TagsFlyout::animate() {
    const double now = FrameClock::now();
    const bool moving = glide_.isMoving(now) || focusLook_.isMoving(now);
    if (moving && !tick_.isActive()) tick_.start();
    if (!moving) tick_.stop();
    update();
}

void TagsFlyout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, width(), height());
    const double now = FrameClock::now();
    // Glass over the window: the window's content under the card blurs through it.
    DesignSystem::glassFace(
        painter, card, false, Colours::menuCard, 16, DesignSystem::backdropUnder(this, card), [&](QPainter& p) {
            // The search row: its fill darkens while the field has the keyboard or the pointer is over it.
            const QRectF field = searchRow();
            // The stronger of the two wins: with the focus look halfway at 0.5 and the pointer
            // over the row, the fill is at its full 1.
            const double lit = std::max(focusLook_.value(now), fieldHover_ ? 1.0 : 0.0);
            const QColor fill =
                Colours::between(Colours::flyoutFieldEdge.color(), Colours::menuCardBorder.color(), lit);
            p.fillPath(Shapes::continuousRect(field, 8), fill);
            Icon{IconDrawing::search(), 16, true}.paint(p, QRectF(field.left() + 8, field.center().y() - 8, 16, 16),
                                                        Colours::secondaryInk.color());

            const QRectF list = listFrame();
            // Leaves before the painter's state is saved, so there is nothing to restore when only
            // the search row fits.
            if (list.height() <= 0) return;
            p.save();
            p.setClipRect(list);
            p.translate(list.left(), list.top() - scroll_);
            if (auto highlight = glide_.highlight(now)) {
                p.setOpacity(glide_.opacity(now, std::nullopt));
                p.fillPath(Shapes::continuousRect(*highlight, GlideList::kCorner), Colours::rowHover.color());
                p.setOpacity(1);
            }
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const Row& row = rows_[i];
                // Rows wholly outside the visible part are skipped; the clip cuts those that are
                // partly in it.
                if (row.frame.bottom() < scroll_ || row.frame.top() > scroll_ + list.height()) continue;
                switch (row.kind) {
                case Row::Kind::message: {
                    const TextStyle& style = TextStyle::calloutEmphasis;
                    style.draw(p,
                               QRectF(8, row.frame.center().y() - style.lineHeight / 2, row.frame.width() - 16,
                                      style.lineHeight),
                               QString::fromStdString(row.name), Colours::gray9.color());
                    break;
                }
                case Row::Kind::tag:
                case Row::Kind::newTag: {
                    const SidebarRow drawn = rowLook(row);
                    // The pressed look goes by key, so it stays with the same tag when a rebuild
                    // moves its row during the press.
                    drawn.paint(p, row.frame, pressed_ == row.key, 0, drawn.titleColour().color());
                    break;
                }
                case Row::Kind::field:
                    // The row can exist without its field, which is made only while the flyout is
                    // visible.
                    if (field_) field_->paint(p, row.frame);
                    break;
                }
            }
            p.restore();
        });
}

// --- the layer ----------------------------------------------------------------------------------------

TagsFlyoutLayer::TagsFlyoutLayer(SidebarState& state, AppModel& model, QWidget* parent)
    : QWidget(parent), state_(state), card_(new TagsFlyout(state, model, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    OverlayStack::place(this, parent, OverlayStack::Level::tagsFlyout);
    // The layer covers its parent but does not resize with it by itself, so it watches the
    // parent's resize events. The parent must not be null.
    parent->installEventFilter(this);
    connect(&state_, &SidebarState::changed, this, [this] { refresh(); });
    fadeTick_.setInterval(16);
    connect(&fadeTick_, &QTimer::timeout, this, [this] { tick(); });
    refresh();
}

double TagsFlyoutLayer::shownShare() const {
    return isHidden() ? 0 : std::clamp(fade_.value(FrameClock::now()), 0.0, 1.0);
}

void TagsFlyoutLayer::fadeTo(bool open) {
    const double target = open ? 1 : 0;
    // State changes call this again and again; one that asks for the end already being approached
    // must not restart the fade. The hidden check lets a hidden layer through even when the target
    // already matches.
    if (fade_.target() == target && !isHidden() == open) return;
    // A closing layer takes no clicks: what lies under it has them again at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    // Cards of the sidebar come in over 0.14 s and leave over 0.08 s, both on the settling curve its
    // hovers and glides run on (as the tag picker's card does); under Reduce Motion the flyout shows
    // and goes at once.
    const double now = FrameClock::now();
    if (Kit::drawsStill() || IllustrationView::reduceMotion() || fade_.value(now) == target)
        fade_.set(target);
    else
        fade_.tweenTo(target, open ? enterSeconds : leaveSeconds, curve, now);
    // Run at once and not at the next timer turn, so a fade set straight to its end shows or hides
    // the layer immediately.
    tick();
}

void TagsFlyoutLayer::tick() {
    const double now = FrameClock::now();
    const double share = std::clamp(fade_.value(now), 0.0, 1.0);
    const bool moving = fade_.isMoving(now);
    card_->setShownOpacity(moving || fade_.target() < 1 ? share : 1);
    // The layer is hidden only when the fade out has finished, so the card stays painted until
    // then.
    if (!moving && fade_.target() == 0 && !isHidden()) hide();
    if (moving && !fadeTick_.isActive()) fadeTick_.start();
    if (!moving) fadeTick_.stop();
}

// Runs on each state change and each resize of the shell, so it must be harmless when repeated: an
// open layer is only placed again, and a hidden one that should stay closed is left alone. Without
// an anchor the flyout counts as closed.
void TagsFlyoutLayer::refresh() {
    QWidget* shell = parentWidget();
    const auto& anchor = state_.tagsAnchor();
    const bool open = state_.tagsOpen() && anchor && shell;
    if (!open) {
        if (!isHidden()) fadeTo(false);
        return;
    }
    setGeometry(QRect(QPoint(0, 0), shell->size()));
    // The anchor is in the window's coordinates; the layer covers the shell.
    const QPointF rowTop = QPointF(mapFrom(window(), anchor->topLeft().toPoint()));
    const QRectF row(rowTop, anchor->size());
    card_->setMaxHeight(TagsFlyout::maxHeight(height(), row.top()));
    // The card stands 6 points to the right of the Tags row, with their tops level.
    card_->move(static_cast<int>(std::lround(row.right() + 6)), static_cast<int>(std::lround(row.top())));
    if (isHidden() || fade_.target() == 0) {
        const bool wasHidden = isHidden();
        // Only a hidden layer starts from zero. One reopened partway through its fade out, say at
        // 0.6, rises from there without a jump, and the keyboard focus is left where it is.
        if (wasHidden) fade_.set(0);
        OverlayStack::show(this);
        fadeTo(true);
        if (!wasHidden) return;
        // The search field takes the keyboard, unless a new tag is being typed.
        if (!(state_.editing() && state_.editing()->kind == SidebarEditing::Case::newTag))
            card_->searchField()->setFocus(Qt::OtherFocusReason);
    }
}

// Presses the card accepts do not come here, so this means a click outside it. Accepting it keeps
// the same click from also acting on what lies beneath.
void TagsFlyoutLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    state_.closeTagsFlyout();
}

bool TagsFlyoutLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) refresh();
    return QWidget::eventFilter(watched, event);
}

} // namespace roza
