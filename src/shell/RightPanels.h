#pragma once

// The right side of the main window: the Ask AI rail while its model is open, at the smaller of its
// stored width and the largest the body leaves (the body less a 480-point page and 24 points, held
// between 260 and 760), with the hairline along its leading edge and its resize handle over it; the
// inspector slot otherwise. The shell owns it and places it; it follows the screens coordinator's
// chat model, and shows the inspector alone while there is none.

#include <QObject>
#include <QPointer>
#include <QRectF>

class QWidget;

namespace roza {

class AppModel;
class ChatRail;
class ChatScreenModel;
class ResizeHandle;
class SidebarEdgeLine;

class RightPanels : public QObject {
    Q_OBJECT
public:
    static constexpr double railLower = 260;
    static constexpr double railUpper = 760;
    static constexpr double railDefault = 340;

    // The rail goes in `region`; its handle, which reaches over the body, in `handleParent`, whose
    // child it is: it goes with it, and no later shell reaches it through the chat coordinator.
    RightPanels(AppModel& model, QWidget* region, QWidget* handleParent);
    ~RightPanels() override;

    // The largest width the rail takes beside a body this wide.
    static double largestRailWidth(double bodyWidth);
    // The rail's shown width: its stored width, never more than the largest.
    static double railShownWidth(double bodyWidth, double storedWidth);

    ChatScreenModel* chat() const;
    ChatRail* rail() const;
    ResizeHandle* railHandle() const { return handle_; }
    // The rail shows (a model, and open).
    bool railOpen() const;
    // The right side's settled width while the rail shows.
    double railTarget(double bodyWidth) const;
    // Lays the rail out in the region's frame `frame` (shell coordinates); hides it while closed.
    void place(double bodyWidth, const QRectF& frame);

signals:
    // The rail opened or closed (`animated`), or changed its width: the shell moves its right side.
    void changed(bool animated);

private:
    void follow();

    AppModel& model_;
    QWidget* region_;
    QWidget* handleParent_;
    QPointer<ChatRail> rail_;
    ResizeHandle* handle_ = nullptr;
    SidebarEdgeLine* edge_ = nullptr;
    QMetaObject::Connection watch_;
    double bodyWidth_ = 0;
};

} // namespace roza
