#pragma once

// What a dock hears of launcher entries: a session bus of the listener's own, and a dbus-monitor on
// it watching the com.canonical.Unity.LauncherEntry signals, whose printout is read back into the
// updates it saw.

#include "platform/ChildTool.h"
#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class LauncherEntryListener {
public:
    struct Update {
        QString appUri;
        std::optional<std::int64_t> count;
        std::optional<bool> countVisible;
    };

    LauncherEntryListener() {
        if (bus_.address().isEmpty()) return;
        try {
            monitor_ = std::make_unique<RunningChild>(
                "dbus-monitor",
                std::vector<std::string>{"--address", bus_.address().toStdString(),
                                         "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"},
                ChildStreams{.output = true});
        } catch (const ToolStartError&) {
        }
    }
    LauncherEntryListener(const LauncherEntryListener&) = delete;
    LauncherEntryListener& operator=(const LauncherEntryListener&) = delete;

    const QString& busAddress() const { return bus_.address(); }
    // What this machine lacks to listen (the bus's or the monitor's program), empty when nothing.
    std::string missing() const {
        if (bus_.address().isEmpty()) return "no dbus-daemon";
        return monitor_ ? "" : "no dbus-monitor";
    }
    // Waits until the monitor is in place (the bus has taken its name away, as it does from every
    // monitor), so that a signal sent after it is seen.
    bool listening() {
        return spinUntil([&] { return read().contains("member=NameLost"); });
    }

    // Every Update seen whole so far (its properties' closing bracket printed), in the order sent.
    std::vector<Update> updates() {
        std::vector<Update> seen;
        Update partial;
        bool inUpdate = false;
        const QStringList lines = read().split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.startsWith("signal ")) {
                inUpdate = line.contains("member=Update");
                if (inUpdate) partial = Update();
                continue;
            }
            if (!inUpdate) continue;
            const QString text = line.trimmed();
            const QString next = i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
            if (partial.appUri.isEmpty() && text.startsWith("string \"application://"))
                partial.appUri = text.mid(8, text.size() - 9);
            else if (text == "string \"count\"" && next.contains("int64 "))
                partial.count = next.section(' ', -1).toLongLong();
            else if (text == "string \"count-visible\"" && next.contains("boolean "))
                partial.countVisible = next.endsWith("true");
            else if (text == "]") {
                seen.push_back(partial);
                inUpdate = false;
            }
        }
        return seen;
    }

private:
    const QString& read() {
        if (monitor_) printed_ += monitor_->readOutput();
        out_ = QString::fromStdString(printed_);
        return out_;
    }

    PrivateSessionBus bus_;
    std::unique_ptr<RunningChild> monitor_; // stopped with the object, before the bus
    std::string printed_;
    QString out_;
};

} // namespace roza
