#pragma once

// The round button at the right of the sidebar's foot that tells at a glance whether the open library
// is backed up: a cloud with a tick (backed up), with a dot (changes waiting), with a rising arrow
// (running) or in red (failed), and the plain cloud offering to turn backup on. A click opens a card
// above it: the backup's status block over its Backup switch and the backup settings, or, while sync
// is in play, the status rows of sync and of the backup, the action that fits (turn on, back up now,
// stop) and the settings. Absent while there is nothing to say. The status row and the bar are drawn
// here too, for the card and for the settings. Main thread only.

#include "kit/Fade.h"
#include "kit/menu/MenuEntry.h"
#include "model/plain/CloudBackupRules.h"
#include "model/plain/SyncStatusWords.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class CloudBackupState;
class CloudLoopView;
class ColourToken;
class FocusStop;
class SyncSettingsState;

class BackupButton : public QWidget {
public:
    using Need = CloudBackupRules::Need;

    static constexpr int kSide = 30;

    // The sidebar's button over the shared backup state; `preview` shows a need of its own, still.
    explicit BackupButton(QWidget* parent, std::optional<Need> preview = std::nullopt);
    // A still's button: the need, the pointer's look, the open look and the running arrow's point in
    // its loop (0…1) are all handed in, and neither the pointer nor a click changes them.
    static BackupButton* preview(Need need, bool hover, bool open, double phase, QWidget* parent = nullptr);
    // A still's running button whose cloud is its live loop view held at `phase`: the picture the
    // moving button shows at that point of its loop.
    static BackupButton* looping(double phase, QWidget* parent = nullptr);

    // The words of a card's status row when a still gives them instead of the live state.
    struct StatusWords {
        std::string title;
        std::string detail;
        std::optional<double> fraction;
    };
    // The status row of a card: the need's glyph, the title and the detail (at most `detailLines`
    // lines, cut with "…"; when none, 2 for a failure and 1 otherwise) and, when `bar` is set, the
    // progress bar of the fraction. `words` none reads the shared backup state.
    static MenuEntry statusRow(QString id, Need need, std::optional<StatusWords> words = std::nullopt,
                               std::optional<int> detailLines = std::nullopt, bool bar = true);
    // The width a status row gives its title and each line of its detail when its card is at its
    // widest: the card grows to hug a row's words on one line up to there.
    static double statusWordsWidth();

    // The sidebar card's top when the backup is alone in it: the large status block of the need, over
    // the words given or, with none, the shared state's.
    static MenuEntry hero(Need need, std::optional<StatusWords> words = std::nullopt);

    // The need the backup state alone gives: none hides the button.
    static std::optional<Need> backupNeed(CloudBackupState& state);
    // Whether sync has its say: it is offered and on (or moving) for the open library.
    static bool syncInPlay(const SyncSettingsState& sync);
    // The need the button shows: the backup's, or while sync is in play the more urgent of the
    // sync's and the backup's.
    static std::optional<Need> shownNeed(CloudBackupState& backup, const SyncSettingsState& sync);
    std::optional<Need> shown() const;

