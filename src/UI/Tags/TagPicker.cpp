/*
 * Runs one opening of the tag picker at a time: it builds suggestions, follows the typed text and
 * the lit row, and hands chosen tags to TagWriter. Both open methods go through begin, and a new
 * text or context goes through refresh, which rebuilds the list and emits changed. generation_
 * rises at every opening and closing, so late answers from a timer, the thread pool or the writer
 * can tell that their opening is over. The picker's state is touched on the main thread; the
 * background read works on copies.
 */
#include "UI/Tags/TagPicker.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "desktop/PictureFile.h"
#include "desktop/PointerState.h"
#include "desktop/RunEnd.h"
#include "intake/TagHints.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/Toasts.h"
#include "library/TagWriter.h"
#include "model/AppModel.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Grid/GridController.h"
#include "UI/Screens/Screens.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace roza {

namespace {

constexpr const char* kReadOnly = "Read-only in Roza. Your library is safe.";

// Trimmed before it is cut, so spaces in front do not use up the tag's length.
std::string typedName(std::string_view text) { return clippedCharacters(trimmed(text), TagSuggest::kTagLength); }

// Rows of tags already added are listed, but the arrows and the pointer pass over them.
bool selectable(const TagSuggest::Row& row) { return row.kind != TagSuggest::Kind::added; }

std::string replacingBreaks(std::string text) {
    // The pair goes first; otherwise one "\r\n" would become two commas and leave an empty piece
    // between them.
    text = replacingAll(text, "\r\n", ",");
    text = replacingAll(text, "\n", ",");
    return replacingAll(text, "\r", ",");
}

} // namespace

std::function<bool()> TagPicker::screenReaderRuns = [] { return QAccessible::isActive(); };

TagPicker::TagPicker() = default;

// Takes the mouse monitor out of KeyMonitors, which would otherwise keep calling it for a picker
// that is gone.
TagPicker::~TagPicker() { removeMonitor(); }

TagPicker& TagPicker::shared() {
    static TagPicker* picker = new TagPicker;
    return *picker;
}

void TagPicker::ask(const std::vector<std::string>& ids, AppModel* model) {
    // The rail and the item panel share the window's right side: the panel that takes the request is
    // hidden while Ask AI stands there.
    if (ChatScreenModel* chat = Screens::shared().chat(); chat && chat->open()) chat->setOpen(false);
    if (model && !model->inspectorOpen()) model->setInspectorOpen(true);
    // Comes last, so the inspector has been asked to open before requestChanged goes out.
    setRequest(ids);
}

void TagPicker::setRequest(std::optional<std::vector<std::string>> request) {
    // Asking again for the same items emits nothing unless the request was changed or cleared in
    // between.
    if (request_ == request) return;
    request_ = std::move(request);
    emit requestChanged();
}

void TagPicker::open(const std::vector<LibraryItem>& picks, AppModel* model, std::function<void()> onClose) {
    // The former opening ends first, so its onClose runs before the new one takes its place.
    if (isOpen_) close(true);
    const std::uint64_t opening = ++generation_;
    model_ = model;
    onClose_ = std::move(onClose);
    std::optional<std::filesystem::path> folder;
    if (model && model->library()) folder = model->library()->path;
    // The picks are of this library: its tags are written there, whichever is open at the pick.
    openedIn_ = folder;
    TagSuggest::Hints quick;
    // This first context has just the recent tags as hints, so a list can be built at once; the
    // look-alikes follow from the background.
    if (model) quick.recent = TagSuggest::recentTags(folder, *model->prefs());
    const std::vector<std::string> tags = model ? model->tags() : std::vector<std::string>{};
    const ItemList items = model ? model->items() : ItemList{};
    std::vector<std::string> ids;
    for (const LibraryItem& pick : picks) ids.push_back(pick.id);
    begin(TagSuggest::context(picks, items, tags, quick), std::move(ids));
    installMonitor();
    if (!model || !model->reading()) {
        // With no library read there are no look-alikes to wait for, so the list is ready at once.
        ready_ = true;
        emit changed();
        return;
    }
    QPointer<TagPicker> self = this;
    // Waits 250 ms at most for the full context. If it comes later, takeFullContext still replaces
    // the list, so a slow read delays the look-alikes but not the picker.
    QTimer::singleShot(250, this, [self, opening] {
        if (!self || self->generation_ != opening || self->ready_) return;
        self->ready_ = true;
        emit self->changed();
    });
    // The look-alikes are read off the main thread; only this opening takes their context.
    ThreadPool::userInitiated().async(
        [self, opening, picks, reading = *model->reading(), items, tags, recent = quick.recent] {
            TagSuggest::Hints hints = TagHints::read(picks, reading);
            // The hints read here are a new set, so the recent tags found at opening are put in;
            // without them they would drop out of the full context.
            hints.recent = recent;
            TagSuggest::Context full = TagSuggest::context(picks, items, tags, hints);
            MainActor::post([self, opening, full = std::move(full)]() mutable {
                if (self) self->takeFullContext(opening, std::move(full));
            });
        });
}

