/*
 * Shows one chat service as a settings row and keeps it in step with a shared ChatSettingsState.
 * The service buttons and the editor call the state; its observer callback runs refresh(), which
 * reads the service, note, busy job and open editor back and fits the widgets to them. The
 * callback is registered once the widgets exist and taken out in the destructor. Two things are
 * remembered in the row itself: which set of buttons is on show, so that it is rebuilt only on a
 * change, and whether the more menu is open.
 */
#include "UI/Settings/ServiceRow.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/menu/MenuEntry.h"
#include "kit/ScreenKit.h"
#include "UI/Settings/Logos.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Spaces and tabs only, as the model's save trims them.
bool blankDraft(const std::string& draft) { return draft.find_first_not_of(" \t") == std::string::npos; }

} // namespace

// --- tile and note ------------------------------------------------------------------------------------

ProviderTile::ProviderTile(std::string id, bool active, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), active_(active) {
    setFixedSize(28, 28);
    // The tile lies over the row as a picture: mouse events pass through it to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProviderTile::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

void ProviderTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), (active_ ? Colours::blue3 : Colours::card).color());
    const QColor ink = (active_ ? Colours::blue9 : Colours::secondaryInk).color();
    // The 16-point box is centred in the 28-point tile (6 + 16 + 6), and the logo and the fallback
    // glyph share it.
    const QRectF mark(6, 6, 16, 16);
    if (!Logos::paint(painter, mark, id_, ink)) Icon{IconDrawing::sparkle(), 16, false}.paint(painter, mark, ink);
}

NoteLine::NoteLine(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both texts exist from the start and setNote() shows at most one of them. They are two
    // widgets because ink and accessible role belong to each.
    plain_ = new ScreenText(QString(), TextStyle::caption, Colours::gray11, this);
    error_ = new ScreenText(QString(), TextStyle::caption, Colours::red11, this);
    // The error note is news a screen reader speaks as it comes; a plain note is only read.
    AccessibleRole::set(error_, QAccessible::AlertMessage);
    stack->addWidget(plain_);
    stack->addWidget(error_);
    setNote(std::nullopt);
}

