#include "shell/LibraryShell.h"

#include "base/Text.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/KeyFocus.h"
#include "kit/Kit.h"
#include "kit/OverlayStack.h"
#include "kit/pick/PickCard.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "kit/ToastView.h"
#include "kit/WindowDragArea.h"
#include "model/plain/LibraryEdits.h"
#include "shell/FullScreenTopBar.h"
#include "shell/FullScreenWindowButtons.h"
#include "shell/InspectorSlot.h"
#include "shell/ResizeHandle.h"
#include "shell/RightPanels.h"
#include "shell/ShellRegion.h"
#include "shell/ToolbarColumn.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Drag/DropImporter.h"
#include "UI/FullView/QuickLookLayer.h"
#include "UI/FullView/Viewer.h"
#include "UI/Inspector/BoardPicker.h"
#include "UI/Palette/CommandPaletteLayer.h"
#include "UI/Screens/Screens.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Sidebar/TagsFlyout.h"
#include "UI/Tags/SearchTagMenu.h"
#include "UI/Tags/TagPicker.h"
#include "UI/Tags/TagPickerCard.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace roza {

namespace {

QRect pixels(const QRectF& rect) { return rect.toAlignedRect(); }

} // namespace

LibraryShell::LibraryShell(AppModel& model, Toasts& toasts, QWidget* parent)
    : QWidget(parent), model_(model), toasts_(toasts) {
    setObjectName("libraryShell");
    sidebarColumn_ = new QWidget(this); // clips the sidebar, which keeps its width while folded away
    sidebarColumn_->setObjectName("sidebarColumn");
    // Folded away, the column is hidden from a reader at once, while it still slides shut.
    AccessibleRole::presentWhile(sidebarColumn_, QAccessible::Client, [this] { return !model_.sidebarCollapsed(); });
    sidebar_ = shellRegion(sidebarColumn_, "sidebar");
    sidebarView_ = new SidebarView(model_, sidebar_);
    sidebar_->layout()->addWidget(sidebarView_);
    toolbarColumn_ = new ToolbarColumn(this);
    right_ = shellRegion(this, "rightSide");
    // The item panel fills the right side; its resize handle reaches over the body, so the shell holds it.
    // The shell lays it out at its own share of the right side (place).
    inspector_ = new InspectorSlot(model_, this, right_);
    // The Ask AI rail takes the right side while it is open; its handle reaches over the body too.
    rightPanels_ = new RightPanels(model_, right_, this);
    connect(rightPanels_, &RightPanels::changed, this, [this](bool animated) { railChanged(animated); });
    handle_ = new ResizeHandle(
        {[this] { return model_.sidebarWidth(); }, [this](double w) { model_.setSidebarWidth(w); }}, {180, 320}, 200,
        "Resize sidebar", ResizeHandle::Grows::right, [this] { model_.saveSidebarWidth(); }, this);
    handle_->setObjectName("sidebarHandle");
    // The column's trailing edge line, and the fold edge one point outside it while open.
    edgeLine_ = new SidebarEdgeLine(this);
    foldEdge_ = new SidebarFoldEdge(this);
    // In full screen the bar comes down from the top edge; the page lies under it while it is down.
    topBar_ = new FullScreenTopBar(this);
    topBar_->buttons().setObjectName("windowButtons");
    topBar_->changed = [this](bool down) { model_.setMenuBarDrop(down ? FullScreenTopBar::barHeight : 0); };
    topEdge_ = new FullScreenTopEdge(*topBar_, this);
    // The cards that views anchor lie over the whole content: the tags flyout, the tag picker's card.
    tagsFlyoutLayer_ = new TagsFlyoutLayer(sidebarView_->state(), model_, this);
    tagPickerLayer_ = new TagPickerLayer(this, TagPicker::shared());
    // The pick cards: the board find's and, in the search slot, the #tag menu's.
    pickCardLayer_ = new PickCardLayer(this);
    SearchTagMenu& tagMenu = SearchTagMenu::shared();
    tagMenu.model = &model_;
    pickCardLayer_->setSearch({[&tagMenu] { return tagMenu.list(); }, [&tagMenu] { return tagMenu.isOpen(); },
                               [&tagMenu](std::size_t index) { tagMenu.light(index); },
                               [&tagMenu](std::size_t index) { tagMenu.pick(index); },
                               [&tagMenu](const QRectF& frame) { tagMenu.cardFrame = frame; }});
    connect(&tagMenu, &SearchTagMenu::changed, pickCardLayer_, [this] { pickCardLayer_->refresh(); });
    tagMenu.announcer = [card = QPointer<PickCard>(pickCardLayer_->searchCard())](const QString& words) {
        AccessibleRole::announce(card.data(), words);
    };
    pickCardLayer_->setBoardField(inspector_->sections().board->box());
    // Quick look lies over the whole window, over the cards above and under the palette.
    quickLookLayer_ = new QuickLookLayer(Viewer::shared(), this);
    OverlayStack::place(quickLookLayer_, this, OverlayStack::Level::quickLook);
    // The quick-open palette lies over the whole content, below the toasts; the palette is made here.
    paletteLayer_ = new CommandPaletteLayer(model_, CommandPalette::shared(), this);
    OverlayStack::place(paletteLayer_, this, OverlayStack::Level::palette);
    ToolbarView::paletteToggle = [] { CommandPalette::shared().toggle(); };
    ToolbarView::paletteShow = [] { CommandPalette::shared().show(); };
    toastView_ = new ToastView(toasts_, this);
    OverlayStack::place(toastView_, this, OverlayStack::Level::toasts); // under the welcome, when it shows

    rightWidth_.set(rightTarget());
    slotWidth_.set(slotTarget());
    sidebarShown_.set(sidebarTarget());
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        const double now = FrameClock::now();
        if (fadingOut_ && !panelFade_.isMoving(now)) {
            // Faded out: the panel gives its width up at once and settles.
            fadingOut_ = false;
            rightWidth_.set(rightTarget());
            slotWidth_.set(slotTarget());
            panelFade_.set(1);
            inspector_->fadedOut();
        }
        if (!rightWidth_.isMoving(now) && !slotWidth_.isMoving(now) && !sidebarShown_.isMoving(now) &&
            !panelFade_.isMoving(now))
            tick_.stop();
        place();
    });
    connect(&model_, &AppModel::changed, this, &LibraryShell::modelChanged);
    resize(1280, 800);
}

