/*
 * Plays a timed list of steps on the side panel: it moves the pick between the grid's first two
 * items, opens and closes the panel, and reads or types text through whichever widget has the
 * keyboard focus. `run` writes the list as `Step`s over one shared `Run`, wraps them for
 * `ToolbarSnapshot::runSteps` and returns while they play. Each step relies on the state the one
 * before it left, so steps cannot be moved or dropped singly: the name typed into the second item,
 * for example, is put back two steps later on. The last step calls `restore`.
 */
#include "selftest/probes/KeptPanelProbe.h"

#include "base/JSONValue.h"
#include "desktop/RunEnd.h"
#include "kit/KeyFocus.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "selftest/LiveRun.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/SelfTest.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridController.h"
#include "UI/Tags/TagPicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <memory>
#include <set>
#include <vector>

namespace roza::KeptPanelProbe {

namespace {

// Really saved as the second item's title for a moment; the step that finds it saved writes the
// old title back.
constexpr const char* kTypedName = "Kept panel check";
constexpr const char* kBegunComment = "A comment begun";

void check(const std::string& label, bool passed) { ToolbarSnapshot::probeLine("[panel] ", passed, label); }

// Copied when the run starts, so `title` stays the original one while the item is renamed, and can
// be used to restore it.
struct Pick {
    std::string id;
    std::string title;
};

struct Run;

// A step of the run's list, over its state; one with `readyWhen` waits for it as the shared step
// runner says. Where the condition is the window's own answer to the step before, the check also asks
// that it held within the delay of the main thread's own time (a loaded machine's waits for a CPU left
// out), or fails it as late (onTime).
struct Step {
    // The checks that call `onTime` repeat their step's delay as the limit; change both together.
    double delay;
    std::function<void(Run&)> action;
    std::function<bool(Run&)> readyWhen = {};
};

struct Run {
    QPointer<AppModel> model;
    std::function<void()> restore;
    Pick first, second;
    // The running list, whose readyAfter tells of the step running now.
    const ToolbarSnapshot::SnapshotSteps* script = nullptr;
};

// Whether the step's condition held within `limit` of the main thread's own time; says when it was late.
bool onTime(const Run& run, double limit) {
    const std::optional<double>& readyAfter = run.script->readyAfter;
    // A step with no recorded time counts as on time. The limit is widened by one `kStepLook`, so
    // 0.6 accepts anything up to 0.6 + `kStepLook`.
    if (!readyAfter || *readyAfter <= limit + ToolbarSnapshot::kStepLook) return true;
    RunEnd::say(SelfTest::liveFormat("[panel]   ready after %.2f s of the main thread's own time, not within %.1f s",
                                     *readyAfter, limit));
    return false;
}

// The text of the keyboard's text view, when the focus is in one.
std::optional<QString> responderText() {
    // No value means that the focus is in no text widget, which is not the same as an empty text:
    // one check needs the keyboard let go, another needs a focused field with nothing in it.
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) return field->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) return edit->toPlainText();
    return std::nullopt;
}

// Types over the whole text of the keyboard's text view, as a user selecting all and typing would.
void typeOver(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        // Inserting replaces the selection, so nothing of the old text is left. With the focus in
        // no text widget, the function does nothing.
        field->selectAll();
        field->insert(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) {
        edit->selectAll();
        edit->insertPlainText(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
        edit->selectAll();
        edit->insertPlainText(text);
    }
}

void letGo() {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
}

void focusInGrid(const Pick& pick) {
    if (GridController* grid = GridController::current()) grid->focus(pick.id, false);
}

void openTagPickerFor(const Pick& pick, AppModel& model) { TagPicker::shared().ask({pick.id}, &model); }

void closeTagPicker() { TagPicker::shared().close(true); }

// Writes ids for the log: a and b become ["a", "b"], and an empty list [].
std::string quotedList(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", \"" : "\"") + ids[i] + "\"";
    return out + "]";
}

