/*
 * Builds the feedback form and shows it in a dialog, with a shared draft as the one holder of
 * picks and words. Clicks and typing go into the draft, and the draft's changed callback leads to
 * follow, which brings chips and counter in line with it. The body places its children by hand, so
 * heightForWidth and resizeEvent have to add up the same pieces. Send reads the draft, not the
 * widgets.
 */
#include "UI/Settings/FeedbackDialog.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/plain/FlowRows.h"
#include "UI/Settings/SettingsControls.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double kChipSpacing = 8;
constexpr int kBlockSpacing = 16; // between the chips and the words
constexpr int kLineSpacing = 6;   // between the label, the field and the counter
constexpr int kFieldHeight = 36;

const QString kTitle = QStringLiteral("What should we improve?");

// The count of the words out of the limit, at the trailing edge.
class CounterLine : public QWidget {
public:
    // Takes a function instead of a string, so the count is read at each paint and update() is
    // enough to refresh it.
    CounterLine(std::function<QString()> text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return text_(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // "245/1100" with figures of equal width, so the count keeps still as it changes.
        QPainter painter(this);
        const TextStyle& style = TextStyle::caption;
        const QString shown = text();
        // Right-aligned by measuring with the same equal digits it is drawn with: in a width of
        // 300, a count 50 wide starts at x 250.
        style.drawWithEqualDigits(
            painter, QPointF(width() - style.widthWithEqualDigits(shown), (height() - style.lineHeight) / 2), shown,
            Colours::gray10.color());
    }

private:
    std::function<QString()> text_;
};

} // namespace

FeedbackBody::FeedbackBody(std::shared_ptr<FeedbackDraft> draft, QWidget* parent)
    : QWidget(parent), draft_(std::move(draft)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // chips_ keeps the order of FeedbackDraft::chips(); chip() and follow() pair the two lists by
    // index.
    for (const std::string& title : FeedbackDraft::chips()) {
        auto* chip = new SettingsButton(QString::fromStdString(title), SettingsButton::Kind::secondary, false, this);
        connect(chip, &QAbstractButton::clicked, this, [this, title] { draft_->toggle(title); });
        chips_.push_back(chip);
    }
    label_ = new DialogText("Anything else? (optional)", TextStyle::bodyEmphasis, Colours::gray12, this);
    SettingsField::Options options;
    options.placeholder = "Write your feedback";
    options.height = kFieldHeight;
    options.accessibility = "Feedback";
    // Return never reaches the field: the dialog takes it for Send.
    options.onSubmit = [] {};
    field_ = new SettingsField(
        QString::fromStdString(draft_->text()),
        [this](const QString& now) {
            // The draft may keep less than was typed. The field is then set back to what was kept,
            // and left alone when both agree. field_ and counter_ are still null while the form is
            // being built, hence the checks.
            draft_->setText(now.toStdString());
            // The words past the limit go at once, also when the draft kept the same text.
            const QString kept = QString::fromStdString(draft_->text());
            if (field_ && field_->text() != kept) field_->setText(kept);
            if (counter_) counter_->update();
        },
        options, this);
    counter_ = new CounterLine([this] { return counterText(); }, this);
    counter_->setAccessibleName(counterText());
    // Hooked up only after the chips and the counter exist, because follow uses them without a
    // null check. The call below it shows the picks a reused draft already holds.
    draft_->changed = [this] { follow(); };
    follow();
}

// The draft is shared and can outlive this widget, so the callback that captured `this` has to go
// with it.
FeedbackBody::~FeedbackBody() { draft_->changed = nullptr; }

SettingsButton* FeedbackBody::chip(std::string_view title) const {
    const auto& titles = FeedbackDraft::chips();
    const auto found = std::find(titles.begin(), titles.end(), title);
    // A title outside the fixed list gives null; otherwise its position in the list is the chip's
    // index.
    return found == titles.end() ? nullptr : chips_[std::size_t(found - titles.begin())];
}

QString FeedbackBody::counterText() const { return QString::fromStdString(draft_->counter()); }

void FeedbackBody::follow() {
    const auto& titles = FeedbackDraft::chips();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const bool picked = draft_->isPicked(titles[i]);
        // A picked chip shows only by its colour, so the description says "selected" for screen
        // readers.
        chips_[i]->setKind(picked ? SettingsButton::Kind::primary : SettingsButton::Kind::secondary);
        chips_[i]->setAccessibleDescription(picked ? QStringLiteral("selected") : QString());
    }
    counter_->setAccessibleName(counterText());
    counter_->update();
}

// Measures with the same sizes and spacing resizeEvent uses to place the chips; if the two
// differed, the chips would overlap the label or leave a gap.
int FeedbackBody::chipsHeight(int width) const {
    std::vector<FlowRows::Size> sizes;
    for (const auto* chip : chips_)
        sizes.push_back({double(chip->sizeHint().width()), double(chip->sizeHint().height())});
    return int(std::ceil(FlowRows{kChipSpacing}.sizeThatFits(sizes, double(width)).height));
}

int FeedbackBody::heightForWidth(int width) const {
    // The sum resizeEvent walks through from top to bottom. With chips 68 high, a label of 20 and
    // a caption line of 16 it is 68 + 16 + 20 + 6 + 36 + 6 + 16 = 168.
    return chipsHeight(width) + kBlockSpacing + label_->heightForWidth(width) + kLineSpacing + kFieldHeight +
           kLineSpacing + int(std::ceil(TextStyle::caption.lineHeight));
}

QSize FeedbackBody::sizeHint() const {
    // Before the first layout the width can be 0; at least 1 is used so that the flow has some
    // width to wrap in.
    const int w = std::max(1, width());
    return {w, heightForWidth(w)};
}

void FeedbackBody::resizeEvent(QResizeEvent*) {
    const int w = width();
    std::vector<FlowRows::Size> sizes;
    for (const auto* chip : chips_)
        sizes.push_back({double(chip->sizeHint().width()), double(chip->sizeHint().height())});
    const auto places = FlowRows{kChipSpacing}.places(sizes, double(w));
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setGeometry(int(places[i].x), int(places[i].y), int(sizes[i].width), int(sizes[i].height));
    // y moves down past each block in turn; the label's height depends on the width, as its words
    // may wrap.
    int y = chipsHeight(w) + kBlockSpacing;
    const int labelHeight = label_->heightForWidth(w);
    label_->setGeometry(0, y, w, labelHeight);
    y += labelHeight + kLineSpacing;
    field_->setGeometry(0, y, w, kFieldHeight);
    y += kFieldHeight + kLineSpacing;
    counter_->setGeometry(0, y, w, int(std::ceil(TextStyle::caption.lineHeight)));
}

void presentFeedbackDialog(QWidget* window, FeedbackSend send, std::shared_ptr<FeedbackDraft> draft) {
    QWidget* host = window ? window : Dialogs::hostWindow();
    QWidget* content = Dialogs::contentView(host);
    // Leaves before anything is built, so `send` is dropped without a call.
    if (!host || !content) return;
    if (!draft) draft = std::make_shared<FeedbackDraft>();
    // The kit closes the dialog before a closing button's action runs.
    std::vector<DialogButton> buttons{
        DialogButton::make("Send", DialogButton::Style::primary, [draft, send = std::move(send)] {
            if (send) send(draft->topics(), draft->text());
        })};
    Dialogs::show(
        content, kTitle.toStdString(), std::move(buttons), 0, true, [] {},
        [&](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(kTitle, std::nullopt, WindowFit::Rule{360}, true, session, new FeedbackBody(draft));
        });
}

} // namespace roza