void NoteLine::setNote(const std::optional<ChatSettingsState::Note>& note) {
    const bool error = note && note->isError;
    // Must be worked out before note_ is overwritten below. refresh() hands over the current note
    // on every change of the state, so the same error can come many times in a row; it counts as
    // new when there was no note, when the last one was plain, or when the words differ.
    const bool newError = error && !(note_ && note_->isError && note_->text == note->text);
    note_ = note;
    plain_->setText(note && !error ? qText(note->text) : QString());
    error_->setText(error ? qText(note->text) : QString());
    plain_->setVisible(note && !error);
    error_->setVisible(error);
    setAccessibleName(note ? qText(note->text) : QString());
    setVisible(note.has_value());
    // New words may wrap to another number of lines at an unchanged width, and then no resize
    // event would come to fit them.
    fitHeight();
    // Told again each time an error note comes or changes its words.
    if (newError) {
        QAccessibleEvent alert(error_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void NoteLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

// Pins the shown text, and the line around it, to the height the words wrap to at the present
// width. Without a note or a width the height is 0 and the old minimum stays, which costs nothing
// while the line is hidden, as a layout gives hidden widgets no room. A new minimum can lead to
// another resize event and so back here; the test for an equal height ends that round.
void NoteLine::fitHeight() {
    ScreenText* shown = note_ && note_->isError ? error_ : plain_;
    const int height = note_ && width() > 0 ? shown->heightForWidth(width()) : 0;
    if (height <= 0 || height == minimumHeight()) return;
    shown->setMinimumHeight(height);
    setMinimumHeight(height);
}

// --- the row ------------------------------------------------------------------------------------------

std::vector<MenuEntry> serviceMenuEntries(ChatSettingsState& chat, const std::string& id) {
    std::vector<MenuEntry> entries;
    for (ChatSettingsState::MenuRow& row : chat.menu(id)) {
        // The action is moved out of the row into the item, so row.action is not to be used after
        // this line.
        MenuItem item(qText(row.title), std::move(row.action));
        // A glyph name the kit does not know gives null, and the item keeps the icon it was made
        // with.
        if (const IconDrawing* glyph = IconDrawing::byName(row.glyph)) item.icon = *glyph;
        item.role = row.destructive ? MenuItem::Role::destructive : MenuItem::Role::normal;
        entries.emplace_back(std::move(item));
    }
    return entries;
}

ServiceRow::ServiceRow(SettingsModel& settings, ChatSettingsState& chat, const std::string& id, bool first,
                       QWidget* parent)
    : QWidget(parent), settings_(settings), chat_(chat), id_(id) {
    setObjectName(qText("service-" + id));
    // Null for an id the state does not know: the row then starts with an empty status and an
    // inactive tile, and refresh() returns early.
    const ChatSettingsState::Service* service = chat_.service(id_);
    const QString name = qText(ChatSettingsState::displayName(id_));
    tile_ = new ProviderTile(id_, service && service->active);
    note_ = new NoteLine;
    controls_ = new QWidget;
    auto* line = new QHBoxLayout(controls_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    SettingsRow::Options options;
    options.sub = service ? qText(ChatSettingsState::statusLine(*service)) : QString();
    options.anchor = id_;
    options.first = first;
    // Tile, note and controls are made without a parent; SettingsRow gives them one as it places
    // them, and owns them from then on.
    options.leading = tile_;
    options.below = note_;
    row_ = new SettingsRow(&settings_, name, options, controls_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(row_);
    // Observing starts only now because refresh() uses row_, tile_, note_ and controls_. The call
    // after it fills in the note and the buttons, which nothing above has set.
    ear_ = chat_.observe([this] { refresh(); });
    refresh();
}

void ServiceRow::makeEditor() {
    const QString name = qText(ChatSettingsState::displayName(id_));
    editor_ = new QWidget(this);
    auto* editorLine = new QHBoxLayout(editor_);
    // The left inset puts the label under the row's title: 16 of row inset, 28 of tile and 8 of
    // spacing make 52.
    editorLine->setContentsMargins(52, 0, 16, 16);
    editorLine->setSpacing(8);
    auto* label = new ScreenText("Model", TextStyle::callout, Colours::gray11, editor_);
    label->setOneLine(true);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
    editorLine->addWidget(label);
    SettingsField::Options field;
    field.placeholder = qText(ChatSettingsState::defaultModel(id_));
    field.accessibility = "Model for " + name;
    field.onSubmit = [this] { chat_.saveModel(id_); };
    // The draft is read into the field once, here. After that, text flows from the field to the
    // state, and refresh() does not write it back, so typing is not disturbed by the refreshes it
    // may cause.
    field_ = new SettingsField(
        qText(chat_.modelDraft()), [this](const QString& text) { chat_.setModelDraft(text.toStdString()); }, field,
        editor_);
    editorLine->addWidget(field_, 1);
    auto* cancel = new SettingsButton("Cancel", SettingsButton::Kind::secondary, false, editor_);
    connect(cancel, &QAbstractButton::clicked, this, [this] { chat_.closeModelEditor(); });
    editorLine->addWidget(cancel);
    save_ = new SettingsButton("Save", SettingsButton::Kind::primary, false, editor_);
    connect(save_, &QAbstractButton::clicked, this, [this] { chat_.saveModel(id_); });
    editorLine->addWidget(save_);
    layout()->addWidget(editor_);
    editor_->show();
}

// Label, field and buttons are children of editor_ and go with it, so the pointers are cleared
// together. refresh() takes a set editor_ as proof that save_ can be used.
void ServiceRow::dropEditor() {
    discardWidget(layout(), editor_);
    editor_ = nullptr;
    field_ = nullptr;
    save_ = nullptr;
}

// The callback holds this row's pointer, so it must not outlive the row; chat_ is a reference and
// has to be alive still.
ServiceRow::~ServiceRow() { chat_.stopObserving(ear_); }

void ServiceRow::refresh() {
    const ChatSettingsState::Service* service = chat_.service(id_);
    // A service that has gone from the state leaves the row as it last looked.
    if (!service) return;
    row_->setSub(qText(ChatSettingsState::statusLine(*service)));
    tile_->setActive(service->active);
    note_->setNote(chat_.note(id_));
    rebuildControls(*service);
    // Disabling the container disables each button in it. The busy job may belong to another
    // service: its row shows the progress words, and this one is just greyed.
    controls_->setEnabled(!chat_.busy());

    // The model editor is made as it opens, with the draft in it, and goes as it closes: a closed
    // editor is not in the tree a screen reader walks.
    const bool editing = chat_.modelFor() == id_;
    if (editing && !editor_) makeEditor();
    if (!editing && editor_) dropEditor();
    if (!editor_) return;
    const auto& busy = chat_.busy();
    const bool saving = busy && busy->id == id_ && busy->job == "save";
    save_->setText(saving ? "Saving\u2026" : "Save");
    save_->setEnabled(!busy && !blankDraft(chat_.modelDraft()));
    save_->updateGeometry();
}

void ServiceRow::rebuildControls(const ChatSettingsState::Service& service) {
    const auto& busy = chat_.busy();
    const auto jobHere = [&](const char* job) { return busy && busy->id == id_ && busy->job == job; };
    // The controls are made again only when what they show changes, so a click is never lost to a
    // rebuild under the pointer.
    const std::string shape = std::string(service.saved ? "saved" : "new") + (service.active ? "-active" : "") +
                              (jobHere("paste") ? "-pasting" : "") + (jobHere("use") ? "-switching" : "");
    // A new service whose key is being pasted gives "new-pasting"; a saved one in use gives
    // "saved-active". A changed note or status line leaves the string alone, and the buttons with
    // it. Whatever else the buttons come to show must be added to the string, or it will not
    // appear until something in it changes.
    if (shape == shownControls_) return;
    shownControls_ = shape;
    auto* line = static_cast<QHBoxLayout*>(controls_->layout());
    discardLayoutWidgets(line);
    // The old button went with the rest of the line. An unsaved service makes no new one, which is
    // why openMenu() tests the pointer.
    more_ = nullptr;
    if (!service.saved) {
        auto* get = new SettingsButton("Get a key", SettingsButton::Kind::secondary, false, controls_);
        connect(get, &QAbstractButton::clicked, this, [this] { chat_.getKey(id_); });
        line->addWidget(get);
        auto* paste = new SettingsButton(jobHere("paste") ? "Connecting\u2026" : "Paste key",
                                         SettingsButton::Kind::primary, false, controls_);
        connect(paste, &QAbstractButton::clicked, this, [this] { chat_.pasteKey(id_); });
        line->addWidget(paste);
    } else {
        line->addWidget(new SettingsCheck("Added", controls_));
        if (!service.active) {
            auto* use = new SettingsButton(jobHere("use") ? "Switching\u2026" : "Use", SettingsButton::Kind::primary,
                                           false, controls_);
            connect(use, &QAbstractButton::clicked, this, [this] { chat_.use(id_); });
            line->addWidget(use);
        }
        more_ = new SettingsButton(QString(), SettingsButton::Kind::ghost, true, controls_);
        more_->setGlyph(&IconDrawing::more());
        more_->setAccessibleName(qText("More for " + ChatSettingsState::displayName(id_)));
        // A rebuild can come while the menu is open, so the new button takes the open look over
        // from menuOpen_.
        more_->setActive(menuOpen_);
        connect(more_, &QAbstractButton::clicked, this, &ServiceRow::openMenu);
        line->addWidget(more_);
    }
    controls_->adjustSize();
}

void ServiceRow::openMenu() {
    if (!more_) return;
    if (!SettingsMenuButton::openUnder(serviceMenuEntries(chat_, id_), more_, &settings_)) return;
    menuOpen_ = true;
    more_->setActive(true);
    // The row may be gone when the menu closes, hence the guarded pointer. more_ is read at that
    // time, not captured, since a rebuild may have replaced the button or left none.
    QPointer<ServiceRow> held(this);
    SettingsMenuButton::watchUntilClosed(this, [held] {
        if (!held) return;
        held->menuOpen_ = false;
        if (held->more_) held->more_->setActive(false);
    });
}

QStringList ServiceRow::buttonTitles() const {
    QStringList titles;
    // The more button has a glyph and no text, so it is left out of the list.
    for (auto* button : controls_->findChildren<SettingsButton*>())
        if (!button->text().isEmpty()) titles << button->text();
    return titles;
}

// Matches the words on show: while a switch runs, "Use" finds nothing and "Switching…" does. Null
// when no button has the title.
SettingsButton* ServiceRow::button(const QString& title) const {
    for (auto* button : controls_->findChildren<SettingsButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

} // namespace roza
