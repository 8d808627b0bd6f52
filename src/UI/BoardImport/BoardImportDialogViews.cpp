/*
 * Builds each import dialog as a plain widget tree: a static make() creates the controls, wires
 * them to a shared state object and passes them to a card constructor, which frames them in a
 * column. Typing goes from the field into the state, and refresh() copies the state back onto the
 * controls. Both refresh() methods end in relayout(), because showing or hiding a line changes the
 * height the card needs. DialogStack measures and places the parts by one shared rule, so the
 * height it claims is the height it fills.
 */
#include "UI/BoardImport/BoardImportDialogViews.h"

#include "kit/AccessibleRole.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogColumn.h"
#include "kit/KitOverlay.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "kit/WindowRoomReader.h"
#include "UI/Screens/ScreenSpots.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// Kept free on all four sides. Measuring and placing both subtract it twice, so a card 360 wide
// measures and lays out its column at 360 - 48 = 312.
constexpr int kCardInset = 24;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Parts one under another, `gap` apart, each as tall as it needs at the stack's width (hidden parts
// take no room), with `trailing` points kept free at the trailing side. The box layouts give a part
// that wraps only its one-line height, so the stack places its parts itself.
class DialogStack : public QWidget {
public:
    // Takes the parts as children, in order from top to bottom. No QLayout manages them, so the
    // event filter is how the stack learns that one was shown, hidden or has to be laid out again.
    DialogStack(std::vector<QWidget*> parts, int gap, int trailing)
        : parts_(std::move(parts)), gap_(gap), trailing_(trailing) {
        for (QWidget* part : parts_) {
            part->setParent(this);
            part->installEventFilter(this);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Must walk the parts just as place() does. With a gap of 4, parts of 30 and 20 give 54; if
    // the second is hidden the answer is 30, with no gap left over. With no part showing it is 0.
    int heightForWidth(int width) const override {
        int height = 0;
        bool first = true;
        for (QWidget* part : parts_) {
            // Asks isHidden() and not isVisible(): before the dialog is on screen no part is
            // visible, yet those not hidden themselves must already count towards the height.
            if (part->isHidden()) continue;
            height += (first ? 0 : gap_) + partHeight(part, std::max(1, width - trailing_));
            first = false;
        }
        return height;
    }
    // The height depends on the width, so both hints answer for the width the stack has now. The
    // minimum allows any narrowing but insists on the full height, so that wrapped text isn't
    // squeezed.
    QSize sizeHint() const override { return {width(), heightForWidth(std::max(1, width()))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show and hide events come when a part's own visibility is switched, so setVisible()
        // on an error line is enough to move the parts below it. The event is passed on
        // afterwards, not swallowed.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent ||
            event->type() == QEvent::HideToParent) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The one measure used by both heightForWidth() and place(). Parts that wrap answer for the
    // given width; the others give their hint, or their minimum height where that is larger.
    static int partHeight(const QWidget* part, int width) {
        if (part->hasHeightForWidth()) return part->heightForWidth(width);
        return std::max(part->sizeHint().height(), part->minimumHeight());
    }
    void place() {
        const int width = std::max(1, this->width() - trailing_);
        int top = 0;
        for (QWidget* part : parts_) {
            if (part->isHidden()) continue;
            const int height = partHeight(part, width);
            part->setGeometry(0, top, width, height);
            // The gap added after the last part is never used, so it doesn't show up in
            // heightForWidth() either.
            top += height + gap_;
        }
    }

    std::vector<QWidget*> parts_;
    int gap_;
    int trailing_;
};

// The trailing 32 points stay free whether or not the card has a close mark: a head 312 wide wraps
// its text at 280.
QWidget* head(ScreenText* heading, ScreenText* line) { return new DialogStack({heading, line}, 4, 32); }

} // namespace

// An empty `close` means no close mark. The steps are ordered: setHead() comes last because it
// ends in relayout(), which needs the column and looks for the mark.
BoardImportDialogCard::BoardImportDialogCard(const QString& title, std::optional<QString> line, WindowFit::Rule fit,
                                             std::function<void()> close, QWidget* content, QWidget* footer,
                                             QWidget* parent)
    : QWidget(parent), fit_(fit) {
    heading_ = new ScreenText(title, TextStyle::dialogTitle, Colours::gray12);
    AccessibleRole::set(heading_, QAccessible::Heading);
    line_ = new ScreenText(line.value_or(QString()), TextStyle::body, Colours::gray10);
    column_ = new DialogColumn(head(heading_, line_), content, footer, 48, false, this);
    // Made after the column, since Qt stacks later siblings on top; made earlier, the mark would
    // lie under the column.
    if (close) closeMark_ = new SheetCloseMark(std::move(close), this);
    // The surface and its shadow are drawn round the card's pixels as the sheet shows them, so the
    // shadow reaches past the card's edge.
    setGraphicsEffect(new CardEffect(CardEffect::Surface::drawn, this));
    // A sheet's card: it holds the keys, and nothing behind it is reached while it is up.
    AccessibleRole::modal(this);
    ScreenSpots::mark(this, "card");
    setHead(title, std::move(line));
}

// The title is also the accessible name of the card itself, so both change together. A missing
// line is hidden, which makes the head drop its gap too; an empty string would still count as a
// visible line.
void BoardImportDialogCard::setHead(const QString& title, std::optional<QString> line) {
    heading_->setText(title);
    heading_->setAccessibleName(title);
    setAccessibleName(title);
    line_->setText(line.value_or(QString()));
    line_->setVisible(line.has_value());
    relayout();
}

// The reverse of relayout(): the column is measured at the width it will really get, then the two
// insets are added back.
int BoardImportDialogCard::heightForWidth(int width) const {
    return column_->heightForWidth(std::max(1, width - 2 * kCardInset)) + 2 * kCardInset;
}

// The rule's fixed width is an upper limit. With 360 fixed and 300 left after the side margin the
// card is 300 wide; when the margin exceeds the room, the width stops at 0 and doesn't go
// negative.
QSize BoardImportDialogCard::sizeHint() const {
    const WindowRoom room = windowRoom(this);
    const int width = int(std::lround(std::max(0.0, std::min(room.width - WindowFit::sideMargin, fit_.fixed))));
    return {width, heightForWidth(width)};
}

// Has to follow every change that can alter a part's height. The final updateGeometry() tells the
// parent that the size hint is out of date; without it the card would keep its old height.
void BoardImportDialogCard::relayout() {
    column_->setGeometry(kCardInset, kCardInset, std::max(1, width() - 2 * kCardInset),
                         std::max(1, height() - 2 * kCardInset));
    // The mark's trailing edge lands one inset from the card's: at 336 on a card 360 wide.
    if (closeMark_) closeMark_->move(width() - kCardInset - closeMark_->width(), kCardInset);
    updateGeometry();
}

void BoardImportDialogCard::resizeEvent(QResizeEvent*) { relayout(); }

// Qt hands an ignored mouse event on to the parent widget; accepting press and release ends them
// here.
void BoardImportDialogCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BoardImportDialogCard::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

namespace BoardImportKit {

QWidget* stack(const std::vector<QWidget*>& parts) { return new DialogStack(parts, 8, 0); }

// `made` must not be null: it receives the input, while the return value is the box holding label,
// input and hint. The label is a separate widget, so its text is also set as the input's
// accessible name. The parameter is called hintText because `hint` would hide the function called
// below.
QWidget* field(const QString& label, const QString& placeholder, std::optional<QString> hintText,
               std::function<void()> submit, FillField** made) {
    auto* input =
        new FillField(placeholder, 36, TextStyle::body, FillField::Fills{}, 8, true, nullptr, std::move(submit));
    input->field()->setAccessibleName(label);
    std::vector<QWidget*> parts{new ScreenText(label, TextStyle::bodyEmphasis, Colours::fieldText), input};
    if (hintText) parts.push_back(hint(*hintText, Colours::gray11));
    QWidget* box = stack(parts);
    *made = input;
    return box;
}

// `action` must not be empty, since calling an empty std::function throws. The button is also the
// connection's context, so the connection ends with it. Without focus on the button, a click
// leaves the keyboard in the text field.
FillButton* button(const QString& title, DialogButton::Style style, std::function<void()> action) {
    auto* made = new FillButton(title, style);
    made->setFocusPolicy(Qt::NoFocus);
    QObject::connect(made, &QAbstractButton::clicked, made, [action = std::move(action)] { action(); });
    return made;
}

ScreenText* hint(const QString& text, const ColourToken& tone) {
    auto* made = new ScreenText(text, TextStyle::caption, tone);
    made->setEqualDigits(true); // counts that change keep their place
    return made;
}

ScreenText* errorLine(const QString& text) { return new ScreenText(text, TextStyle::body, Colours::red11); }

QWidget* footer(std::initializer_list<QWidget*> buttons, int spacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The stretch takes all spare width, which pushes the buttons to the trailing end at their own
    // size.
    layout->addStretch(1);
    for (QWidget* made : buttons) layout->addWidget(made, 0, Qt::AlignVCenter);
    return row;
}

} // namespace BoardImportKit

// --- the address card --------------------------------------------------------------------------------

BoardImportURLCard* BoardImportURLCard::make(std::shared_ptr<BoardImportURLState> state) {
    BoardImportURLCard* card = nullptr;
    // Return in the field and the Continue button run the same closure. It holds the state
    // strongly, so the controls keep the state alive.
    auto submit = [state] { state->submit(); };
    FillField* input = nullptr;
    QWidget* field = BoardImportKit::field("Link", "https://", std::nullopt, submit, &input);
    ScreenText* error = BoardImportKit::errorLine("Roza can't import that link.");
    FillButton* cancel =
        BoardImportKit::button("Cancel", DialogButton::Style::secondary, [state] { state->onCancel(); });
    FillButton* proceed = BoardImportKit::button("Continue", DialogButton::Style::primary, submit);
    card = new BoardImportURLCard(state, BoardImportKit::stack({field, error}),
                                  BoardImportKit::footer({cancel, proceed}), input, error, proceed);
    return card;
}

BoardImportURLCard::BoardImportURLCard(std::shared_ptr<BoardImportURLState> state, QWidget* content, QWidget* footer,
                                       FillField* field, ScreenText* error, FillButton* proceed)
    : BoardImportDialogCard("Import a board",
                            QString("Paste a link to a Pinterest board, Are.na channel or Cosmos cluster."),
                            WindowFit::Rule{360}, {}, content, footer),
      state_(std::move(state)), field_(field), error_(error), continue_(proceed) {
    // textEdited reports typing only, not setText(), so filling in the starting text doesn't run
    // the handler below.
    field_->setText(qt(state_->text));
    connect(field_->field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // The state must have the new text before refresh(), which asks it whether the text is
        // refused and whether Continue is allowed.
        state_->text = text.toStdString();
        refresh();
    });
    refresh();
}

void BoardImportURLCard::refresh() {
    error_->setVisible(state_->refused());
    continue_->setEnabled(state_->canContinue());
    relayout();
}

// --- the name card -----------------------------------------------------------------------------------

BoardImportNameCard* BoardImportNameCard::make(std::shared_ptr<BoardImportNameState> state) {
    // The address and the queue line are read once, here; refresh() doesn't touch them.
    std::vector<QWidget*> parts{BoardImportKit::hint(qt(state->source().url), Colours::gray11)};
    if (auto waiting = state->queuedText()) parts.push_back(BoardImportKit::hint(qt(*waiting), Colours::gray11));
    Parts made{};
    // The controls hold the state weakly and the card holds it strongly, so a press after the
    // state has gone does nothing.
    std::weak_ptr<BoardImportNameState> weak = state;
    parts.push_back(BoardImportKit::field(
        "Board name", "", QString("New board in this library"),
        [weak] {
            if (auto held = weak.lock()) held->primaryAction();
        },
        &made.field));
    made.status = BoardImportKit::hint("", Colours::gray11);
    made.error = BoardImportKit::errorLine("");
    parts.push_back(made.status);
    parts.push_back(made.error);
    made.cancel = BoardImportKit::button("Cancel", DialogButton::Style::secondary, [weak] {
        if (auto held = weak.lock()) held->cancel();
    });
    made.primary = BoardImportKit::button("Import items", DialogButton::Style::primary, [weak] {
        if (auto held = weak.lock()) held->primaryAction();
    });
    QWidget* footer = BoardImportKit::footer({made.cancel, made.primary});
    return new BoardImportNameCard(std::move(state), BoardImportKit::stack(parts), footer, made);
}

// The empty braces passed to the base are the `close` function, so this card has no close mark and
// is left through its buttons.
BoardImportNameCard::BoardImportNameCard(std::shared_ptr<BoardImportNameState> state, QWidget* content, QWidget* footer,
                                         Parts parts)
    : BoardImportDialogCard("Name the new board", QString("Its pictures and videos go into this board."),
                            WindowFit::Rule{360}, {}, content, footer),
      state_(std::move(state)), field_(parts.field), parts_(parts) {
    connect(field_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setName(text.toStdString()); });
    refresh();
}

void BoardImportNameCard::refresh() {
    const QString name = qt(state_->name());
    // Written only when it differs: setting a QLineEdit's text moves the cursor to the end, which
    // would disturb someone typing in the middle of the name.
    if (field_->text() != name) field_->setText(name);
    field_->setEnabled(!state_->busy());
    const auto status = state_->statusText();
    parts_.status->setText(qt(status.value_or("")));
    // Hidden rather than just emptied, so that the stack gives the line neither height nor gap.
    parts_.status->setVisible(status.has_value());
    parts_.error->setText(qt(state_->error().value_or("")));
    parts_.error->setVisible(state_->error().has_value());
    parts_.cancel->setEnabled(!state_->busy());
    const auto primary = state_->primaryButton();
    parts_.primary->setText(qt(primary.title));
    parts_.primary->setAccessibleName(qt(primary.title));
    parts_.primary->setEnabled(primary.enabled);
    // A new title can need another width, so the footer row has to measure the button again.
    parts_.primary->updateGeometry();
    relayout();
}

} // namespace roza