// Opens on a context made by the caller. There is no model, so addTag returns early and nothing is
// written; there is no background read either, so the list is ready at once.
void TagPicker::open(TagSuggest::Context context, std::vector<std::string> ids, std::function<void()> onClose) {
    if (isOpen_) close(true);
    ++generation_;
    model_ = nullptr;
    onClose_ = std::move(onClose);
    begin(std::move(context), std::move(ids));
    installMonitor();
    ready_ = true;
    emit changed();
}

void TagPicker::begin(TagSuggest::Context context, std::vector<std::string> ids) {
    context_ = std::move(context);
    ids_ = std::move(ids);
    text_.clear();
    isOpen_ = true;
    // The refresh below emits changed while the list is not ready yet; each open method sets
    // ready_ when its own wait is over.
    ready_ = false;
    refresh();
}

void TagPicker::takeFullContext(std::uint64_t generation, TagSuggest::Context full) {
    // An answer for an opening that was closed or replaced is dropped.
    if (generation != generation_ || !context_) return;
    // Tags added while the reading ran stay added.
    for (const std::string& tag : context_->onAll) {
        // The full context was built from the picks as they were at opening, so a tag missing here
        // was added since. It is taken out of `some` as well, so that no tag stands in both.
        if (full.onAll.contains(tag)) continue;
        full.onAll.insert(tag);
        full.some.erase(tag);
    }
    context_ = std::move(full);
    ready_ = true;
    refresh();
}

void TagPicker::refresh() {
    // The whole list is new, so the lit row is the one TagSuggest chooses and not the one the
    // arrows had reached.
    list_ = context_ ? TagSuggest::list(text_, *context_) : TagSuggest::List{};
    emit changed();
}

void TagPicker::close(bool runOnClose) {
    if (!isOpen_) return;
    // From here on the pending timer, the background read and failed writes of this opening no
    // longer touch the picker.
    ++generation_;
    isOpen_ = false;
    ready_ = false;
    text_.clear();
    list_ = {};
    context_.reset();
    // The hook belongs to the field of this opening; the next field sets its own.
    refocus = nullptr;
    cardFrame = {};
    fieldFrame = {};
    removeMonitor();
    // Moved out and run last, when the state is already reset and changed has gone out. The
    // callback can thus open the picker again without this close wiping the new opening.
    std::function<void()> onClose = std::move(onClose_);
    onClose_ = nullptr;
    emit changed();
    if (runOnClose && onClose) onClose();
}