LibraryShell::~LibraryShell() = default;

void LibraryShell::setGridHost(QWidget* host) {
    if (host == gridHost_) return;
    delete gridHost_;
    gridHost_ = host;
    if (host) toolbarColumn_->page()->layout()->addWidget(host);
}

QWidget* LibraryShell::toolbarRegion() const { return toolbarColumn_->bar(); }

QWidget* LibraryShell::pageRegion() const { return toolbarColumn_->page(); }

FullScreenWindowButtons& LibraryShell::windowButtons() const { return topBar_->buttons(); }

double LibraryShell::rightTarget() const {
    const double body = width() - (model_.sidebarCollapsed() ? 0 : model_.sidebarWidth());
    if (rightPanels_->railOpen()) return rightPanels_->railTarget(body);
    return slotTarget();
}

double LibraryShell::slotTarget() const {
    if (rightPanels_->railOpen() || !model_.inspectorOpen()) return 0;
    const double body = width() - (model_.sidebarCollapsed() ? 0 : model_.sidebarWidth());
    return ShellLayout::inspectorShownWidth(body, model_.inspectorWidth());
}

void LibraryShell::modelChanged(AppModel::Field field) {
    using F = AppModel::Field;
    switch (field) {
    case F::inspectorOpen: {
        const bool fades = IllustrationView::reduceMotion() && !Kit::drawsStill() && !rightPanels_->railOpen();
        inspector_->setShown(model_.inspectorOpen(), fades);
        if (fades)
            fadePanel(model_.inspectorOpen());
        else
            moveRightSide(true);
        break;
    }
    case F::sidebarCollapsed:
        foldSidebar();
        moveRightSide(false);
        break;
    case F::sidebarWidth:
        sidebarShown_.set(sidebarTarget());
        moveRightSide(false);
        break;
    case F::inspectorWidth:
        moveRightSide(false);
        break;
    case F::fullScreen:
    case F::hiddenTop:
    case F::menuBarDrop:
        place();
        break;
    case F::lastError:
        showLastError();
        break;
    case F::query:
        // The search changed from elsewhere (cleared, a chip taken off): the #tag menu's card goes.
        if (SearchTagMenu::shared().isOpen() && !canonicallyEqual(model_.query(), SearchTagMenu::shared().text()))
            SearchTagMenu::shared().close();
        break;
    default:
        break;
    }
}

namespace {

// Opening springs in, closing eases out; other changes of a width follow at once.
void moveWidth(MotionValue& width, double target, bool atOnce, double now) {
    if (atOnce)
        width.set(target);
    else if (target > width.value(now))
        width.springTo(target, SpringCurve{0.14, 1.0}, now);
    else
        width.tweenTo(target, 0.1, TimingCurve{0.2, 0, 0, 1}, now);
}

} // namespace

