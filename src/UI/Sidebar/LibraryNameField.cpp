/*
 * Shows the rename dialog and collects a name through a NameBox shared by the field and the asker.
 * Typing flows one way, from the line edit through the length limit into the box, and the Rename
 * button reads the box when it is pressed. Setting the box's text from elsewhere emits changed but
 * does not update a field that is already open.
 */
#include "UI/Sidebar/LibraryNameField.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/DialogSession.h"
#include "kit/FieldInk.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/Tooltips.h"
#include "UI/Sidebar/plain/LibraryChoices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace roza {

void NameBox::setText(std::string text) {
    // Equal text returns early, so changed is emitted for real changes alone.
    if (text == text_) return;
    text_ = std::move(text);
    emit changed();
}

LibraryNameField::LibraryNameField(std::shared_ptr<NameBox> box, QWidget* parent)
    : QWidget(parent), box_(std::move(box)) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setPlaceholderText(QStringLiteral("Library name"));
    line_->setFont(TextStyle::bodyEmphasis.font());
    line_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = line_->palette();
    // The line edit's own background is cleared so that the rounded fill from paintEvent shows
    // behind the words.
    palette.setColor(QPalette::Base, Qt::transparent);
    line_->setPalette(palette);
    FieldInk::follow(*line_, Colours::primaryInk); // its words follow a change of light and dark
    line_->setText(QString::fromStdString(box_->text()));
    layout->addWidget(line_);
    // textEdited fires for the user's typing and not for setText, so neither the first fill nor
    // the shortened text set below comes back through here.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        std::string text = typed.toStdString();
        // A name longer than a library name may be keeps its first 40 characters as typed.
        if (const auto cut = LibraryChoices::limitLength(text)) {
            text = *cut;
            line_->setText(QString::fromStdString(text));
        }
        box_->setText(std::move(text));
    });
}

void LibraryNameField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the events of the show: the menu that asked for the dialog gives the keyboard back to
    // the window as it closes, which would otherwise take it from the field.
    QTimer::singleShot(0, line_, [line = line_] {
        line->setFocus(Qt::OtherFocusReason);
        line->selectAll();
    });
}

void LibraryNameField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), Colours::fieldFill.color());
}

void presentRenameDialog(std::shared_ptr<NameBox> box, std::function<void(std::optional<std::string>)> answer,
                         QWidget* host) {
    // Both buttons, the dismissal and the no-window case share this one guard, so whichever comes
    // first gives the answer.
    auto once = std::make_shared<Once<std::optional<std::string>>>(std::move(answer));
    if (!host) host = MainWindowSlot::window();
    if (!host) host = QApplication::activeWindow();
    if (!host) host = Dialogs::hostWindow();
    QWidget* content = host ? Dialogs::contentView(host) : nullptr;
    // Answers before any menu is closed, so a request that cannot be shown leaves the screen as it
    // was.
    if (!content) return once->fire(std::nullopt);
    MenuController::shared().closeAll(false);
    Tooltips::shared().hide();
    std::vector<DialogButton> buttons{
        DialogButton::make("Cancel", DialogButton::Style::secondary, [once] { once->fire(std::nullopt); }),
        DialogButton::make("Rename", DialogButton::Style::primary, [once, box] { once->fire(box->text()); })};
    Dialogs::show(
        content, "Rename library", std::move(buttons), 1, false, [once] { once->fire(std::nullopt); },
        [box](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(QStringLiteral("Rename library"), std::nullopt, WindowFit::Rule{360}, false, session,
                                  new LibraryNameField(box));
        });
}

} // namespace roza
