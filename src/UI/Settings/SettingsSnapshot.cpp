#include "UI/Settings/SettingsSnapshot.h"

#include "base/Clock.h"
#include "bridge/AIAccess.h"
#include "bridge/AIAppSetup.h"
#include "chat/ChatPresets.h"
#include "cloud/ArchiveTexts.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "kit/OverlaySnapshot.h"
#include "kit/ShortcutsState.h"
#include "kit/Toasts.h"
#include "library/LibraryMove.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/Command.h"
#include "UI/Settings/AIAccessCard.h"
#include "UI/Settings/FeedbackDialog.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/plain/SettingsEntry.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SyncSettingsState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace roza::SettingsSnapshot {

namespace {

// The sample update states of the account pane's pictures.
void pretendUpdate(Updater& updater, const std::string& name) {
    if (name == "available")
        updater.pretend(Updater::Available{});
    else if (name == "downloading")
        updater.pretend(Updater::Downloading{24, 9.6, 40.0});
    else if (name == "failed")
        updater.pretend(Updater::Failed{std::string(UpdateEngine::kNotDownloaded)});
    else if (name == "ready")
        updater.pretend(Updater::Ready{});
}

// The editable fields shown under `view`, depth first: the view itself before its children, in their
// order.
void editableFields(QWidget* view, std::vector<QLineEdit*>& fields) {
    if (auto* field = qobject_cast<QLineEdit*>(view);
        field && !field->isReadOnly() && field->isEnabled() && field->isVisible())
        fields.push_back(field);
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) editableFields(widget, fields);
}

// Types the text over the whole of the focused field, or of the first editable one when no question
// is up (a question keeps the focus where it put it), as typing would: the field hears the edit.
void typeText(SettingsWindow& window, const std::string& text) {
    if (!Dialogs::isShowing(&window)) {
        std::vector<QLineEdit*> fields;
        editableFields(&window, fields);
        if (!fields.empty()) fields.front()->setFocus(Qt::OtherFocusReason);
    }
    auto* field = qobject_cast<QLineEdit*>(window.focusWidget());
    if (!field) {
        RunEnd::say("[settings] no field to type in");
        return;
    }
    field->selectAll();
    field->insert(QString::fromStdString(text));
    RunEnd::say(std::string("[settings] typed; question open: ") + (Dialogs::isShowing(&window) ? "true" : "false"));
}

std::string sizeText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

void after(double seconds, std::function<void()> work) {
    QTimer::singleShot(int(seconds * 1000), qApp, std::move(work));
}

// The AI pane part-way through connecting a service: the key hint on ChatGPT, both folds open, and a
// missing key told on Gemini.
void stageConnecting(SettingsModel& model) {
    ChatSettingsState& chat = model.chat();
    if (chat.service("chatgpt"))
        chat.setNote("chatgpt", ChatSettingsState::Note{ChatSettingsState::keyHint("chatgpt"), false});
    chat.setMoreOpen(true);
    chat.setOthersOpen(true);
    chat.setNote("gemini",
                 ChatSettingsState::Note{"No key copied yet. Copy it on Google's page, then click Paste key.", true});
}

// The AI pane with ChatGPT and Claude connected and Claude answering, access on, and Claude's
// desktop app set up and just heard from. It saves a placeholder key and writes Claude's settings, so
// it runs only over a key store of the run's own (a throw-away home's), never the user's keyring.
void stageConnected(SettingsModel& model, const EnvironmentTable& environment) {
    if (!processEnvironmentValue("ROZA_SECRETS_FILE", environment)) {
        RunEnd::say(
            "[settings] \u00B7 settings-ai-connected stages only over ROZA_SECRETS_FILE (a throw-away key store)");
        return;
    }
    ChatSettingsState& chat = model.chat();
    using Saved = std::pair<const char*, bool>;
    for (const auto& [id, active] : {Saved{"chatgpt", false}, Saved{"claude", true}})
        chat.engine().saveService(id, ChatSettingsState::defaultBase(id), ChatSettingsState::defaultModel(id),
                                  std::string("zq-pictures-fake-code"), active);
    chat.refresh();
    chat.openModel("claude"); // opening the editor clears the row's note: the note comes after it
    chat.setNote("claude", ChatSettingsState::Note{"Connected. Ask AI answers with Claude now.", false});
    model.set(PrefKeys::aiAccess, JSONValue::boolean(true));
    // Claude's desktop app, as if installed in the run's home.
    std::error_code ignored;
    std::filesystem::create_directories(AIAppSetup::settingsPath(AIAppSetup::App::claude, Places::home()).parent_path(),
                                        ignored);
    AIAppSetup::writeServerEntry(true, AIAppSetup::executablePath(), Places::home(), AIAppSetup::claudeCLIPaths(),
                                 AIAppSetup::App::claude);
    AIAccess::shared().noteSeen("claude-ai", wallSeconds());
}