void TagPicker::textChanged(const std::string& whole) {
    if (!isOpen_) return;
    // Line breaks count as commas, so a pasted column of names is split just like a list with
    // commas.
    const std::string typed = replacingBreaks(whole);
    if (typed.find(',') == std::string::npos) {
        std::string cut = clippedCharacters(typed, TagSuggest::kTagLength);
        // The cut text is shorter than what the field holds, so stamp_ marks that the picker
        // changed it.
        if (cut.size() != typed.size()) ++stamp_;
        text_ = std::move(cut);
        refresh();
        return;
    }
    // Holds when exactly one comma was added at the end: with text_ "red", the new text "red,"
    // comes here, while a pasted "red,blue" goes on to the split below.
    if (typed.ends_with(',') && std::string_view(typed).substr(0, typed.size() - 1) == text_) {
        // A comma typed at the end takes the name as Return does; the comma itself is never kept.
        if (!typedName(text_).empty()) pressReturn();
        // The field still shows the comma. The signal makes it copy the picker's text, even when
        // there was no name to take and nothing else changed.
        ++stamp_;
        emit changed();
        return;
    }
    // Every piece before the last comma is added and the rest stays as the text being typed: "red,
    // blue, gr" offers "red" and " blue" to addTag and keeps "gr".
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t comma; (comma = typed.find(',', from)) != std::string::npos; from = comma + 1)
        pieces.push_back(typed.substr(from, comma - from));
    std::string last = typed.substr(from);
    for (const std::string& piece : pieces) {
        if (!context_) break;
        // A piece that yields no name is skipped; the others are still added.
        if (auto name = tidyTagName(piece, *context_)) addTag(*name);
    }
    const std::size_t lead = last.find_first_not_of(' ');
    // Only spaces in front are dropped. One at the end stays, as a second word of the tag may
    // follow.
    text_ = clippedCharacters(lead == std::string::npos ? std::string() : last.substr(lead), TagSuggest::kTagLength);
    ++stamp_;
    refresh();
}

void TagPicker::move(int step) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < list_.rows.size(); ++i)
        if (selectable(list_.rows[i])) rows.push_back(i);
    // From here on the positions count selectable rows only, so the move steps over added tags.
    if (rows.empty()) return;
    const auto at = list_.lit ? std::find(rows.begin(), rows.end(), *list_.lit) : rows.end();
    // The move wraps round: with three rows, one step up from the first gives (0 - 1 + 3) % 3 = 2,
    // the last. With no row lit, down starts at the first and up at the last.
    const long n = static_cast<long>(rows.size());
    long position;
    if (at != rows.end())
        position = ((at - rows.begin()) + step % n + n) % n;
    else
        position = step > 0 ? 0 : n - 1;
    list_.lit = rows[static_cast<std::size_t>(position)];
    emit changed();
    announceLit();
}

void TagPicker::announceLit() {
    if (!list_.lit || *list_.lit >= list_.rows.size() || !screenReaderRuns || !screenReaderRuns()) return;
    const TagSuggest::Row& row = list_.rows[*list_.lit];
    // A create row is read with the name typed so far, such as "Create garden"; the others are
    // read by their own name, followed by the hint if there is one.
    std::string words = row.kind == TagSuggest::Kind::create ? "Create " + typedName(text_) : row.name;
    if (row.hint) words += ", " + *row.hint;
    if (announcer) announcer(QString::fromStdString(words));
}

// Return takes the lit row. With none lit it first clears a typed name, and only with no name
// typed does it close the picker.
void TagPicker::pressReturn() {
    if (list_.lit) {
        choose(*list_.lit);
        return;
    }
    if (!typedName(text_).empty()) {
        text_.clear();
        ++stamp_;
        refresh();
        return;
    }
    close(true);
}

void TagPicker::pressTab() {
    if (!list_.lit || *list_.lit >= list_.rows.size()) return;
    const TagSuggest::Row& row = list_.rows[*list_.lit];
    // Tab fills the name in without adding it, so it can still be edited. A create row already has
    // the typed text as its name, so there is nothing to fill in.
    if (row.kind != TagSuggest::Kind::tag && row.kind != TagSuggest::Kind::newWord) return;
    text_ = row.name;
    ++stamp_;
    refresh();
}

void TagPicker::hover(std::size_t index) {
    // Emits only when the lit row really changes, so moving the pointer within one row is silent.
    if (index >= list_.rows.size() || !selectable(list_.rows[index]) || list_.lit == index) return;
    list_.lit = index;
    emit changed();
}

void TagPicker::choose(std::size_t index) {
    if (index >= list_.rows.size()) return;
    // A copy, so the name stays valid even if adding the tag leads to a rebuilt list.
    const TagSuggest::Row row = list_.rows[index];
    if (row.kind == TagSuggest::Kind::tag || row.kind == TagSuggest::Kind::newWord)
        addTag(row.name);
    else if (row.kind == TagSuggest::Kind::create)
        addTag(typedName(text_));
    // Cleared after addTag, because a create row takes its name from text_. An added row adds
    // nothing but still clears the text.
    text_.clear();
    ++stamp_;
    refresh();
    // A click in the card may have taken the keyboard from the field; this gives it back for the
    // next tag.
    if (refocus) refocus();
}