std::string savedTitle(const Pick& pick) {
    // Asks for the item, not the text field, so a name that was typed but never saved does not
    // count.
    const std::optional<LibraryItem> item = Viewer::shared().item(pick.id);
    return item ? item->title.str() : std::string("none");
}

} // namespace

// Says nothing when the answer is no, which suits the steps' ready conditions, where a no only
// means waiting longer. `tagFieldOpenFor` makes the same test and logs the state on failure, for
// the check itself.
bool tagFieldShownFor(const std::string& id) {
    const TagPicker& picker = TagPicker::shared();
    // Compared as a set, so a repeated id makes no difference, but one further item does: the
    // field must be on this item alone.
    const std::set<std::string> on(picker.ids().begin(), picker.ids().end());
    return picker.isOpen() && on == std::set<std::string>{id};
}

bool tagFieldOpenFor(const std::string& id, const AppModel& model) {
    const bool open = tagFieldShownFor(id);
    if (!open) {
        const TagPicker& picker = TagPicker::shared();
        // With no request pending this prints as an empty list.
        const std::vector<std::string> asked = picker.request().value_or(std::vector<std::string>{});
        RunEnd::say(std::string("[panel]   open=") + (model.inspectorOpen() ? "true" : "false") +
                    " field=" + (picker.isOpen() ? "true" : "false") + " on=" + quotedList(picker.ids()) +
                    " asked=" + quotedList(asked));
    }
    return open;
}

