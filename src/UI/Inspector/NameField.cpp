#include "UI/Inspector/NameField.h"

#include "base/Text.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/FocusStop.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "library/PanelText.h"
#include "model/AppModel.h"

#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

NameField::NameField(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("panelName");
    setAttribute(Qt::WA_NoSystemBackground);
    editor_ = new QLineEdit(this);
    editor_->setObjectName("panelNameEditor");
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor_->setPlaceholderText(QString());
    editor_->setAccessibleName(QStringLiteral("Name"));
    editor_->setFont(PanelMetrics::fieldStyle().font());
    // A click or the panel's keyboard stop gives it the keyboard; the window never hands it over by itself.
    editor_->setFocusPolicy(Qt::ClickFocus);
    editor_->installEventFilter(this);
    restyle();
    connect(editor_, &QLineEdit::textChanged, this, [this] { clip(); });
    // Return lets the keyboard go, which saves.
    connect(editor_, &QLineEdit::returnPressed, this, [this] { editor_->clearFocus(); });
    QPointer<QLineEdit> editor(editor_);
    stop_ = FocusStop::attach(editor_, {"panel.name", KeyFocus::Area::panel, KeyFocus::Kind::take([editor] {
                                            if (editor) editor->setFocus(Qt::TabFocusReason);
                                        }),
                                        std::nullopt, true, true});
}

NameField::~NameField() = default;

void NameField::setItem(const LibraryItem& item) {
    const bool another = !item_ || item_->id != item.id;
    if (another && item_ && editing()) commit(); // what was typed belongs to the item shown until now
    const bool titleChanged = another || item_->title != item.title;
    item_ = item;
    // A title changed elsewhere reaches the field only while the user is not typing in it.
    if (titleChanged && (another || !editing())) editor_->setText(QString::fromStdString(item.title));
}

void NameField::setPanelShown(bool shown) {
    if (stop_) stop_->setPanelShown(shown);
    if (shown || !editing()) return;
    // An inactive window's field is told nothing when it lets go: it saves here.
    const bool told = editor_->hasFocus();
    editor_->clearFocus();
    if (!told) commit();
}

void NameField::clip() {
    const std::string text = editor_->text().toStdString();
    const std::string clipped = clippedCharacters(text, PanelText::kNameLength);
    if (clipped.size() == text.size()) return;
    const QString kept = QString::fromStdString(clipped);
    const int cursor = std::min(editor_->cursorPosition(), int(kept.size()));
    editor_->setText(kept);
    editor_->setCursorPosition(cursor);
}

void NameField::commit() {
    if (!item_) return;
    const std::optional<std::string> name = PanelText::newName(editor_->text().toStdString(), item_->title);
    if (name) {
        const std::string id = item_->id;
        const bool started = model_.savePanelEdit(
            "Couldn't save the name", [id, name = *name](const LibraryStore& store) { writeTitle(store, id, name); });
        // Started: the text stays as typed until the library read after the write brings the title.
        if (started) return;
    }
    editor_->setText(QString::fromStdString(item_->title));
}

bool NameField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            update();
            break;
        case QEvent::FocusOut: {
            // Every way the keyboard leaves the field saves once: Return, Tab, a click elsewhere,
            // hiding. Another program's window coming to the front, or the field's own menu, only
            // borrows it: the field keeps it in its window, and the name is saved when it goes.
            update();
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) commit();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

const ColourToken& NameField::fill() const {
    if (editing()) return Colours::fillPressed;
    return hover_ ? Colours::fillHover : Colours::fillRest;
}

QRectF NameField::box() const { return {0, section_.contentTop(), double(width()), fieldHeight}; }

int NameField::heightForWidth(int) const { return int(std::ceil(section_.height(fieldHeight))); }

QSize NameField::sizeHint() const { return {248, heightForWidth(248)}; }

void NameField::resizeEvent(QResizeEvent*) {
    const QRectF frame = box();
    editor_->setGeometry(
        QRectF(frame.left() + leading, frame.top(), std::max(0.0, frame.width() - leading - trailing), frame.height())
            .toAlignedRect());
}

void NameField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

void NameField::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void NameField::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void NameField::restyle() {
    QPalette colours = editor_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Colours::gray11.color());
    editor_->setPalette(colours);
}

void NameField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    section_.paintLabel(painter, QPointF(0, 0), width());
    painter.fillPath(Shapes::continuousRect(box(), 8), fill().color());
}

} // namespace roza
