/*
 * Builds the chat rail, its hairline and its resize handle around the coordinator's present chat
 * model, and rebuilds all three when that model is replaced. follow() does the building and leaves
 * the parts hidden; place() shows and positions them once it is given a frame. Changes in the
 * model go out through changed(), and the receiver is expected to ask for railTarget() and call
 * place() again.
 */
#include "shell/RightPanels.h"

#include "shell/ResizeHandle.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Screens/Screens.h"
#include "UI/Sidebar/SidebarView.h"

#include <algorithm>

namespace roza {

RightPanels::RightPanels(AppModel& model, QWidget* region, QWidget* handleParent)
    : QObject(handleParent), model_(model), region_(region), handleParent_(handleParent) {
    connect(&Screens::shared(), &Screens::chatChanged, this, [this] { follow(); });
    follow();
}

RightPanels::~RightPanels() = default;

// A body of 1000 leaves 496; 1300 would leave 796 and is held to 760; 700 would leave 196 and
// still gives 260, so in a narrow body the page gets less than its 480.
double RightPanels::largestRailWidth(double bodyWidth) {
    return std::min(std::max(bodyWidth - 480 - 24, railLower), railUpper);
}

// The stored width is not altered: 600 shows as 496 beside a body of 1000 and comes back when the
// body widens.
double RightPanels::railShownWidth(double bodyWidth, double storedWidth) {
    return std::min(largestRailWidth(bodyWidth), storedWidth);
}

ChatScreenModel* RightPanels::chat() const { return Screens::shared().chat(); }

ChatRail* RightPanels::rail() const { return rail_; }

bool RightPanels::railOpen() const { return chat() && chat()->open(); }

double RightPanels::railTarget(double bodyWidth) const {
    return railOpen() ? railShownWidth(bodyWidth, chat()->width()) : 0;
}

void RightPanels::follow() {
    // The old model's connection goes first, so it cannot announce changes for a rail that has
    // been replaced.
    disconnect(watch_);
    // The hairline is the rail's child: it goes with the rail.
    edge_ = nullptr;
    delete rail_;
    delete handle_;
    handle_ = nullptr;
    ChatScreenModel* chat = this->chat();
    if (chat) {
        rail_ = new ChatRail(*chat, model_, region_);
        rail_->hide();
        edge_ = new SidebarEdgeLine(rail_);
        // The handle's functions hold the model weakly, since it may be destroyed before follow()
        // runs again; reads then give the default width and writes do nothing.
        QPointer<ChatScreenModel> held(chat);
        handle_ = new ResizeHandle(
            {[held] { return held ? held->width() : railDefault; },
             [held](double width) {
                 if (held) held->setWidth(width);
             }},
            {railLower, railUpper}, railDefault, QStringLiteral("Resize Ask AI"), ResizeHandle::Grows::left,
            [held] {
                if (held) held->saveWidth();
            },
            handleParent_);
        handle_->setObjectName("railHandle");
        handle_->hide();
        watch_ = connect(chat, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
            // Opening and closing are animated, but a width change is not, so the rail keeps up
            // with the pointer during a drag.
            if (field == ChatScreenModel::Field::open) emit changed(true);
            if (field == ChatScreenModel::Field::width) emit changed(false);
        });
    }
    emit changed(false);
}

void RightPanels::place(double bodyWidth, const QRectF& frame) {
    bodyWidth_ = bodyWidth;
    const bool open = railOpen() && frame.width() > 0;
    if (rail_) {
        rail_->setVisible(open);
        if (open) {
            rail_->setGeometry(QRectF(0, 0, frame.width(), frame.height()).toAlignedRect());
            rail_->raise();
            edge_->setGeometry(0, 0, 1, int(std::lround(frame.height())));
            edge_->raise();
        }
    }
    if (handle_) {
        // The range is renewed while hidden too, so a drag is held to what the present body
        // allows.
        handle_->setRange({railLower, largestRailWidth(bodyWidth)});
        handle_->setVisible(open);
        if (open) {
            // The strip starts 4 points before the rail because a handle that grows to the left
            // draws its line at offset 4, which puts the line on the rail's edge.
            handle_->setGeometry(
                QRectF(frame.left() - 4, frame.top(), ResizeHandle::stripWidth, frame.height()).toAlignedRect());
            handle_->raise();
        }
    }
}

} // namespace roza