void run(QWidget*, AppModel& model, std::function<void()> restore) {
    GridController* grid = GridController::current();
    // The steps switch between two different items, so one is not enough.
    if (!grid || grid->items.size() < 2) {
        check("two saves to pick", false);
        QCoreApplication::quit();
        return;
    }
    auto probe = std::make_shared<Run>();
    probe->model = &model;
    probe->restore = std::move(restore);
    probe->first = {grid->items[0].id, grid->items[0].title};
    probe->second = {grid->items[1].id, grid->items[1].title};
    const auto openPanel = [](Run& r) { r.model->setInspectorOpen(true); };
    const auto closePanel = [](Run& r) { r.model->setInspectorOpen(false); };
    // Builds a step that moves the keyboard focus to the named field. Only the pointer is
    // captured, so pass string literals, which outlive the steps.
    const auto ringTo = [](const char* id) { return [id](Run&) { KeyFocus::shared().focus(id); }; };
    const std::vector<Step> steps = {
        {0.3,
         [](Run& r) {
             focusInGrid(r.first);
             r.model->setInspectorOpen(true);
         }},
        {0.6, ringTo("panel.name")},
        {0.3,
         [closePanel](Run& r) {
             const std::optional<QString> text = responderText();
             check("open on a pick: its name (" + (text ? text->toStdString() : std::string("none")) + ")",
                   text && text->toStdString() == r.first.title);
             // Gives up the focus before closing, so this step ends with nothing typed.
             letGo();
             closePanel(r);
         }},
        {0.6, [](Run& r) { focusInGrid(r.second); }},
        {0.4, openPanel},
        {0.6, ringTo("panel.name")},
        {0.3,
         [closePanel](Run& r) {
             const std::optional<QString> text = responderText();
             check("closed, another picked, open again: the new pick's name (" +
                       (text ? text->toStdString() : std::string("none")) + ")",
                   text && text->toStdString() == r.second.title);
             // Unlike the step that only read the name, this one closes the panel with the focus
             // still in the field: closing has to save the name and release the keyboard by
             // itself, as the next step checks.
             if (text) typeOver(QString::fromUtf8(kTypedName));
             closePanel(r);
         }},
        {0.8,
         [openPanel](Run& r) {
             const std::string saved = savedTitle(r.second);
             check("a name typed, then the panel closed: saved (" + saved + "), the keyboard let go",
                   saved == kTypedName && !responderText());
             // Copied into the edit's closure, which then needs nothing from the `Run`, whenever
             // it is carried out.
             const std::string id = r.second.id;
             const std::string title = r.second.title;
             r.model->savePanelEdit("Couldn't put the name back", [id, title](const LibraryStore& store) {
                 // Held until the closure ends, so it covers the whole update. The patch carries
                 // only the title.
                 LibraryLine::Guard held(store.root);
                 JSONObject patch;
                 patch.set("title", JSONValue::string(title));
                 store.updateItems({id}, JSONValue::object(patch));
             });
             openPanel(r);
         },
         [](Run& r) { return savedTitle(r.second) == kTypedName; }},
        {0.6, ringTo("panel.comment")},
        {0.3,
         [closePanel](Run& r) {
             // The comment is typed and then abandoned by closing the panel, never submitted, so
             // the next opening must not show it.
             if (responderText()) typeOver(QString::fromUtf8(kBegunComment));
             closePanel(r);
         }},
        {0.7, openPanel},
        {0.6, ringTo("panel.comment")},
        {0.3,
         [closePanel](Run& r) {
             const std::optional<QString> text = responderText();
             // Needs a focused field that is empty. If the focus never reached one, there is no
             // text and the check fails.
             check("a comment begun is gone at the next opening (" +
                       (text ? "\"" + text->toStdString() + "\"" : std::string("none")) + ")",
                   text && text->isEmpty());
             letGo();
             closePanel(r);
         }},
        {0.7, [](Run& r) { focusInGrid(r.first); }},
        {0.4, [](Run& r) { openTagPickerFor(r.first, *r.model); }},
        {0.8,
         [](Run& r) {
             // The only tag step that starts with the panel closed, hence the extra test that it
             // opened. `onTime` stands last, so lateness is reported only when the field is really
             // there.
             check("Add tag… with the panel closed: it opens with its tag field",
                   r.model->inspectorOpen() && tagFieldOpenFor(r.first.id, *r.model) && onTime(r, 0.8));
             // Closed again so that the next request has to open the field anew; one left open on
             // the same item would satisfy the next check by itself.
             closeTagPicker();
         },
         [](Run& r) { return r.model->inspectorOpen() && tagFieldShownFor(r.first.id); }},
        {0.4, [](Run& r) { openTagPickerFor(r.first, *r.model); }},
        {0.6,
         [](Run& r) {
             check("…with the panel open on that pick", tagFieldOpenFor(r.first.id, *r.model) && onTime(r, 0.6));
             closeTagPicker();
         },
         [](Run& r) { return tagFieldShownFor(r.first.id); }},
        {0.4, [](Run& r) { focusInGrid(r.second); }},
        {0.4, [](Run& r) { openTagPickerFor(r.second, *r.model); }},
        {0.6,
         [](Run& r) {
             // The grid has moved on to the second item, so a field still on the first one fails.
             check("…with the panel open on another pick", tagFieldOpenFor(r.second.id, *r.model) && onTime(r, 0.6));
             closeTagPicker();
             if (r.restore) r.restore();
         },
         [](Run& r) { return tagFieldShownFor(r.second.id); }},
    };
    auto script = std::make_shared<ToolbarSnapshot::SnapshotSteps>();
    // Set before the steps start, because `onTime` reads through it without a test for null.
    probe->script = script.get();
    for (const Step& step : steps) {
        std::function<bool()> ready;
        // Copies the condition, since `steps` is gone once `run` returns. A step without a
        // condition leaves `ready` empty.
        if (step.readyWhen) ready = [probe, readyWhen = step.readyWhen] { return readyWhen(*probe); };
        script->list.push_back({step.delay, [probe, action = step.action] { action(*probe); }, ready});
    }
    // Turns false once the model is destroyed; the steps' actions use the model without testing
    // it.
    script->live = [probe] { return bool(probe->model); };
    ToolbarSnapshot::runSteps(script, 0);
}

} // namespace roza::KeptPanelProbe
