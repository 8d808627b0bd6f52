#pragma once

// The sidebar's update card: one button-like card at the column's foot that shows only while the
// updater has something to offer (an update to install, a download under way, a download waiting
// for a restart, a failed download to retry). Pressing it starts the download or restarts into the
// new version. A failed download also raises one toast per distinct failure. Under
// ROZA_FAKE_UPDATE it pretends a state, and a press plays a pretend download. The sidebar's view
// paints it and hands it the pointer.

#include "kit/Fade.h"
#include "kit/KitTimers.h"
#include "UI/Sidebar/plain/UpdateCardRules.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace roza {

class Updater;

class UpdateCardView {
public:
    // `changed` is called whenever what the card shows may have changed. `fake` is the pretended
    // state, by default the one ROZA_FAKE_UPDATE names (read once per process).
    UpdateCardView(Updater& updater, std::function<void()> changed,
                   std::optional<UpdateCard::Shown> fake = fakeState());
    static const std::optional<UpdateCard::Shown>& fakeState();
    ~UpdateCardView();
    UpdateCardView(const UpdateCardView&) = delete;
    UpdateCardView& operator=(const UpdateCardView&) = delete;

    std::optional<UpdateCard::Shown> shown() const;
    // What is drawn: what it shows, or while it fades out, what it showed last.
    std::optional<UpdateCard::Shown> drawn() const;
    // How much of the card shows: it fades in as it comes and out as it goes, over 0.08 s.
    double presence() const { return presence_.value(); }
    bool busy() const;
    // The card's height for what it shows, and the room it takes below the boards (0 when hidden;
    // a card fading out keeps its room until it has gone).
    static double cardHeight(const UpdateCard::Shown& shown);
    double room() const;
    static constexpr double kInset = 12;

    void press();
    // The pointer over the card; its fill fades in and out.
    void setHovering(bool hovering);
    void setPressed(bool pressed) { pressed_ = pressed; }
    void paint(QPainter& painter, const QRectF& card) const;
    // Where the card's line of text stands in a card's frame, and the line as it shows in a width:
    // whole, or cut at the end with "…" where it does not fit.
    static QRectF textBox(const QRectF& card);
    static QString shownLine(const UpdateCard::Shown& shown, double width);
    // Whether the card's fade, the hover fill or the progress bar is still easing.
    bool isMoving(double now) const { return presence_.isMoving(now) || glow_.isMoving(now) || bar_.isMoving(now); }

    const std::optional<UpdateCard::Shown>& fake() const { return fake_; }
    bool asked() const { return asked_; }

private:
    void stateChanged();
    void fakeProgress();
    // Tells the sidebar what it shows may have changed; the bar eases to a new percent.
    void showChanged();

    Updater& updater_;
    std::function<void()> changed_;
    std::optional<UpdateCard::Shown> fake_;
    bool asked_ = false;
    std::optional<std::string> saidFailure_;
    bool pressed_ = false;
    std::optional<UpdateCard::Shown> last_;    // what it showed last
    std::optional<UpdateCard::Shown> leaving_; // faded out before its room goes
    Fade presence_;
    KitTimers::Handle gone_;
    Fade glow_;
    Fade bar_;
    KitTimers::Handle fakeStep_;
    int observer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace roza