void TagPicker::addTag(const std::string& raw) {
    const std::string name = typedName(raw);
    // Both the name and a model with an open library are needed; without them the call does
    // nothing.
    if (name.empty() || !model_ || !model_->library()) return;
    AppModel& model = *model_;
    // Checked before the tag is marked, so a refused tag is still offered.
    if (!model.canWriteLibrary()) {
        model.setLastError(std::string(kReadOnly));
        return;
    }
    // Marked at once so it is no longer offered; a failed write gives it back below, so a tag that was
    // never saved is offered again rather than read as "Already added".
    std::optional<int> someBefore;
    bool wasOnAll = false;
    if (context_) {
        // The state before the mark is kept so a failed write can restore it: a tag on 2 of the
        // picks goes from `some` to `onAll` and, on failure, back to `some` with 2.
        wasOnAll = context_->onAll.contains(name);
        if (auto found = context_->some.find(name); found != context_->some.end()) someBefore = found->second;
        context_->onAll.insert(name);
        context_->some.erase(name);
    }
    // The folder noted at opening wins, so switching libraries meanwhile does not send the tag
    // elsewhere; the model's own is used only if none was noted.
    const std::filesystem::path folder = openedIn_.value_or(model.library()->path);
    TagSuggest::noteRecent(name, folder, *model.prefs());
    // The write may finish after the picker has closed or the window has gone, so both are held
    // weakly.
    QPointer<TagPicker> self = this;
    QPointer<AppModel> window = &model;
    const std::uint64_t opening = generation_;
    TagWriter::shared().add(name, ids_, folder,
                            [self, window, opening, name, someBefore, wasOnAll](std::exception_ptr error) {
                                if (!error) {
                                    // Reloaded even if the picker has closed meanwhile, since
                                    // finish closes it right after adding.
                                    if (window) window->reloadLibrary();
                                    return;
                                }
                                Toasts::shared().show("Couldn't save the tag", ToastTone::error, "Got it");
                                // The message shows in any case, but the mark is taken back only
                                // in the opening that set it. A tag that was on all picks before
                                // stays marked, as this write did not put it there.
                                if (!self || self->generation_ != opening || !self->context_ || wasOnAll) return;
                                self->context_->onAll.erase(name);
                                if (someBefore) self->context_->some[name] = *someBefore;
                                self->refresh();
                            });
}

void TagPicker::editingEnded(std::optional<QPointF> clickAt) {
    if (!isOpen_) return;
    // Finishing now would close the card before the click could choose a row. The keyboard goes
    // back to the field once the current focus change is over.
    if (clickAt && clickIsInside(cardFrame, *clickAt)) {
        QPointer<TagPicker> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self && self->refocus) self->refocus();
        });
        return;
    }
    finish();
}

void TagPicker::finish() {
    if (!isOpen_) return;
    // Adds the name still being typed before close, which clears both the text and the context
    // this needs.
    if (context_)
        if (auto name = tidyTagName(text_, *context_)) addTag(*name);
    close(true);
}

bool TagPicker::clickIsInside(const QRectF& frame, QPointF screenPoint) {
    // An empty frame means no card or field is in place, so no click is inside it.
    if (frame.isEmpty()) return false;
    QWidget* content = MainWindowSlot::content();
    if (!content) return false;
    // The frames are in the window content's coordinates while the click comes in the screen's, so
    // it is mapped first.
    const QPointF local = QPointF(content->mapFromGlobal(screenPoint.toPoint()));
    // The left and top edges belong to the frame, the right and bottom ones do not, so two frames
    // that touch cannot both claim a click.
    return local.x() >= frame.left() && local.x() < frame.right() && local.y() >= frame.top() &&
           local.y() < frame.bottom();
}