    // What the card's rows do.
    struct Actions {
        std::function<void()> turnOn;
        std::function<void()> backUpNow;
        std::function<void()> stop;
        std::function<void()> settings;
        std::function<void()> turnOff;
    };
    // The Backup card without a status row: the Backup row (its switch off) and Backup settings.
    static std::vector<MenuEntry> backupCardEntries(const Actions& actions);
    // The card while sync is not in play: off, the Backup card without a status row; otherwise the
    // status block of the need, then the Backup row with its switch on, which turns backup off, and
    // Backup settings.
    static std::vector<MenuEntry> backupMenu(Need need, const Actions& actions);
    // The button takes clicks on its circle only, not in the corners of its square.
    bool hits(QPointF point) const;
    // What a screen reader hears of a running backup: its percentage, or the upload that follows it.
    static std::string runningWords(CloudBackupState& state);
    // The backup's action row of the card while sync is in play: Stop backup while running, Turn on
    // backup while off, else Back up now. `stopping` greys the stop row as "Stopping…"; `uploadOnly`
    // greys Back up now while the cloud is still taking the last copy.
    static MenuItem backupRow(Need need, bool stopping, bool uploadOnly, const Actions& actions);
    // The actions of the sidebar's card, on the shared state.
    static Actions stateActions();
    // The card the button opens for the need it shows: the sync-and-backup card while sync is in play,
    // else the backup's own.
    static std::vector<MenuEntry> menuEntries(Need shown, const Actions& actions);
    // The card while sync is in play, from its words: sync's status row ("sync-status", its detail's
    // trailing "… ago" kept on one line, at most 2 lines, no bar), the backup's ("backup-status", the
    // live state's while `backupWords` is none), the sync words' action when they carry one, the
    // backup's action row and "Sync and backup settings".
    struct SyncAndBackup {
        SyncStatusWords sync;
        Need backupNeed = Need::off;
        std::optional<StatusWords> backupWords;
        std::optional<int> backupLines; // none: the status row's default
        MenuItem backupAction;
        std::function<void(SyncStatusWords::Action)> perform;
        std::function<void()> settings;
    };
    static std::vector<MenuEntry> syncAndBackupCard(const SyncAndBackup& card);
    // That card over the shared states.
    static std::vector<MenuEntry> syncAndBackupEntries(SyncSettingsState& sync, CloudBackupState& backup,
                                                       const Actions& actions);

    // The words read aloud: "Backup is off · Turn on", "Backed up just now to Dropbox", ...; while
    // sync is in play the sync words' title comes first ("In sync, Backup is off"). A still's
    // `preview` of a need says that need ("Backed up"), whatever the shared state holds.
    static std::string spokenWords(CloudBackupState& state, std::optional<Need> need,
                                   const SyncSettingsState* sync = nullptr, bool preview = false);

    // Draws the 16-point glyph of a need in `ink`; the running cloud at `phase`.
    static void paintGlyph(QPainter& painter, const QRectF& box, Need need, const QColor& ink, double phase);
    // The glyph of a status row: the button's, but the plain cloud for off and failed.
    static void paintStatusGlyph(QPainter& painter, const QRectF& box, Need need, const QColor& ink, double phase);
    // The thin capsule bar of a fraction (clamped to 0…1): a grey-5 track and, for backups, a blue-9 fill.
    static void paintBar(QPainter& painter, const QRectF& box, double fraction);
    static void paintBar(QPainter& painter, const QRectF& box, double fraction, const ColourToken& fill);
    // A bar's fill easing to each new fraction over 0.14 s on the glide curve (at once in still
    // pictures only), from where it had got to; while it moves it asks the widget it is painted on for
    // the next frame.
    class BarEase {
    public:
        double at(double fraction, QPainter& painter) const;

    private:
        mutable MotionValue shown_;
        mutable bool started_ = false;
    };

    // Opens the card above the button (below when there is no room above).
    void openMenu();
    // How far the button has come in (0 gone, 1 there), how lit its look is, and how far a new need's
    // glyph has come over the old one's, each 0 to 1.
    double presenceFraction() const { return presence_.value(); }
    double litFraction() const { return litNow(); }
    double needFraction() const { return before_ ? needLook_.value() : 1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    // The running cloud's live view while the button runs on screen (or is held looping); none else.
    void placeLoop();
    // The glyph's ink for a need, at rest or lit (under the pointer, pressed or open).
    static ColourToken inkFor(Need need, double lit);
    const ColourToken& ink() const;
    // How lit the look is now: the pointer, the open card (eased), or a press (at once).
    double litNow() const;

    std::optional<Need> preview_;
    std::optional<double> stillPhase_; // a still's button: its looks are fixed
    std::optional<Need> shown_;
    std::optional<Need> openedAt_;
    bool open_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    std::optional<double> loopHeldAt_; // a looping still's phase
    // The looks that ease over 0.08 s: under the pointer, the card open, the button there at all, and
    // the glyph of a new need coming in over the one it replaces.
    WidgetFade hoverLook_;
    WidgetFade openLook_;
    WidgetFade presence_;
    WidgetFade needLook_;
    std::optional<Need> drawn_;  // the need drawn: the shown one, or the last one while the button fades out
    std::optional<Need> before_; // the need whose glyph gives way to the new one
    CloudLoopView* loop_ = nullptr;
    FocusStop* stop_ = nullptr;
};

} // namespace roza
