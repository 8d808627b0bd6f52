#pragma once

// The one screens coordinator: it decides what shows over the main window besides the library and
// when. The shell installs it when the window first shows; from then on it runs the launch sequence
// (the welcome while never completed, then the library folder checks, then the guides), shows the
// welcome as a layer of the window's content below its dialogs, and asks the two library folder
// questions. Main thread only.

#include "kit/KeyMonitors.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "UI/Screens/plain/FeedbackState.h"
#include "UI/Screens/plain/Guides.h"
#include "UI/Screens/plain/ScreensLaunch.h"
#include "UI/Screens/plain/Trainer.h"
#include "UI/Screens/plain/WelcomeState.h"
#include "updates/Telemetry.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class Chat;
class ChatScreenModel;
class FeatureTourCard;
class ScreenSheet;
class ShortcutTrainerCard;
class ShortcutsState;
class WelcomeView;
class WhatsNewCard;

class Screens : public QObject {
    Q_OBJECT
public:
    static Screens& shared();

    // Keeps the model and the content view the welcome covers; once per process, observes the commands
    // and starts the launch sequence (not in a quiet run). A window made after the one it served has
    // gone is kept instead.
    void install(AppModel& model, QWidget* content);
    bool installed() const { return installed_; }

    // The running welcome; none while none shows.
    WelcomeState* welcome() const { return welcome_.get(); }
    // Whether the welcome, quick look or an open item (the full view) covers the main window, which
    // then keeps the window's own keyboard focus from the keys.
    static bool coversWindow();
    // The shortcut settings the running welcome edits (its recorders' state); none while none shows.
    ShortcutsState* welcomeShortcuts() const { return welcomeShortcuts_.get(); }
    WelcomeView* welcomeView() const;
    AppModel* model() const;

    // Makes the welcome and shows it; `still` for snapshot runs and checks (no motion, no events).
    void showWelcome(bool still);
    // The welcome's done: it goes, and the launch goes on 0.6 s later.
    void finishWelcome();
    // Snapshot renders: the welcome's shortcuts step over the fixed sample of shortcut states.
    void useStillShortcuts();
    // What the welcome needs of the capture shortcut settings, over `keys` (which outlives it).
    static WelcomeState::Shortcuts welcomeHooks(ShortcutsState& keys);
    // "Choose a folder for your library", when the first library got stuck.
    void askForLibraryFolder();
    // "Couldn't find “<name>”", when the current library's folder is gone.
    void showMissingLibrary(const std::string& name);

    // The guides, once the launch gets to them: What's New when due (its close offers the tour), else
    // the tour, else a tip.
    void offerGuides();
    // Schedules the tour 0.14 s on when onboarding is complete and the tour was never seen.
    bool offerTour();
    // The tour is due exactly when "onboardingComplete" is the boolean true and "tourSeen" is not.
    static bool tourDue(const JSONValue& onboardingComplete, const JSONValue& tourSeen);
    // Schedules the next unseen tip 1.2 s on.
    void offerTip();
    // What's New from a page; with `record`, closing it stores the version as seen and offers the tour.
    void showWhatsNew(bool record, int startPage);
    // The feature tour from a page; with `record`, closing it stores that the tour was seen.
    void showTour(bool record, int startPage);
    // A tip; with `record`, answering it stores it among the seen tips.
    void showTip(const Tip& tip, bool record);
    // The state of the tour whose sheet is up; none after it closed.
    TourState* tour() const { return tour_.get(); }
    FeatureTourCard* tourCard() const;
    ShortcutTrainerCard* trainerCard() const;
    WhatsNewCard* whatsNewCard() const;

    // The shortcut trainer from a lesson, or the full list of shortcuts; with `toggle`, closes the one
    // that is open instead.
    void showTrainer(bool toggle, int startIndex, bool showAll);
    // The trainer state last presented (still pictures reach the shown state through it).
    TrainerState* trainerForStill() const { return trainerForStill_.get(); }
    // The "?" key: whether it opens the trainer here (Shift+/ without Ctrl, Alt or Meta, not repeated,
    // with nothing over the window and no text being edited in it).
    bool questionKey(const QKeyEvent& event);