// Where the library pane's samples keep the library: a Dropbox folder, a cloud with a client on this
// desktop (the move waits for its files, the offline toast says where they still are).
const CloudPlace kSamplePlace{CloudPlace::Service::dropbox, std::nullopt, CloudPlace::Why::path};

// The library pane's samples: a move waiting for its files to come down from the sample place, and a
// restore that could not read everything.
void stageLibrary(SettingsModel& model, const std::optional<std::string>& job, bool cloud) {
    if (job == std::optional<std::string>("download")) {
        LibraryJob sample;
        sample.kind = LibraryJobKind::move;
        sample.downloaded = 1204;
        sample.toDownload = 10404;
        sample.place = kSamplePlace;
        model.library().pretendJob(sample);
    }
    if (cloud)
        model.library().pretendRestoreOutcome(
            LibraryArchive::restoreSummaryText(0, 9474, 16, {"Frame 2147224476", "Navbar Roman Image"}), true);
}

// The menu of the current library's row, or of the first other one.
std::vector<MenuEntry> libraryMenu(SettingsModel& model, bool current) {
    const std::vector<LibraryChoice> choices = model.library().choices();
    for (const LibraryChoice& choice : choices)
        if (choice.isCurrent == current) return model.library().menuEntries(choice, choices.size() == 1);
    return {};
}

// The open menu's card as a picture beside the window's: the name's ".png" becomes "-flyout.png".
void drawMenu(QWidget* window, const QString& path, const Drawing& draw) {
    MenuController& menus = MenuController::shared();
    MenuPanel* panel = menus.levels().empty() ? nullptr : menus.levels().front()->panel.data();
    const QImage picture = panel && !panel->size().isEmpty() ? draw.view(*panel) : QImage();
    if (picture.isNull())
        RunEnd::say("[settings] \u2717 no menu opened");
    else
        writePicture(picture,
                     OverlaySnapshot::flyoutPicturePath(path)); // a failed write leaves the window's to be written
    menus.closeAll(false);
    draw.window(window, path);
}

