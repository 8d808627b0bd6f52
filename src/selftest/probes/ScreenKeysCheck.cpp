/*
 * Drives the window's sheets and side panels by menu commands, synthetic key presses and direct
 * calls to the screens coordinator, as fifteen steps run 500 ms apart by the shared step runner.
 * Most steps start from what the one before left open, so moving one changes what its neighbours
 * test. The state of the item panel is noted before the first step and put back once the tally is
 * logged, just before the application quits.
 */
#include "selftest/probes/ScreenKeysCheck.h"

#include "selftest/probes/ScreenSteps.h"

#include "desktop/EventSynth.h"
#include "kit/Kit.h"
#include "kit/ScreenSheet.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "selftest/ChatStandIn.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Screens/plain/ReleaseNote.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/WhatsNewCard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roza::ScreenKeysCheck {

namespace {

struct Run {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    // Noted before the steps run, because they open the chat and then the item panel in the same
    // slot.
    bool inspectorWasOpen = false;
};
using RunPointer = std::shared_ptr<Run>;

// Does nothing once the window is gone; the step's check then judges whatever state is left.
void press(const RunPointer& run, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (run->window) EventSynth::pressKey(run->window, key, modifiers, text);
}

// How many pages What's New makes of this version's release note.
int whatsNewPages() {
    // Zero when there is no note for this version. The Return step treats that like a single page.
    const auto note = ReleaseNote::forVersion(Screens::appVersion(), ReleaseNote::load(WhatsNewCard::releasesFolder()));
    if (!note) return 0;
    return int(WhatsNewCard::pages(note, Screens::appVersion()).size());
}

void finish(const RunPointer& run, int passes, int count) {
    // Read at the end of the run, so the summary tells who had the keyboard after the last step,
    // not at the start.
    const bool key = run->window && run->window->isActiveWindow();
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    sayScreens(std::to_string(passes) + " of " + std::to_string(count) + " doors work (window key " +
               (key ? "true" : "false") + ", app active " + (active ? "true" : "false") + ")");
    if (run->model && run->model->inspectorOpen() != run->inspectorWasOpen)
        run->model->setInspectorOpen(run->inspectorWasOpen);
    QCoreApplication::quit(); // the summary says how it went
}

std::vector<ScreenStep> steps(const RunPointer& run) {
    Screens& screens = Screens::shared();
    // The text is the control character a keyboard sends with the key: escape here, carriage
    // return for Return below.
    const auto escape = [run] { press(run, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b))); };
    const auto enter = [run] { press(run, Qt::Key_Return, Qt::NoModifier, QString(QChar(0x0d))); };
    // Asks the coordinator again at each check, and counts a missing chat as closed.
    const auto chatOpen = [] {
        ChatScreenModel* chat = Screens::shared().chat();
        return chat && chat->open();
    };
    std::vector<ScreenStep> out;
    out.push_back({"⌘/ (Help → Keyboard Shortcuts) opens the shortcuts",
                   [] { Command::perform(Command::keyboardShortcuts); }, [] { return isSheetOpen("shortcuts"); }});
    out.push_back({"⌘/ again closes them", [] { Command::perform(Command::keyboardShortcuts); },
                   [] { return !isSheetOpen("shortcuts"); }});
    out.push_back({"? opens them when nothing is being typed",
                   [run] { press(run, Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?")); },
                   [] { return isSheetOpen("shortcuts"); }});
    out.push_back({"Esc closes them", escape, [] { return !isSheetOpen("shortcuts"); }});
    out.push_back({"⌥⌘C (View → Chat) opens Ask AI in the right-hand slot",
                   [] { Command::perform(Command::toggleChat); }, chatOpen});
    out.push_back({"the item panel's button gives the slot back", [] { Command::perform(Command::toggleInspector); },
                   [run, chatOpen] {
                       // With no chat set, chatOpen is false too, so the chat's presence is tested
                       // first. Otherwise the step could pass without a slot ever having been
                       // shared.
                       return Screens::shared().chat() && !chatOpen() && run->model && run->model->inspectorOpen();
                   }});
    out.push_back({"the library menu's What's new opens it", [&screens] { screens.showWhatsNew(false, 0); },
                   [] { return isSheetOpen("whats-new"); }});
    // What Return must do depends on the release note. With 3 pages the card moves on and stays
    // open; with 1 page, or no note at all, it must be closed.
    out.push_back({"Return goes on a highlight, or is Got it on the only one", enter,
                   [] { return whatsNewPages() >= 2 ? isSheetOpen("whats-new") : !isSheetOpen("whats-new"); }});
    out.push_back({"on the last highlight, Return is Got it",
                   [&screens] {
                       // The Return step leaves the card open when there are two or more pages. It
                       // is closed first, so that the card comes up afresh at the last highlight
                       // instead of wherever Return left it.
                       if (auto sheet = ScreenSheet::open("whats-new")) sheet->close(true);
                       screens.showWhatsNew(false, 99);
                   },
                   [] { return isSheetOpen("whats-new"); }});
    out.push_back({"…and closes it", enter, [] { return !isSheetOpen("whats-new"); }});
    out.push_back({"the shortcuts card keeps a practised ⇧⌘N from Roza",
                   [&screens] { screens.showTrainer(false, 2, false); }, [] { return isSheetOpen("shortcuts"); }});
    // Qt reports the Command key as ControlModifier on macOS, which is why the code asks for
    // Control where the label shows ⌘.
    out.push_back({"…⇧⌘N pressed there says That's it and stays with the card",
                   [run] { press(run, Qt::Key_N, Qt::ShiftModifier | Qt::ControlModifier, QStringLiteral("n")); },
                   [] {
                       TrainerState* trainer = Screens::shared().trainerForStill();
                       // Both halves count: done shows that the card took the press, and the open
                       // sheet shows that the press did not close it.
                       return isSheetOpen("shortcuts") && trainer && trainer->done();
                   }});
    out.push_back({"…and Esc still closes it", escape, [] { return !isSheetOpen("shortcuts"); }});
    out.push_back({"Send feedback opens its card", [&screens] { screens.showFeedback(std::nullopt); },
                   [] { return isSheetOpen("feedback"); }});
    out.push_back({"Esc closes it", escape, [] { return !isSheetOpen("feedback"); }});
    return out;
}

} // namespace

void run(QWidget* window, const QString&) {
    auto run = std::make_shared<Run>();
    run->window = window;
    run->model = windowModel(window);
    // Must come before the steps start. Without a model it stays false, and finish then leaves the
    // panel alone.
    run->inspectorWasOpen = run->model && run->model->inspectorOpen();
    // The Ask AI panel over a canned service; it stays for the rest of the process.
    static ChatStandIn::Kit kit = ChatStandIn::makeKit(true);
    // The chat step and the item panel step both fail without a chat model, so it is set before
    // the runner starts.
    Screens::shared().setChat(kit.model);
    // A background run leaves the window behind: the keys still reach the program's queue, and the
    // summary says whether the window took them.
    if (window && !Kit::readSnapshotBackgroundFlag()) {
        window->raise();
        window->activateWindow();
    }
    runScreenSteps(steps(run), 500, [run](int passes, int count) { finish(run, passes, count); });
}

} // namespace roza::ScreenKeysCheck
