#include "UI/Settings/SettingsSnapshot.h"

#include "app/plain/Command.h"
#include "UI/Kit/ShortcutsState.h"
#include "UI/Kit/Toasts.h"
#include "UI/Settings/plain/SettingsEntry.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <vector>

namespace roza::SettingsSnapshot {

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::optional<double> decimalNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string sizeText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

void after(double seconds, std::function<void()> work) {
    QTimer::singleShot(int(seconds * 1000), qApp, std::move(work));
}

void stage(const std::string& name, const QString& path, const EnvironmentTable& environment,
           const std::function<void(QWidget*, const QString&)>& draw) {
    Command::perform(Command::settings);
    SettingsWindow* window = SettingsWindow::shared();
    if (!window) {
        say("[settings] \u2717 the settings command opened nothing");
        QCoreApplication::quit();
        return;
    }
    say("[settings] opened by Command.settings, " + sizeText(window->width()) + "x" + sizeText(window->height()) +
        ", min " + std::to_string(window->minimumWidth()) + "x" + std::to_string(window->minimumHeight()));
    SettingsModel& model = window->settings();
    if (name == "settings-capture-states") model.replaceShortcuts(ShortcutsState::still());
    model.setTab(SettingsTabs::fromSnapshotName(name).value_or(SettingsTab::general));
    if (name == "settings-ai-connect" || name == "settings-ai-connected")
        say("[settings] \u00B7 " + name + " needs the AI settings");

    const auto value = [&](const char* variable) { return processEnvironmentValue(variable, environment); };
    if (const auto size = value("ROZA_SNAPSHOT_SIZE")) {
        std::vector<double> numbers;
        std::size_t at = 0;
        while (at <= size->size()) {
            const auto x = size->find('x', at);
            const std::string piece = size->substr(at, x == std::string::npos ? std::string::npos : x - at);
            if (!piece.empty())
                if (const auto number = decimalNumber(piece)) numbers.push_back(*number);
            if (x == std::string::npos) break;
            at = x + 1;
        }
        if (numbers.size() == 2) window->resize(int(numbers[0]), int(numbers[1]));
    }
    QPointer<SettingsWindow> held(window);
    if (const auto anchor = value("ROZA_SETTINGS_ANCHOR"))
        after(0.3, [held, anchor = *anchor] {
            if (held) held->settings().reveal(anchor, false);
        });
    const struct {
        const char* variable;
        const char* area;
    } later[] = {{"ROZA_SETTINGS_UPDATE", "the updates"},       {"ROZA_SETTINGS_JOB", "the library settings"},
                 {"ROZA_SETTINGS_SYNC", "the sync settings"},   {"ROZA_SETTINGS_CLOUD", "the cloud backups"},
                 {"ROZA_SETTINGS_TYPE", "a pane with a field"}, {"ROZA_SETTINGS_MENU", "the library settings"}};
    for (const auto& step : later)
        if (value(step.variable)) say(std::string("[settings] \u00B7 ") + step.variable + " needs " + step.area);
    if (value("ROZA_SETTINGS_TOAST") == std::optional<std::string>("offline"))
        after(0.4, [held] {
            if (held)
                held->settings().toasts().show(
                    "Some pictures are still only in iCloud Drive. Check you're online. Nothing moved.",
                    ToastTone::error, std::string("Try again"), 60.0, [] {});
        });
    const double delay = decimalNumber(value("ROZA_SNAPSHOT_DELAY").value_or("")).value_or(1.5);
    after(delay, [held, path, draw] {
        if (!held) return;
        const SettingsModel& settings = held->settings();
        say("[settings] tab " + std::string(SettingsTabs::rawValue(settings.tab())) + ", " +
            std::to_string(SettingsEntry::search(settings.query()).size()) + " results");
        draw(held, path);
    });
}

} // namespace

void start(const std::string& window, const QString& path, const EnvironmentTable& environment,
           std::function<void(QWidget*, const QString&)> draw) {
    after(0.5, [window, path, environment, draw = std::move(draw)] { stage(window, path, environment, draw); });
}

} // namespace roza::SettingsSnapshot