void LibraryShell::moveRightSide(bool animated) {
    const double now = FrameClock::now();
    const bool atOnce = !animated || Kit::drawsStill() || IllustrationView::reduceMotion();
    moveWidth(rightWidth_, rightTarget(), atOnce, now);
    // A panel fading out keeps its width until the fade is done; the tick then gives it up.
    if (!fadingOut_) moveWidth(slotWidth_, slotTarget(), atOnce, now);
    if (rightWidth_.isMoving(now) || slotWidth_.isMoving(now)) tick_.start();
    place();
}

void LibraryShell::railChanged(bool animated) {
    const bool held = rightPanels_->railOpen();
    if (held != inspector_->held()) {
        // The rail takes the item panel's place, or gives it back: the panel goes or comes by its own
        // reveal (collapsing as it slides 6 points and fades, over the rail), or without motion by a
        // plain fade at its width. While the rail holds the place the panel settles as a closed one.
        const double now = FrameClock::now();
        const bool showing = slotWidth_.value(now) > 0;
        inspector_->setHeld(held);
        if (IllustrationView::reduceMotion() && !Kit::drawsStill()) {
            if (held && showing) {
                fadingOut_ = true;
                panelFade_.tweenTo(0, 0.1, TimingCurve{0.2, 0, 0, 1}, now);
                tick_.start();
            } else if (!held && model_.inspectorOpen()) {
                fadePanel(true);
            }
        }
    }
    moveRightSide(animated);
}

void LibraryShell::fadePanel(bool open) {
    const double now = FrameClock::now();
    if (open) {
        fadingOut_ = false;
        rightWidth_.set(rightTarget());
        slotWidth_.set(slotTarget());
        if (panelFade_.value(now) >= 1) panelFade_.set(0);
        panelFade_.springTo(1, SpringCurve{0.14, 1.0}, now);
    } else {
        // The width stays while the panel fades; the tick gives it up once the fade is done.
        fadingOut_ = true;
        panelFade_.tweenTo(0, 0.1, TimingCurve{0.2, 0, 0, 1}, now);
    }
    tick_.start();
    place();
}

double LibraryShell::sidebarTarget() const { return model_.sidebarCollapsed() ? 0 : model_.sidebarWidth(); }

// The column folds away and opens again on the spring of the user's own changes, at once under
// Reduce Motion (read each time) and in still frames.
void LibraryShell::foldSidebar() {
    const double now = FrameClock::now();
    if (Kit::drawsStill() || IllustrationView::reduceMotion() || !isVisible())
        sidebarShown_.set(sidebarTarget());
    else
        sidebarShown_.springTo(sidebarTarget(), SpringCurve{0.14, 1.0}, now);
    if (sidebarShown_.isMoving(now)) tick_.start();
}

void LibraryShell::resizeEvent(QResizeEvent*) {
    // The inspector's shown width depends on the body's; a window resize takes it at once.
    const double now = FrameClock::now();
    if (!rightWidth_.isMoving(now) && !fadingOut_) rightWidth_.set(rightTarget());
    if (!slotWidth_.isMoving(now) && !fadingOut_) slotWidth_.set(slotTarget());
    place();
}

