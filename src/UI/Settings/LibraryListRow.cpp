/*
 * Builds one library row out of child widgets and opens its actions menu. The constructor lays
 * everything out once from the choice it is given, so afterwards only the menu's open state
 * changes. Each press makes openMenu ask the settings state for fresh entries and mark the button
 * active, and a watcher clears that mark when the menu closes.
 */
#include "UI/Settings/LibraryListRow.h"

#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/TextStyle.h"
#include "platform/Places.h"
#include "UI/Settings/ElidedText.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

LibraryListRow::LibraryListRow(SettingsModel* settings, LibrarySettingsState& library, LibraryChoice choice, bool first,
                               bool only, bool main, QWidget* parent)
    : QWidget(parent), settings_(settings), library_(library), choice_(std::move(choice)), first_(first), only_(only) {
    // The parameter choice was moved from in the initializer list, so everything from here on must
    // read the member choice_.
    const std::string path = choice_.path.string();
    const std::string home = Places::home().string();
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(8);

    auto* text = new QWidget(this);
    // Set on the container, so the tooltip covers the name line and the place line alike.
    text->setToolTip(QString::fromStdString(SettingsTexts::tildePath(path)));
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(8);
    const QString name = QString::fromStdString(choice_.name);
    nameLine->addWidget(new ElidedText(name, TextStyle::bodyEmphasis, Colours::gray12, Qt::ElideRight, text), 0);
    for (const LibraryTabRules::Badge badge : LibraryTabRules::badges(choice_, only_, main)) {
        const bool missing = badge == LibraryTabRules::Badge::missing;
        const QString words = badge == LibraryTabRules::Badge::main    ? QStringLiteral("Main")
                              : badge == LibraryTabRules::Badge::inUse ? QStringLiteral("In use")
                                                                       : QStringLiteral("Missing");
        badges_ << words;
        nameLine->addWidget(
            new SettingsBadge(words, missing ? SettingsBadge::Tone::danger : SettingsBadge::Tone::info, text), 0);
    }
    // Takes the spare width, which keeps the badges right beside the name instead of spread along
    // the row.
    nameLine->addStretch(1);
    lines->addLayout(nameLine);
    // Elided in the middle, so both the start and the end of a long place stay readable.
    place_ = new ElidedText(QString::fromStdString(SettingsTexts::placeLabel(path, home)), TextStyle::callout,
                            Colours::gray10, Qt::ElideMiddle, text);
    lines->addWidget(place_);
    line->addWidget(text, 1, Qt::AlignVCenter);

    actions_ = new SettingsButton(QString(), SettingsButton::Kind::ghost, true, this);
    actions_->setIcon(&IconDrawing::more());
    actions_->setAccessibleName("Actions for " + name);
    connect(actions_, &QAbstractButton::clicked, this, &LibraryListRow::openMenu);
    line->addWidget(actions_, 0, Qt::AlignVCenter);
}

QString LibraryListRow::placeLine() const { return place_->text(); }

QStringList LibraryListRow::badgeTexts() const { return badges_; }

// If no menu was opened, the row's state stays as it was. The watcher holds the row through a
// QPointer because the row may be deleted while its menu is still up.
void LibraryListRow::openMenu() {
    if (!SettingsMenuButton::openUnder(library_.menuEntries(choice_, only_), actions_, settings_)) return;
    open_ = true;
    actions_->setActive(true);
    QPointer<LibraryListRow> held(this);
    SettingsMenuButton::watchUntilClosed(this, [held] {
        if (!held) return;
        held->open_ = false;
        held->actions_->setActive(false);
    });
}

void LibraryListRow::paintEvent(QPaintEvent*) {
    if (first_) return;
    QPainter painter(this);
    // Inset by 16 on both sides to line up with the layout margins: a row 400 wide gets a rule 368
    // wide, and one narrower than 32 gets width 0, not a negative one.
    painter.fillRect(QRectF(16, 0, std::max(0, width() - 32), 1), Colours::divider.color());
}

} // namespace roza
