#pragma once

// The one model behind what the settings window shows of sync for the library open in the main
// window: the place picked for it (a folder this computer's sync apps carry, or one the user picked
// with the folder panel, kept per computer and offered again), the phase (off, on, uploading, downloading), the facts
// its bridge last reported, what turning sync on would upload, the synced libraries that could be joined and the other
// libraries this computer knows. It owns the followed library's running bridge: only that bridge's reports change the
// facts and the phase, and attaching one turns cloud backup off. It makes the card's words, texts and four menus, and
// can be filled with a named sample for the window's pictures. Looking around reads disks on the utility pool; a result
// that comes back after the followed folder changed is dropped. The bridge and the flows behind the card's buttons
// (turning on, joining, adding, pausing, leaving, forgetting) install themselves through `Flows`; until they do, the
// card's action buttons are disabled. Main thread.

#include "kit/menu/MenuEntry.h"
#include "library/KnownLibrary.h"
#include "model/plain/SyncStatusWords.h"
#include "prefs/ToastTone.h"
#include "sync/SyncFacts.h"
#include "UI/Settings/plain/SyncSettingsRules.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;
class SyncBridge;

class SyncSettingsState : public QObject {
    Q_OBJECT

public:
    using Path = std::filesystem::path;

    // What the card's buttons start, once the bridge is there to carry it out.
    struct Flows {
        // The bridge saved for a library folder, or none; called on the utility pool.
        std::function<std::shared_ptr<SyncBridge>(const Path& library)> open;
        std::function<void(const Path& library, const SyncCloud& cloud, const Path& place)> turnOn;
        std::function<void(bool paused)> setPaused;
        std::function<void(QWidget* window)> leave;
        std::function<void(const SyncJoinable& library)> join;
        std::function<void(const std::string& name, const Path& other)> add;
        std::function<void(const SyncFacts::OtherMac& mac, QWidget* window)> forget;
        std::function<void()> sendHeld;
        std::function<void()> folderGone;
    };

    // The program's one state; checks make states of their own.
    static SyncSettingsState& shared();
    SyncSettingsState();
    ~SyncSettingsState() override;

    // Follows the window model's library now and after every switch of library.
    void watch(AppModel& app);
    // Follows a library folder: the same folder again (however written) changes nothing; another
    // one stops the attached bridge, drops the place, the facts and the phase, looks around and
    // attaches the bridge saved for it (or the one just joined there), opened off the main thread.
    void follow(const std::optional<Path>& folder, AppModel* app);
    // Adopts an opened or started bridge of the followed folder and runs it; a bridge of another
    // folder, or a second one, is stopped instead. Cloud backup goes off while the library syncs.
    void attach(std::shared_ptr<SyncBridge> bridge);
    // Keeps the bridge a join made until the state follows its folder.
    void holdJoined(std::shared_ptr<SyncBridge> bridge) { joined_ = std::move(bridge); }
    const std::shared_ptr<SyncBridge>& bridge() const { return bridge_; }
    // Hands the attached bridge over and attaches none, for leaving.
    std::shared_ptr<SyncBridge> takeBridge() { return std::move(bridge_); }
    // Sync ended here: no facts, phase off, and a fresh look around.
    void leftSync();
    // Takes another computer off the facts' list at once, before its bridge answers: the one of its
    // id, or for a computer known by no id (a sample's), the one of its name.
    void dropOther(const SyncFacts::OtherMac& mac);
    // The window model followed, while it stands.
    AppModel* app() const;
    // Refreshes the upload size, the joinable libraries and the other libraries, off the main thread.
    void lookAround();
    // What a folder picked with the folder panel is for: the place to turn sync on in, or where to
    // look for a synced library to join.
    enum class Pick { place, join };
    // Opens the folder panel ("Choose a folder…" of the places and join menus). The folder chosen is
    // kept among this computer's places; as a place it is then the one picked, and to join from, the
    // join menu opens again on what it holds (a notice says when it holds no synced library).
    void chooseFolder(Pick pick);
    // Takes a folder the panel answered, as chooseFolder does with it.
    void takeFolder(const Path& folder, Pick pick);
    // One look at the disk for a library folder (off the main thread): what it would upload, the
    // synced libraries in the places that are not this one, and the other libraries this computer
    // knows that are still there.
    struct Look {
        SyncUploadSize size;
        std::vector<SyncJoinable> joinable;
        std::vector<KnownLibrary> known;
    };
    static Look lookAt(const Path& folder, const std::vector<SyncPlace>& places);
    // A report of a bridge: its facts and the phase they give, taken only from the attached bridge.
    void takeFacts(const SyncFacts& facts, const SyncBridge* from);
    // Stops a bridge off the main thread, where its last jobs then run out.
    static void stopBridge(std::shared_ptr<SyncBridge> bridge);
    // Fills the state with a named sample; while one is shown following and looking around do nothing.
    void showSample(const std::string& name);

