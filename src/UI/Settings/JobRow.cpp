/*
 * Stacks two rows, an idle one around the caller's control and a running one with bar, button and
 * status line, and shows one of them at a time. The library's changed signal drives follow(),
 * which picks the row from shownJob() and starts or stops the timer; the timer calls tick(), which
 * rewrites only the status line. No job is kept here: each pass asks the library again. A click on
 * the button just asks the library to stop, and the button's text and enabled state are set in
 * follow().
 */
#include "UI/Settings/JobRow.h"

#include "base/Clock.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "UI/Settings/ElidedText.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/ProgressBarView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace roza {

JobRow::JobRow(SettingsModel* settings, LibrarySettingsState& library, LibraryJobKind kind, Options options,
               QWidget* control, QWidget* parent)
    : QWidget(parent), settings_(settings), library_(library), kind_(kind), options_(std::move(options)),
      control_(control) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    buildIdle();

    auto* progress = new QWidget;
    auto* lines = new QVBoxLayout(progress);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    bar_ = new ProgressBarView(Colours::gray12, progress);
    line->addWidget(bar_, 1, Qt::AlignVCenter);
    stop_ = new SettingsButton("Cancel", SettingsButton::Kind::secondary, false, progress);
    connect(stop_, &QAbstractButton::clicked, this, [this] { library_.stopJob(); });
    line->addWidget(stop_, 0, Qt::AlignVCenter);
    lines->addLayout(line);
    TextStyle caption = TextStyle::caption;
    status_ = new ElidedText(QString(), caption, Colours::gray10, Qt::ElideMiddle, progress);
    status_->setEqualDigitLines(1);
    lines->addWidget(status_);
    progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SettingsRow::Options running;
    running.subColour = &Colours::gray10;
    running.anchor = options_.anchor;
    running.first = options_.first;
    running.stacked = true;
    running.stackGap = 8;
    running_ = new SettingsRow(settings, options_.title, running, progress);
    stack->addWidget(running_);

    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &JobRow::tick);
    connect(&library_, &LibrarySettingsState::changed, this, &JobRow::follow);
    // Comes last because it reaches both rows, the bar, the button and the status line, and a job
    // may already be running when the row is made.
    follow();
}

// Inserts at the top of the stack, so a row built again later lands above the running row just as
// the first one did.
void JobRow::buildIdle() {
    SettingsRow::Options idle;
    idle.sub = options_.sub;
    // A null colour is drawn as gray10, but options_ keeps the null, so setSub() compares what
    // callers passed.
    idle.subColour = options_.subColour ? options_.subColour : &Colours::gray10;
    idle.anchor = options_.anchor;
    idle.first = options_.first;
    idle_ = new SettingsRow(settings_, options_.title, idle, control_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, idle_);
}

void JobRow::setSub(const QString& sub, const ColourToken* colour) {
    if (sub == options_.sub && colour == options_.subColour) return;
    const bool recolour = colour != options_.subColour;
    options_.sub = sub;
    options_.subColour = colour;
    if (!recolour) return idle_->setSub(sub);
    // The sub line's colour is the row's own: the idle row is made again around the same control.
    const bool hidden = idle_->isHidden();
    // Taken out of the old row first, so that discarding that row leaves the control for
    // buildIdle() to use again.
    if (control_) control_->setParent(this);
    discardWidget(layout(), idle_);
    buildIdle();
    // A colour change during a job must not bring the idle row up beside the running one.
    idle_->setHidden(hidden);
}

void JobRow::setTitle(const QString& title) {
    options_.title = title;
    idle_->setTitle(title);
    running_->setTitle(title);
}

std::optional<LibraryJob> JobRow::shownJob() const {
    const auto& job = library_.job();
    if (!job) return std::nullopt;
    if (job->kind == kind_ || (job->kind == LibraryJobKind::merge && kind_ == LibraryJobKind::move)) return job;
    return std::nullopt;
}

void JobRow::follow() {
    const std::optional<LibraryJob> job = shownJob();
    idle_->setVisible(!job);
    running_->setVisible(job.has_value());
    if (control_) control_->setEnabled(!library_.isBusy());
    if (!job) {
        clock_.stop();
        return;
    }
    bar_->setFraction(job->fraction());
    stop_->setText(job->stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Cancel"));
    stop_->setEnabled(!job->stopping);
    stop_->updateGeometry();
    // Writes the status line at once instead of leaving it stale until the timer's next second.
    tick();
    // Starting an active QTimer begins its interval anew, so frequent changes would keep putting
    // off the next tick.
    if (!clock_.isActive()) clock_.start();
}

void JobRow::tick() {
    const std::optional<LibraryJob> job = shownJob();
    if (!job) return;
    const double now = library_.clock ? library_.clock() : wallSeconds();
    status_->setText(QString::fromStdString(job->progressText(now)));
}

// Asks isHidden() and not isVisible(), so the answer is what follow() set even while the window
// itself is not on screen.
bool JobRow::running() const { return running_ && !running_->isHidden(); }
QString JobRow::statusLine() const { return status_->text(); }
QString JobRow::stopTitle() const { return stop_->text(); }
QAbstractButton* JobRow::stopButton() const { return stop_; }

} // namespace roza