void stage(const std::string& name, const QString& path, const EnvironmentTable& environment, const Drawing& draw) {
    Command::perform(Command::settings);
    SettingsWindow* window = SettingsWindow::shared();
    if (!window) {
        RunEnd::endWith("[settings] \u2717 the settings command opened nothing");
        return;
    }
    // The frame's size: the window draws its own title bar, so the frame is the window.
    const QRect frame = window->frameGeometry();
    RunEnd::say("[settings] opened by Command.settings, " + sizeText(frame.width()) + "x" + sizeText(frame.height()) +
                ", min (" + sizeText(window->minimumWidth()) + ", " + sizeText(window->minimumHeight()) + ")");
    SettingsModel& model = window->settings();
    if (name == "settings-capture-states") model.replaceShortcuts(ShortcutsState::still());
    model.setTab(SettingsTabs::fromSnapshotName(name).value_or(SettingsTab::general));
    if (name == "settings-ai-connect") stageConnecting(model);
    if (name == "settings-ai-connected") stageConnected(model, environment);

    const auto value = [&](const char* variable) { return processEnvironmentValue(variable, environment); };
    // The window places its buttons again on its resize.
    if (const auto size = sizeIn(value("ROZA_SNAPSHOT_SIZE")))
        MainWindowSlot::sizeContent(*window, QSizeF(size->first, size->second));
    QPointer<SettingsWindow> held(window);
    if (const auto anchor = value("ROZA_SETTINGS_ANCHOR"))
        after(0.3, [held, anchor = *anchor] {
            if (held) held->settings().reveal(anchor, false);
        });
    if (const auto sample = value("ROZA_SETTINGS_SYNC")) {
        if (SyncSettingsState::syncPreviewOn())
            SyncSettingsState::shared().showSample(*sample);
        else
            RunEnd::say("[settings] \u00B7 ROZA_SETTINGS_SYNC shows only while sync is offered (ROZA_SYNC=1)");
    }
    stageLibrary(model, value("ROZA_SETTINGS_JOB"), value("ROZA_SETTINGS_CLOUD").has_value());
    if (const auto cloud = value("ROZA_SETTINGS_CLOUD")) CloudBackupState::shared().stageUploadForSnapshot(*cloud);
    if (const auto update = value("ROZA_SETTINGS_UPDATE"); update && model.app())
        pretendUpdate(model.app()->updater(), *update);
    if (const auto typed = value("ROZA_SETTINGS_TYPE"))
        after(0.8, [held, text = *typed] {
            if (held) typeText(*held, text);
        });
    // The feedback dialog as Send feedback opens it, two topics picked and a few words written: the
    // name is the Send feedback screen's own, as every screen has a snapshot row.
    if (name == "settings-account-feedback")
        after(0.3, [held] {
            if (!held) return;
            held->settings().account().openFeedback();
            FeedbackBody* body = held->findChild<FeedbackBody*>();
            if (!body) return RunEnd::say("[settings] \u2717 Send feedback opened no dialog");
            body->draft()->toggle("Speed");
            body->draft()->toggle("Library");
            body->field()->setText("Boards with many pictures open slowly.");
            RunEnd::say("[settings] feedback " + body->counterText().toStdString() + ", topics " +
                        body->draft()->topics().value_or(""));
        });
    const auto menu = value("ROZA_SETTINGS_MENU");
    if (value("ROZA_SETTINGS_TOAST") == std::optional<std::string>("offline"))
        after(0.4, [held] {
            if (held)
                held->settings().toasts().show(LibraryMove::stillInCloudText(kSamplePlace), ToastTone::error,
                                               std::string("Try again"), 60.0, [] {});
        });
    const double delay = delayIn(value("ROZA_SNAPSHOT_DELAY"), 1.5);
    after(delay, [held, path, draw, menu] {
        if (!held) return;
        SettingsModel& settings = held->settings();
        RunEnd::say("[settings] tab " + std::string(SettingsTabs::rawValue(settings.tab())) + ", " +
                    std::to_string(SettingsEntry::search(settings.query()).size()) + " results");
        if (!menu) {
            draw.window(held, path);
            return;
        }
        MenuController& menus = MenuController::shared();
        menus.closeAll(false);
        const QRect frame = held->frameGeometry();
        SyncSettingsState& sync = SyncSettingsState::shared();
        const auto& facts = sync.facts();
        std::vector<MenuEntry> entries;
        if (*menu == "ai-access")
            entries = aiAccessMenu(settings);
        else if (*menu == "sync-cloud")
            entries = sync.placesMenu();
        else if (*menu == "sync-join")
            entries = sync.joinMenu();
        else if (*menu == "sync-mac" && facts && !facts->others.empty())
            entries = sync.macMenu(facts->others.front(), held);
        else
            entries = libraryMenu(settings, *menu == "current");
        if (!entries.empty()) menus.openAt(std::move(entries), held, QPointF(frame.center()));
        after(0.5, [held, path, draw] {
            if (held) drawMenu(held, path, draw);
        });
    });
}

} // namespace

void start(const std::string& window, const QString& path, const EnvironmentTable& environment, Drawing draw) {
    after(0.5, [window, path, environment, draw = std::move(draw)] { stage(window, path, environment, draw); });
}

} // namespace roza::SettingsSnapshot
