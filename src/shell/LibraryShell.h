#pragma once

// The root of the main window: the sidebar column, the toolbar column (the toolbar band over the
// page) and the right side in one row, with the window-wide layers over it (the bar that comes down
// in full screen with the window's menus and buttons, the toasts). It keeps no state of its own: every decision reads
// the window's AppModel. The areas of the window fill its regions; the grid's host goes into the page.

#include "kit/design/Spring.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "prefs/ToastTone.h"
#include "shell/ShellLayout.h"

#include <QTimer>
#include <QWidget>

namespace roza {

class CommandPaletteLayer;
class PickCardLayer;
class QuickLookLayer;
class TagPickerLayer;
class TagsFlyoutLayer;
class FullScreenTopBar;
class FullScreenTopEdge;
class FullScreenWindowButtons;
class InspectorSlot;
class ResizeHandle;
class RightPanels;
class SidebarEdgeLine;
class SidebarFoldEdge;
class SidebarView;
class Toasts;
class ToastView;
class ToolbarColumn;

class LibraryShell : public QWidget {
    Q_OBJECT
public:
    LibraryShell(AppModel& model, Toasts& toasts, QWidget* parent = nullptr);
    ~LibraryShell() override;

    AppModel& model() const { return model_; }

    // The regions the window's areas fill; each lays its children out to its whole size.
    QWidget* sidebarRegion() const { return sidebar_; }
    SidebarView& sidebarView() const { return *sidebarView_; }
    QWidget* toolbarRegion() const;
    QWidget* pageRegion() const;
    QWidget* rightRegion() const { return right_; }
    InspectorSlot& inspector() const { return *inspector_; }
    RightPanels& rightPanels() const { return *rightPanels_; }

    // Puts the grid's view host in the page, filling it; the shell owns it from then on. A host put
    // there before is deleted.
    void setGridHost(QWidget* host);
    QWidget* gridHost() const { return gridHost_; }

    // The frames of the regions as last laid out.
    const ShellLayout& frames() const { return frames_; }
    // The right side's width as it will settle: the Ask AI rail's while it shows, else the
    // inspector's shown width while open, else 0.
    double rightTarget() const;
    // The item panel's own share of the right side as it will settle: its shown width while it is
    // open and the Ask AI rail does not hold its place, else 0. The panel lies over the rail while
    // it goes from or comes to it.
    double slotTarget() const;
    ResizeHandle& sidebarHandle() const { return *handle_; }
    // The bar that comes down from the screen's top in full screen, and its window buttons.
    FullScreenTopBar& fullScreenBar() const { return *topBar_; }
    FullScreenWindowButtons& windowButtons() const;
    CommandPaletteLayer& paletteLayer() const { return *paletteLayer_; }

    // The tone a notice is shown in: the read-only notice always in the plain tone, any other text
    // in the tone its caller set.
    static ToastTone noticeTone(const std::string& text, ToastTone set);
    // Turns the model's waiting notice into a toast and clears it.
    void showLastError();

    // The shell's share of the command bus: adding files, reloading, the inspector and saving a link.
    void handleCommand(Command command);
    // The appear actions, run when the shell is first shown (and only then).
    void appear();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void modelChanged(AppModel::Field field);
    void moveRightSide(bool animated);
    // The Ask AI rail opened or closed (`animated`), or changed its width.
    void railChanged(bool animated);
    // Without motion the item panel comes and goes with a plain fade, at its full width.
    void fadePanel(bool open);
    // The sidebar column's settled width, and its move there when the sidebar folds or opens.
    double sidebarTarget() const;
    void foldSidebar();
    void place();

    AppModel& model_;
    Toasts& toasts_;
    QWidget* sidebarColumn_;
    QWidget* sidebar_;
    SidebarView* sidebarView_;
    SidebarEdgeLine* edgeLine_;
    SidebarFoldEdge* foldEdge_;
    ToolbarColumn* toolbarColumn_;
    ResizeHandle* handle_;
    FullScreenTopBar* topBar_;
    FullScreenTopEdge* topEdge_;
    QWidget* right_;
    QWidget* gridHost_ = nullptr;
    CommandPaletteLayer* paletteLayer_;
    TagsFlyoutLayer* tagsFlyoutLayer_;
    TagPickerLayer* tagPickerLayer_;
    PickCardLayer* pickCardLayer_;
    QuickLookLayer* quickLookLayer_;
    InspectorSlot* inspector_;
    RightPanels* rightPanels_;
    ToastView* toastView_;
    ShellLayout frames_;
    MotionValue rightWidth_{0};
    MotionValue slotWidth_{0};
    MotionValue panelFade_{1};
    bool fadingOut_ = false;
    MotionValue sidebarShown_{0};
    QTimer tick_;
    CommandObserver commands_;
};

} // namespace roza