void TagPicker::installMonitor() {
    if (monitor_) return;
    QPointer<TagPicker> self = this;
    // Ends the picker on a press outside the card and the field, also where the press takes no
    // keyboard focus and the field would not notice. The typed name is added, as when the field is
    // left.
    monitor_ = KeyMonitors::addMouseDown([self](const QMouseEvent& press) {
        if (!self || !self->isOpen_) return;
        const QPointF at = press.globalPosition();
        if (clickIsInside(self->cardFrame, at) || clickIsInside(self->fieldFrame, at)) return;
        self->finish();
    });
}

void TagPicker::removeMonitor() {
    if (!monitor_) return;
    KeyMonitors::removeMouseDown(*monitor_);
    monitor_.reset();
}

bool TagPicker::snapshotWantsOpen() {
    static bool asked = false;
    if (asked || !Environment::value("ROZA_SNAPSHOT") || Environment::value("ROZA_SNAPSHOT_TAGS") != "open")
        return false;
    // Answers true once per run; the flag set with it makes the next afterOpen run the steps.
    asked = true;
    shared().snapshotOpening_ = true;
    return true;
}

void TagPicker::snapshotMenu(const std::string& id) {
    static bool done = false;
    const auto picture = Environment::value("ROZA_SNAPSHOT");
    if (done || !picture || Environment::value("ROZA_SNAPSHOT_TAGS") != "menu") return;
    GridController* grid = GridController::current();
    if (!grid) return;
    // Set only when a grid is there, so a call that came too early can be repeated.
    done = true;
    MenuLevel level(grid->cardMenu(id), 0, nullptr, 216, 300);
    std::optional<int> lit;
    for (const auto& slot : level.rowSlots())
        if (const MenuItem* row = level.item(slot.entry); row && row->title.startsWith(QStringLiteral("Add tag"))) {
            lit = slot.entry;
            break;
        }
    if (lit) level.light(*lit, false, false);
    level.setShown(true, MenuLevel::glide, 0);
    constexpr double padding = 24, scale = 2;
    const QSizeF card(level.width(), level.layout().height);
    // Sized in pixels at double scale with 24 around the card: one 216 wide gives (216 + 48) × 2 =
    // 528.
    QImage image(QSize(int(std::ceil((card.width() + 2 * padding) * scale)),
                       int(std::ceil((card.height() + 2 * padding) * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    {
        // The block ends the painter and the appearance before the image is written.
        DrawingAppearance appearance(Appearances::effective());
        image.fill(Colours::card.color());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn at rest: the card's opening long finished.
        MenuPanel::paintCard(painter, level, QPointF(padding, padding), FrameClock::now() + 60);
    }
    std::string path = *picture;
    // "shot.png" becomes "shot-menu.png", so the main picture is not overwritten.
    if (path.ends_with(".png")) path.resize(path.size() - 4);
    path += "-menu.png";
    writePicture(image, QString::fromStdString(path));
    RunEnd::say("[tags] menu → " + path);
    // The row's action runs after the picture is written, so what it opens cannot change the
    // picture.
    if (lit)
        if (const MenuItem* row = level.item(*lit)) row->action();
}

void TagPicker::afterOpen() {
    if (!snapshotOpening_) return;
    // Cleared at once, so later openings in the same run do not repeat the steps.
    snapshotOpening_ = false;
    QPointer<TagPicker> self = this;
    // Half a second is past the 250 ms after which the list counts as ready.
    QTimer::singleShot(500, this, [self] {
        if (self) self->runSnapshotSteps();
    });
}

// Types, moves and presses Return in that order, since each step acts on the list the one before
// it left.
void TagPicker::runSnapshotSteps() {
    if (auto typed = Environment::value("ROZA_SNAPSHOT_TAGS_TYPE")) textChanged(*typed);
    if (auto moves = Environment::value("ROZA_SNAPSHOT_TAGS_MOVE")) {
        // "3" and "+3" both move down three rows. "+-3" is refused below, since without its plus
        // it would read as a move up.
        std::string_view digits = *moves;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        // A negative count moves up as many times.
        if (auto count = wholeDecimal(digits); count && !moves->starts_with("+-"))
            for (long long i = 0; i < std::llabs(*count); ++i) move(*count < 0 ? -1 : 1);
    }
    if (Environment::value("ROZA_SNAPSHOT_TAGS_RETURN") == "1") pressReturn();
}

} // namespace roza
