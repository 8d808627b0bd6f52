#pragma once

// A child process watched from the event loop of the thread that made the watch (the main thread's):
// what it writes on the streams it was started with is handed on as it comes, and its end is told
// once, after the last of what it wrote had been handed on; then the watch goes (deleteLater).
// Nothing here waits on the child. The watch owns the child: a watch deleted before the end (with its
// parent) stops a child that still runs (RunningChild's stop).

#include "platform/ChildTool.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;
class QTimer;

namespace roza {

class ChildWatch : public QObject {
public:
    struct Heard {
        std::function<void(std::string_view)> output = {}; // what came on its output, piece by piece
        std::function<void(std::string_view)> errors = {}; // the same for its errors
        std::function<void(int waitStatus)> ended = {};    // once
    };

    ChildWatch(std::unique_ptr<RunningChild> child, Heard heard, QObject* parent = nullptr);
    ~ChildWatch() override;

    RunningChild& child() { return *child_; }

private:
    void readOutput();
    void readErrors();
    void checkEnd();

    std::unique_ptr<RunningChild> child_;
    Heard heard_;
    bool ended_ = false;
    QSocketNotifier* output_ = nullptr;
    QSocketNotifier* errors_ = nullptr;
    QSocketNotifier* end_ = nullptr;
    QTimer* poll_ = nullptr; // where the system gives no process descriptor
};

} // namespace roza
