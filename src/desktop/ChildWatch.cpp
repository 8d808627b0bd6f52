#include "desktop/ChildWatch.h"

#include <QSocketNotifier>
#include <QTimer>

namespace roza {

namespace {

// How often a child's end is looked for where the system gives no descriptor that tells it.
constexpr int kPollMs = 100;

} // namespace

ChildWatch::ChildWatch(std::unique_ptr<RunningChild> child, Heard heard, QObject* parent)
    : QObject(parent), child_(std::move(child)), heard_(std::move(heard)) {
    const auto notifier = [this](int descriptor, void (ChildWatch::*read)()) -> QSocketNotifier* {
        if (descriptor < 0) return nullptr;
        auto* one = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(one, &QSocketNotifier::activated, this, read);
        return one;
    };
    output_ = notifier(child_->outputDescriptor(), &ChildWatch::readOutput);
    errors_ = notifier(child_->errorsDescriptor(), &ChildWatch::readErrors);
    end_ = notifier(child_->endDescriptor(), &ChildWatch::checkEnd);
    if (!end_) {
        poll_ = new QTimer(this);
        connect(poll_, &QTimer::timeout, this, &ChildWatch::checkEnd);
        poll_->start(kPollMs);
    }
}

ChildWatch::~ChildWatch() = default;

namespace {

// Hands on what the descriptor has; its notifier goes once the pipe is closed (end of file).
void take(RunningChild& child, std::string (RunningChild::*read)(), int (RunningChild::*descriptor)() const,
          QSocketNotifier*& notifier, const std::function<void(std::string_view)>& heard) {
    if (!notifier) return;
    const std::string bytes = (child.*read)();
    if ((child.*descriptor)() < 0) {
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    if (!bytes.empty() && heard) heard(bytes);
}

} // namespace

void ChildWatch::readOutput() {
    take(*child_, &RunningChild::readOutput, &RunningChild::outputDescriptor, output_, heard_.output);
}

void ChildWatch::readErrors() {
    take(*child_, &RunningChild::readErrors, &RunningChild::errorsDescriptor, errors_, heard_.errors);
}

void ChildWatch::checkEnd() {
    if (ended_) return;
    const std::optional<int> status = child_->ended();
    if (!status) return;
    ended_ = true;
    if (end_) end_->setEnabled(false);
    if (poll_) poll_->stop();
    // What it wrote before it ended is in the pipes by now; a program it started may hold them open,
    // so they are read once more without waiting and left.
    readOutput();
    readErrors();
    for (QSocketNotifier* notifier : {output_, errors_})
        if (notifier) notifier->setEnabled(false);
    if (heard_.ended) heard_.ended(*status);
    deleteLater();
}

} // namespace roza
