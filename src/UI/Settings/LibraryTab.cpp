/*
 * Builds the pane once, in the constructor, as a column of cards, and afterwards refreshes just
 * the list of libraries and whether the move section shows. Button clicks go to the shared
 * LibrarySettingsState, and its changed signal brings the result back through fillList. That
 * signal also fires for job news, so fillList compares revisions and returns early when the list
 * is the same.
 */
#include "UI/Settings/LibraryTab.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/ScreenKit.h"
#include "library/SharedLibrary.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "UI/Settings/AddLibraryRow.h"
#include "UI/Settings/CloudBackupCard.h"
#include "UI/Settings/JobRow.h"
#include "UI/Settings/LibraryList.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncCard.h"
#include "UI/Settings/SyncSettingsState.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

namespace {

// The full-width rule above the add row.
class RowRule : public QWidget {
public:
    // One unit high, which is why the painting below fills the full height with a 1.
    explicit RowRule(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Inset 16 at both ends: a row 400 wide gets a rule from 16 to 384. Below a width of 32
        // the length is held at 0 instead of going negative.
        painter.fillRect(QRectF(16, 0, std::max(0, width() - 32), 1), Colours::divider.color());
    }
};

class PlusGlyph : public QWidget {
public:
    explicit PlusGlyph(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        AccessibleRole::hide(this); // a mark: the button's words say what it does
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Icon{IconDrawing::plus(), 16, true}.paint(painter, QRectF(rect()), Colours::gray12.color());
    }
};

// "Add a library" with its plus glyph.
QWidget* addLabel() {
    // Returned without a parent, so the caller has to hand it to a widget that takes it in.
    auto* label = new QWidget;
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new PlusGlyph(label));
    auto* words = new ScreenText(QStringLiteral("Add a library"), TextStyle::bodyEmphasis, Colours::gray12, label);
    words->setOneLine(true);
    // The stretch gives the words all the spare width; the glyph keeps its fixed 16.
    line->addWidget(words, 1);
    return label;
}

} // namespace

LibraryTab::LibraryTab(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), library_(settings.library()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);

    list_ = new SettingsCard;
    list_->setProperty("settingsAnchor", QStringLiteral("libraries"));
    rows_ = new LibraryList(&settings_, library_);
    // The list is still empty here. The fillList call at the end of the constructor gives it its
    // first rows.
    list_->addWidget(rows_);
    auto* addRow = new QWidget;
    addRow->setProperty("settingsAnchor", QStringLiteral("addLibrary"));
    auto* column = new QVBoxLayout(addRow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new RowRule(addRow));
    add_ = new AddLibraryRowStyle(addLabel(), addRow);
    // The plus is drawn at 16 points pulled 4 towards the leading side, as a settings button's label
    // glyph: it stands 12 wide in the row, 6 before the title.
    add_->setLeadingPull(4);
    add_->setAccessibleName(QStringLiteral("Add a library"));
    connect(add_, &QAbstractButton::clicked, this, [this] { library_.addLibrary(); });
    column->addWidget(add_);
    list_->addWidget(addRow);
    stack->addWidget(new SettingsSection(QStringLiteral("Libraries"), &IconDrawing::library(), std::nullopt, list_));

    auto* moveCard = new SettingsCard;
    auto* moveButton = new SettingsButton(QStringLiteral("Move"), SettingsButton::Kind::primary);
    connect(moveButton, &QAbstractButton::clicked, this, [this] { library_.startMove(); });
    JobRow::Options move;
    move.title = QStringLiteral("Move to another folder");
    move.sub = QStringLiteral("Copies everything, then switches. Nothing is deleted.");
    move.subColour = &Colours::gray10;
    move.anchor = "move";
    move.first = true;
    move_ = new JobRow(&settings_, library_, LibraryJobKind::move, move, moveButton);
    moveCard->addWidget(move_);
    moveSection_ = new SettingsSection(std::nullopt, nullptr, std::nullopt, moveCard);
    stack->addWidget(moveSection_);

    // Sync shows only while it is offered; the state follows the window's library from here on.
    if (SyncSettingsState::syncPreviewOn()) {
        SyncSettingsState& sync = SyncSettingsState::shared();
        // The settings model may have no app, and then the sync state is not told to watch one.
        // The sync card is decided here once: a tab already built does not gain or lose it later.
        if (settings_.app()) sync.watch(*settings_.app());
        sync_ = new SyncCard(settings_, sync);
        stack->addWidget(new SettingsSection(QStringLiteral("Sync"), &IconDrawing::recheck(), std::nullopt, sync_));
    }
    backup_ = new CloudBackupCard(settings_, library_, CloudBackupState::shared());
    stack->addWidget(new SettingsSection(QStringLiteral("Cloud backup"), &IconDrawing::cloud(), std::nullopt, backup_));
    // Takes up the leftover height, so the sections stay at the top of a tall window.
    stack->addStretch(1);

    connect(&library_, &LibrarySettingsState::changed, this, &LibraryTab::fillList);
    // The signal reports later changes only, so the first fill is called by hand. It has to come
    // after rows_ and moveSection_ are made, since fillList uses both without a check.
    fillList();
}

void LibraryTab::fillList() {
    // shownRevision_ starts at -1 and the state's revision at 0, so the first call gets through.
    // Whatever is shown below needs a new revision to be redrawn, the move section's visibility
    // included.
    if (library_.revision() == shownRevision_) return;
    shownRevision_ = library_.revision();
    rows_->setChoices(library_.choices(),
                      LibraryTabRules::defaultPlaces(Places::pictures().string(), settings_.channel().libraryFolder));

    // A shared library is not moved from here: its whole move section goes.
    const auto current = library_.currentFolder();
    // With no current folder the section stays visible. It is hidden, not deleted, so move_
    // remains valid and the section can return with a later library.
    moveSection_->setVisible(!current || !libraryIsShared(*current));
}

} // namespace roza