    // The feedback sheet over the main window, on a kind or on the kinds; nothing without a model.
    void showFeedback(std::optional<FeedbackKind> kind);
    // The state of the feedback sheet last shown (still pictures reach the shown state through it).
    FeedbackState* feedbackForStill() const { return feedbackForStill_.get(); }
    // A modal panel for picture files ("Add"), several at a time; what it chose that reads as
    // pictures, in its order; nothing when it was cancelled.
    static FeedbackState::Pictures choosePictures();

    // What a close of the rail does: the inspector closes too, unless an item is open in the viewer.
    void railClosed();

    // ROZA_SNAPSHOT or ROZA_SPEED_REPORT in the environment (any value), looked at afresh.
    static bool isQuietRun();
    static std::string appVersion();

    // How the welcome's events are posted, through the telemetry's own consent rule; the launch
    // installs the default poster here, and without one no event leaves.
    static Telemetry::Poster& telemetry();

    // The texts of the two library folder questions.
    static const char* chooseFolderTitle() { return "Choose a folder for your library"; }
    static std::string chooseFolderMessage() {
        return "Roza couldn't make one by itself. Everything you save lives in this folder on this computer.";
    }
    static std::string missingTitle(const std::string& name) { return "Couldn't find \u201c" + name + "\u201d"; }
    static const char* missingMessage() {
        return "It may have moved, been deleted, or be on a disk that isn't plugged in. It stays in your list.";
    }

    // The Ask AI rail's model, made at install over the preferences and the channel's chats file;
    // none before. `chatOpen` follows its `open`.
    ChatScreenModel* chat() const { return chat_.get(); }
    bool chatOpen() const { return chatOpen_; }
    // Puts a model in place of the one there (the snapshot screens' canned kits), with its watches.
    void setChat(std::shared_ptr<ChatScreenModel> chat);
    // Opens or closes the rail with the panel sounds; nothing without a model.
    void toggleChat();
    // A fresh engine over the window's preferences with the live transport; none without a model.
    std::unique_ptr<Chat> makeChat() const;

signals:
    void welcomeChanged();
    // A new chat model is in place.
    void chatChanged();
    void chatOpenChanged(bool open);

private:
    Screens();
    ~Screens() override;
    void sendIfAllowed(const std::string& event, const JSONObject& payload);
    void showFolderQuestion(const std::string& title, const char* message, const std::string& second,
                            std::function<void()> action);
    QWidget* mainWindow() const;
    Prefs* prefs() const;
    void watchWhatsNew(const std::shared_ptr<ScreenSheet>& sheet);
    void removeTrainerKeys();
    // Keeps `chatOpen` equal to the model's `open`, and closes the inspector when the rail closes
    // unless the full viewer shows an item.
    void watchChat();

    bool installed_ = false;
    QPointer<AppModel> model_;
    QPointer<QWidget> content_;
    std::unique_ptr<ScreensLaunch> launch_;
    std::unique_ptr<ShortcutsState> welcomeShortcuts_;
    std::unique_ptr<WelcomeState> welcome_;
    QPointer<QWidget> view_; // the WelcomeView
    CommandObserver commands_;
    std::shared_ptr<TourState> tour_;
    QPointer<FeatureTourCard> tourCard_;
    QPointer<WhatsNewCard> whatsNewCard_;
    QTimer whatsNewWatch_;
    std::optional<KeyMonitors::Token> keyMonitor_;
    std::shared_ptr<TrainerState> trainerForStill_;
    std::shared_ptr<FeedbackState> feedbackForStill_;
    QPointer<ShortcutTrainerCard> trainerCard_;
    std::optional<KeyMonitors::Token> trainerKeys_, trainerKeyUps_, trainerClaim_;
    std::shared_ptr<ChatScreenModel> chat_;
    bool chatOpen_ = false;
    QMetaObject::Connection chatWatch_;
};

} // namespace roza