void LibraryShell::place() {
    ShellLayout::Inputs in;
    in.width = width();
    in.height = height();
    in.sidebarCollapsed = model_.sidebarCollapsed();
    in.sidebarWidth = model_.sidebarWidth();
    in.sidebarShown = std::round(sidebarShown_.value(FrameClock::now()));
    in.rightWidth = std::round(rightWidth_.value(FrameClock::now()));
    in.fullScreen = model_.fullScreen();
    in.hiddenTop = model_.hiddenTop();
    in.menuBarDrop = model_.menuBarDrop();
    frames_ = ShellLayout::compute(in);

    sidebarColumn_->setGeometry(pixels(frames_.sidebarColumn));
    // Folded away, the column is hidden; on its way it shows, clipping the sidebar in place, and from
    // the moment it folds it takes no clicks.
    const bool columnShown = frames_.sidebarColumn.width() > 0;
    sidebarColumn_->setVisible(columnShown);
    sidebarColumn_->setAttribute(Qt::WA_TransparentForMouseEvents, in.sidebarCollapsed);
    sidebar_->setGeometry(QRect(int(std::lround(frames_.sidebar.x())), 0, int(std::lround(frames_.sidebar.width())),
                                int(std::lround(frames_.sidebar.height()))));
    const QRectF column = frames_.toolbar.united(frames_.page);
    toolbarColumn_->setGeometry(pixels(column));
    right_->setGeometry(pixels(frames_.rightSide));
    right_->setVisible(frames_.rightSide.width() > 0);
    const double shownWidth = ShellLayout::inspectorShownWidth(frames_.bodyWidth, model_.inspectorWidth());
    // The panel's own share, at the leading edge of the right side; the rail, while it shows, fills
    // the right side under it.
    const double slot = std::min(std::round(slotWidth_.value(FrameClock::now())), frames_.rightSide.width());
    rightPanels_->place(frames_.bodyWidth, frames_.rightSide);
    inspector_->setGeometry(0, 0, int(slot), int(std::lround(frames_.rightSide.height())));
    inspector_->setVisible(slot > 0);
    inspector_->setFade(panelFade_.value(FrameClock::now()));
    inspector_->place(frames_.bodyWidth, shownWidth, slot, frames_.rightSide.left(), frames_.rightSide.top(),
                      frames_.rightSide.height());
    inspector_->raise();
    const QRectF edge = frames_.sidebarColumn;
    edgeLine_->setGeometry(pixels(QRectF(edge.right() - 1, edge.top(), 1, edge.height())));
    foldEdge_->setGeometry(pixels(QRectF(edge.right(), edge.top(), 1, edge.height())));
    edgeLine_->setVisible(columnShown);
    // The fold edge, as the handle, goes the moment the sidebar folds.
    foldEdge_->setVisible(columnShown && !in.sidebarCollapsed);
    edgeLine_->raise();
    foldEdge_->raise();
    // The handle's outer 4 points lie above the toolbar column.
    handle_->setVisible(!in.sidebarCollapsed);
    handle_->setGeometry(pixels(frames_.handle));
    handle_->raise();
    // Out of full screen the bar goes; in it, the strip along the top brings it down.
    if (!in.fullScreen) topBar_->conceal();
    topEdge_->setVisible(in.fullScreen);
    if (in.fullScreen) {
        topEdge_->setGeometry(0, int(std::lround(in.hiddenTop)), width(), FullScreenTopEdge::depth);
        topEdge_->raise();
    }
    if (topBar_->revealed()) {
        topBar_->setGeometry(0, int(std::lround(in.hiddenTop)), width(), FullScreenTopBar::barHeight);
        topBar_->raise();
    }
    paletteLayer_->setGeometry(rect());
    quickLookLayer_->setGeometry(rect());
    OverlayStack::restack(this); // the welcome and the toasts stay over the regions
}

ToastTone LibraryShell::noticeTone(const std::string& text, ToastTone set) {
    return text == kReadOnlyNotice ? ToastTone::defaultTone : set;
}

void LibraryShell::showLastError() {
    const std::optional<std::string> text = model_.lastError();
    if (!text) return;
    toasts_.show(*text, noticeTone(*text, model_.lastErrorTone()));
    model_.setLastErrorTone(ToastTone::error);
    model_.setLastError(std::nullopt); // comes back here and does nothing
}

void LibraryShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appear();
}

void LibraryShell::appear() {
    // The board-import flow is installed here once it exists.
    if (commands_.isActive()) return; // one registration for the shell's life
    commands_ = Command::observe([this](Command command) { handleCommand(command); });
    Screens::shared().install(model_, this);
    SearchTagMenu::shared().startSnapshot(&model_);
    // A folded sidebar's stops are out of the keyboard's order.
    KeyFocus& focus = KeyFocus::shared();
    KeyFocus::Surroundings surroundings = focus.surroundings();
    surroundings.sidebarCollapsed = [model = QPointer<AppModel>(&model_)] {
        return model && model->sidebarCollapsed();
    };
    focus.setSurroundings(std::move(surroundings));
}

void LibraryShell::handleCommand(Command command) {
    switch (command.value()) {
    case Command::importMedia:
        DropImporter::chooseFiles(model_);
        break;
    case Command::reload:
        model_.reloadLibrary();
        break;
    case Command::toggleInspector: {
        // The Ask AI rail gives the right-hand slot back to the item panel, which opens.
        if (ChatScreenModel* chat = Screens::shared().chat(); chat && chat->open()) {
            chat->setOpen(false);
            model_.setInspectorOpen(true);
        } else {
            model_.setInspectorOpen(!model_.inspectorOpen());
        }
        const bool open = model_.inspectorOpen();
        Sounds::onMain(
            [open](Sounds& sounds) { sounds.playEvent(open ? Sounds::Event::panelOpen : Sounds::Event::panelClose); });
        break;
    }
    default:
        break; // other observers of the bus own the rest
    }
}

void LibraryShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::card.color());
}

} // namespace roza