    // The places offered: the sample's, else those of placesWithFolders.
    std::vector<SyncCloud> clouds() const;
    // The places with their folders: the folders this computer's sync apps carry, then the folders
    // picked on it that are still there.
    std::vector<SyncPlace> placesWithFolders() const;
    // The folders picked on this computer, in the order picked: kept in the preferences of the window
    // model followed (else of the preferences file).
    std::vector<Path> pickedFolders() const;
    // Shows a notice in the settings window's toasts; dropped while that window was never made.
    static void notify(const std::string& text, ToastTone tone);
    // Whether sync is offered at all: ROZA_SYNC=1, else the "syncPreview" preference.
    static bool syncPreviewOn();

    SyncStatusWords words() const;
    std::string offLine() const;
    std::string macLine(const SyncFacts::OtherMac& other) const;
    std::vector<MenuEntry> placesMenu();
    std::vector<MenuEntry> joinMenu();
    std::vector<MenuEntry> addMenu();
    std::vector<MenuEntry> macMenu(const SyncFacts::OtherMac& other, QWidget* window);
    // The card's buttons: they run only once the flows are installed (a sample draws them as if).
    bool canAct() const { return flows_.turnOn != nullptr || now_.has_value(); }
    void turnOn();
    void pause();
    void leave(QWidget* window);
    void perform(SyncStatusWords::Action action);
    void installFlows(Flows flows);

    const std::optional<SyncCloud>& cloud() const { return cloud_; }
    void setCloud(std::optional<SyncCloud> cloud);
    const SyncPhase& phase() const { return phase_; }
    void setPhase(SyncPhase phase);
    const std::optional<SyncFacts>& facts() const { return facts_; }
    const std::vector<SyncJoinable>& joinable() const { return joinable_; }
    const std::vector<std::string>& others() const { return others_; }
    const SyncUploadSize& size() const { return size_; }
    const std::string& thisMac() const { return thisMac_; }
    const std::optional<Path>& root() const { return root_; }
    const std::optional<double>& sampleNow() const { return now_; }
    // The moment words are made for: the sample's clock, else now.
    double moment() const;

    // A size the way file sizes are shown: "7.1 GB".
    static std::string sizeText(std::int64_t bytes);

signals:
    // A published field changed.
    void changed();
    // A folder picked to join from holds synced libraries, now in the join menu.
    void joinableFound();

private:
    std::vector<MenuEntry> entries(const std::vector<SyncMenuRow>& rows,
                                   std::function<void(const SyncMenuRow&)> choose);
    void lookAround(std::function<void()> then);
    // The "syncFolders" preference as it stands.
    JSONValue keptPicks() const;

    std::optional<SyncCloud> cloud_;
    SyncPhase phase_;
    std::optional<SyncFacts> facts_;
    std::vector<SyncJoinable> joinable_;
    std::vector<std::string> others_;
    SyncUploadSize size_;
    std::optional<double> now_;
    std::optional<std::vector<SyncCloud>> stillClouds_;
    std::string thisMac_;
    std::optional<Path> root_;
    QPointer<AppModel> app_;
    std::map<std::string, Path> otherPaths_;
    QMetaObject::Connection appEar_;
    Flows flows_;
    std::shared_ptr<SyncBridge> bridge_;
    std::shared_ptr<SyncBridge> joined_;
    // Folders picked in this run, kept here as well while the preferences write them.
    std::vector<Path> pickedNow_;
};

} // namespace roza
