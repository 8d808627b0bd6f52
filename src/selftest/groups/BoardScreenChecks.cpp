// The boardscreens group: the board import flow driven as a user would, over a fake board site: the
// collection addresses, a read-only library, the address dialog and Name the new board, pastes and
// typed board names, a whole import with its cards and results, and the reading and saving of links.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/MainActor.h"
#include "boards/ArenaReader.h"
#include "boards/BoardHosts.h"
#include "boards/BoardImports.h"
#include "boards/BoardSources.h"
#include "intake/Importer.h"
#include "intake/LinkPreviews.h"
#include "intake/PendingSaves.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "library/ReadMemory.h"
#include "model/AppModel.h"
#include "model/plain/Route.h"
#include "platform/NetGuard.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "selftest/FakeBoardWeb.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/BoardImport/plain/AddLink.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Sidebar/SidebarState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// Compared with the model's last error in the read-only checks by exact match. A change to one
// character of the sentence the flow hands to its refuse hook fails all four of those lines until
// this copy follows.
constexpr std::string_view kReadOnly = "Read-only in Roza. Your library is safe.";

// The path has to bring its own leading slash, since the parts are joined with nothing between
// them but the scheme's "://". A path of "/a/b" on "example.com" ends in "example.com/a/b"; "a/b"
// would run into the host name.
std::string https(std::string_view host, std::string_view path) {
    return std::string(BoardHosts::kScheme) + "://" + std::string(host) + std::string(path);
}

void onMain(const std::function<void()>& work) { MainActor::run(work); }

// Carries a value out of the main thread. The closure writes to a local by reference and the local
// is returned straight after, so this holds only because run comes back once the work is done. T
// must be default constructible, and what the caller gets is a snapshot that may be old by its
// next line.
template <class T> T readOnMain(const std::function<T()>& read) {
    T value{};
    MainActor::run([&] { value = read(); });
    return value;
}

// A gate a stand-in's work waits at, on its own thread, until the check opens it.
struct Gate {
    std::atomic<bool> open = false;
    // Polls every 5 ms and gives up after kPatience, so a check that ends early without opening
    // the gate delays the worker but cannot hang it. The steady clock keeps the limit independent
    // of changes to the system time.
    void wait() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
        while (!open && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// The flow runs one job action at a time and turns away any other: waits until none runs, then asks
// for `action` on the card `card` picks (none: nothing to ask of). True once it was taken.
bool jobActionOnceFree(BoardImportFlow& flow, const std::function<std::optional<BoardImportCard>()>& card,
                       const std::string& action) {
    // Stays false in three cases: the flow was busy until the wait ran out, the picker had no card
    // to offer, or jobAction did not take the request.
    bool taken = false;
    waitOnMain(
        [&] {
            // False here means "ask again later" to waitOnMain, while the true at the end of the
            // closure ends the wait whether or not a card was found. The request is therefore made
            // at most once.
            if (flow.busyID()) return false;
            if (const std::optional<BoardImportCard> chosen = card()) {
                flow.jobAction(*chosen, action);
                // The flow marks a job it has accepted by putting the card's id in busyID. Reading
                // it in the same turn of the main thread as the request matters: an answer that
                // comes back through the main thread has had no chance to clear it yet.
                taken = flow.busyID() == chosen->id;
            }
            return true;
        },
        kPatience);
    return taken;
}

// True when fromText turns down the whole list; the first text it accepts ends the loop with
// false. An empty list also gives true, so the caller has to pass the cases it wants tested.
bool onlyCollectionsRecognised(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (BoardSource::fromText(text)) return false;
    return true;
}

// What the flow of a world is tied to: a model on a library of its own, and the hooks of the flow;
// the gate its site's pictures wait at.
struct World {
    fs::path folder;
    // The flow's host keeps a bare pointer to this model, so the flow has to go first. Both users
    // of World reset the flow and then the model inside one main-thread call instead of leaving it
    // to the destructor.
    std::unique_ptr<AppModel> model;
    std::shared_ptr<BoardImports> engine;
    std::shared_ptr<BoardImportFlow> flow;
    // Shared with the transport, which may still be waiting on it from a worker thread. It starts
    // closed, so a world that runs an import has to open it before any picture can arrive.
    std::shared_ptr<Gate> pictures = std::make_shared<Gate>();
};

// A site whose pictures are held back at a gate: an import stays running until the check lets them
// come, however fast the machine.
class GatedPictures final : public BoardTransport {
public:
    GatedPictures(std::shared_ptr<BoardTransport> site, std::shared_ptr<Gate> gate)
        : site_(std::move(site)), gate_(std::move(gate)) {}
    // Only requests whose address contains the picture host wait. The channel's title and its list
    // of contents pass straight through, which is why the name dialog can finish its check while
    // an import started from it stays held at its first picture.
    BoardReply send(const BoardRequest& request) override {
        if (request.url.find(BoardHosts::kArenaPictures) != std::string::npos) gate_->wait();
        return site_->send(request);
    }

private:
    std::shared_ptr<BoardTransport> site_;
    std::shared_ptr<Gate> gate_;
};

// Builds the hooks through which the flow sees the app. The lambdas capture the model as a raw
// pointer and alive answers true without looking, so the flow has no way to notice a model that is
// gone: the model must outlive it.
BoardImportFlow::Host hostOf(AppModel* model) {
    BoardImportFlow::Host host;
    host.model = model;
    host.alive = [] { return true; };
    // Asked anew on each call, so a switch of library or a change of write access shows at the
    // next action. No library and a library that may not be written give the same answer, nullopt.
    host.writableLibrary = [model]() -> std::optional<std::string> {
        if (!model->library() || !model->canWriteLibrary()) return std::nullopt;
        return model->library()->path.string();
    };
    host.canWrite = [model] { return model->library() && model->canWriteLibrary(); };
    host.refuse = [model](const std::string& text) { model->setLastError(text); };
    host.reloadLibrary = [model] { model->reloadLibrary(); };
    host.showBoard = [model](const std::string& board) { SidebarState::navigate(*model, Route::board(board)); };
    // Gives a name only while the route is a board; on other routes the flow is told that no board
    // is open.
    host.currentBoard = [model]() -> std::optional<std::string> {
        if (model->route().kind() != Route::Case::board) return std::nullopt;
        return model->route().name();
    };
    return host;
}

void recognitionChecks() {
    const std::string arena = https(BoardHosts::kArenaSite, "/team/references?view=grid");
    const auto channel = BoardSource::fromText(arena);
    // Traces "/team/references?view=grid": the query goes, the address kept ends in
    // "/team/references", and the last part, "references", becomes the suggested name.
    check("boards: an Are.na channel, its query dropped",
          channel && channel->provider == "arena" &&
              channel->url == https(BoardHosts::kArenaSite, "/team/references") &&
              channel->suggestedName == "references");
    const std::string pinterest = https(BoardHosts::kPinterestSite, "/person/kitchen-light/");
    const auto board = BoardSource::fromText(pinterest);
    // The trailing slash stays in the address here, while the name is taken from the part before
    // it with its hyphen turned into a space: "/person/kitchen-light/" gives "kitchen light".
    check("boards: a Pinterest board, named from its last part", board && board->provider == "pinterest" &&
                                                                     board->url == pinterest &&
                                                                     board->suggestedName == "kitchen light");
    const auto cluster = BoardSource::fromText(https(BoardHosts::kCosmosSite, "/design/posters-for-my-room-wall"));
    const auto dotted = BoardSource::fromText(https("cosmos.so", "/design.posters/posters"));
    check("boards: Cosmos clusters, dotted names too",
          cluster && cluster->provider == "cosmos" && dotted && dotted->provider == "cosmos");
    // Each entry comes close to a collection in a different way. "are.na.example.com" merely
    // begins with a known host, "/user" and "/design" have one path part where a collection has
    // two, and "/block/123", "/pin/123/" and "/e/718460238" do have two parts but with a first
    // part that rules them out. The bare word "Pinterest" is no address at all.
    check("boards: blocks, pins, profiles, look-alikes and other sites are not collections",
          onlyCollectionsRecognised({https("are.na", "/block/123"), https(BoardHosts::kPinterestSite, "/pin/123/"),
                                     https("are.na.example.com", "/a/b"), https("are.na", "/user"),
                                     https("example.com", "/a/b"), https(BoardHosts::kCosmosSite, "/e/718460238"),
                                     https(BoardHosts::kCosmosSite, "/design"), "Pinterest"}));
    check("boards: the sidebar's name field uses the same rule",
          BoardSource::fromText(https(BoardHosts::kArenaSite, "/a/b")) &&
              !BoardSource::fromText(https(BoardHosts::kPinterestSite, "/pin/123/")));
}

// World 1: a library this flavour may not write. Nothing of board import opens or saves in it.
void readOnlyChecks() {
    World world;
    // One flag for both save hooks, held by shared pointer because the hooks live inside the flow.
    // It is not cleared between actions, so a single save would fail the line of the action that
    // made it and the lines after it.
    auto saved = std::make_shared<bool>(false);
    onMain([&] {
        world.model = std::make_unique<AppModel>(
            Prefs::open(Places::temporary() / ("roza-selftest-bs-" + uuidString() + ".json")));
        // The path is not meant to exist. The actions have to be turned away on the library's
        // standing alone, before anything is opened or written there.
        world.model->switchLibrary(KnownLibrary{"Real", "/nonexistent-roza-selftest", "Roza"});
        world.engine = BoardImports::make();
        world.flow = BoardImportFlow::make(BoardImportFlow::Runner::of(world.engine), BoardImportWindow::liveTasks());
        world.flow->clipboardText = [] { return std::optional<std::string>(https(BoardHosts::kArenaSite, "/a/b")); };
        world.flow->clipboardFiles = [] { return std::vector<std::string>(); };
        world.flow->savePlain = [saved](const std::vector<std::string>&) { *saved = true; };
        world.flow->pasteOther = [saved] { *saved = true; };
        // Attached last, as in the working world, so that the replaced clipboard and save hooks
        // are in place before the flow is given a host and can be used.
        world.flow->attach(hostOf(world.model.get()));
    });
    check("boards: the engine is never given the read-only library", !world.engine->currentRoot());
    const std::vector<std::pair<std::string, std::function<void()>>> actions = {
        {"the import row", [&] { world.flow->openURLDialog(); }},
        {"a link typed as a board's name",
         [&] {
             // If the link were not recognised, startOffer would be skipped and the last error
             // would stay empty, so the line fails instead of passing because nothing happened.
             if (auto source = BoardSource::fromText(https(BoardHosts::kArenaSite, "/a/b")))
                 world.flow->startOffer(*source);
         }},
        {"a pasted link", [&] { world.flow->paste(); }},
        {"Refresh", [&] { world.flow->checkForNewItems("B", world.flow->root().value_or("")); }},
    };
    for (const auto& [name, action] : actions) {
        bool ok = false;
        onMain([&] {
            // Cleared before each action so that it has to produce the sentence itself. Without
            // this the refusal left by the action before would satisfy the comparison.
            world.model->setLastError(std::nullopt);
            action();
            ok = world.model->lastError() == std::string(kReadOnly) && !world.flow->urlDialog() &&
                 !world.flow->nameDialog() && !*saved;
        });
        check("boards: read-only — " + name + " says so and opens nothing", ok);
    }
    onMain([&] {
        world.flow.reset();
        world.model.reset();
    });
}

// World 2's recorders and fake clipboards.
struct Recorders {
    // Guards the fake clipboards and the paste and save records. The flow's hooks take this same
    // non-recursive mutex, so a check must not hold it while it calls into the flow. The sounds
    // are outside it, and the checks read them on the main thread.
    std::mutex lock;
    std::string clipboard;
    std::vector<std::string> files;
    std::vector<std::string> filePastes;
    std::vector<std::string> plainSaves;
    int otherPastes = 0;
    std::vector<std::string> sounds;
};

// Serves one channel under the slug "selftest": its title, one page of contents and three
// pictures. Nothing is put for "missing", which is how the checks get a collection that is not
// there.
std::shared_ptr<FakeBoardWeb> fakeChannel() {
    auto web = std::make_shared<FakeBoardWeb>();
    web->delay = 0.3;
    JSONValue::Array blocks;
    for (int i = 1; i <= 3; ++i) {
        const std::string address = https(BoardHosts::kArenaPictures, "/s" + std::to_string(i) + ".png");
        // Size and grey both follow the index: 5 and 0.1 for the first picture, 6 and 0.2 for the
        // second, 7 and 0.3 for the third. The files differ from one another, so the later count
        // of three does not depend on how identical pictures are treated.
        web->put(address, makeGreyPNG(i + 4, 5, i / 10.0));
        blocks.push_back(JSONValue::object(JSONObject::fromMembers({
            {"id", JSONValue::integer(i)},
            {"type", JSONValue::string("Image")},
            {"title", JSONValue::string("Picture " + std::to_string(i))},
            {"image", JSONValue::object(JSONObject::fromMembers({{"src", JSONValue::string(address)}}))},
        })));
    }
    // The page says it is the last one, with no next page and no more to come, so this single
    // address is the whole channel.
    const JSONValue contents = JSONValue::object(JSONObject::fromMembers({
        {"data", JSONValue::array(std::move(blocks))},
        {"meta", *JSONValue::decode(R"({"current_page":1,"next_page":null,"has_more_pages":false})")},
    }));
    // The path comes from the same function that belongs to the board sources, so the fake address
    // keeps in step if the shape of the request changes.
    web->put(https(BoardHosts::kArenaAPI, BoardSources::arenaContentsPath("selftest", 1)), contents.encoded());
    // This title differs from the slug on purpose. The dialog suggests "selftest" from the link,
    // and seeing "Self test" there later proves that the site's answer arrived.
    web->put(https(BoardHosts::kArenaAPI, "/v3/channels/selftest"), R"({"title":"Self test"})");
    return web;
}

// Matches the folder exactly, so it counts only what lies on the board named in the import run
// below. Items on no board, such as the Pinterest link the paste checks save into the same
// library, stay out of the count.
std::size_t itemsOnBoard(const Manifest& manifest) {
    return std::size_t(std::count_if(manifest.items.begin(), manifest.items.end(),
                                     [](const auto& item) { return item.folder == std::string("Self test"); }));
}

// The dialogs, the pastes and the import run in world 2. False when the part ended early.
bool workingChecks(World& world, Recorders& log) {
    const std::string channel = https(BoardHosts::kArenaSite, "/someone/selftest");
    const std::string missing = https(BoardHosts::kArenaSite, "/someone/missing");
    check("boards: the engine works in the open library", world.engine->currentRoot() == world.folder.string());
    BoardImportFlow& flow = *world.flow;

    // The address dialog.
    check("boards: the import row offers the collection on the clipboard", readOnMain<bool>([&] {
              flow.openURLDialog();
              return flow.urlDialog() && flow.urlDialog()->text == channel;
          }));
    check("boards: Cancel closes it and nothing follows", readOnMain<bool>([&] {
              flow.urlDialog()->onCancel();
              return !flow.urlDialog() && !flow.nameDialog();
          }));
    {
        // The braces matter: the lock has to be released before the dialog is opened, because the
        // clipboard hook takes the same mutex on the main thread. Held any longer, the two threads
        // would wait for each other.
        std::lock_guard guard(log.lock);
        log.clipboard = https("example.com", "/article");
    }
    // Ends the part when no dialog came up, since the checks that follow use urlDialog() without
    // testing it.
    if (!readOnMain<bool>([&] {
            flow.openURLDialog();
            return bool(flow.urlDialog());
        })) {
        check("boards: the import row opens", false);
        return false;
    }
    check("boards: any other clipboard leaves the box empty",
          readOnMain<bool>([&] { return flow.urlDialog()->text.empty(); }));
    // An empty box and a wrong address both turn Continue off, but only the wrong address counts
    // as refused. The red line is kept for something the user has typed.
    check("boards: empty — Continue off, no red line",
          readOnMain<bool>([&] { return !flow.urlDialog()->canContinue() && !flow.urlDialog()->refused(); }));
    check("boards: another site — Continue off, the red line", readOnMain<bool>([&] {
              flow.urlDialog()->text = https("example.com", "/a/b");
              return !flow.urlDialog()->canContinue() && flow.urlDialog()->refused();
          }));
    check("boards: a channel — Continue on", readOnMain<bool>([&] {
              flow.urlDialog()->text = missing;
              return flow.urlDialog()->canContinue() && !flow.urlDialog()->refused();
          }));
    // Continue, and the name dialog read before its answer can come back to the main thread.
    bool handedOver = false;
    bool checking = false;
    std::shared_ptr<BoardImportNameState> missingState;
    onMain([&] {
        if (auto source = BoardSource::fromText(flow.urlDialog()->text)) flow.urlDialog()->onContinue(*source);
        missingState = flow.nameDialog();
        handedOver = !flow.urlDialog() && missingState && missingState->source().url == missing;
        if (missingState) {
            const auto button = missingState->primaryButton();
            checking = button.title == "Checking…" && !button.enabled &&
                       missingState->statusText() == std::string("Checking channel…");
        }
    });
    check("boards: Continue hands over to Name the new board", handedOver);
    if (missingState) {
        check("boards: before the answer — Checking…, off", checking);
        // The result of the wait is not looked at. If it runs out, the state is still loading, and
        // the next check fails on the missing error text.
        waitOnMain([&] { return !missingState->loading(); }, kPatience);
        check("boards: a collection that is not there — the engine's own sentence, Retry on", readOnMain<bool>([&] {
                  const auto button = missingState->primaryButton();
                  return missingState->error() ==
                             std::string("There's nothing at that address. Check that the link is right.") &&
                         button.title == "Retry" && button.enabled && !log.sounds.empty() &&
                         log.sounds.back() == "board-import-error";
              }));
        onMain([&] { missingState->cancel(); });
    }
    // The jobs list is looked at as well as the dialog: the collection was asked about and the
    // dialog closed, yet no job may have come of it.
    check("boards: Cancel closes it and starts nothing",
          !readOnMain<bool>([&] { return bool(flow.nameDialog()); }) && world.engine->jobs().empty());

    // Name states of the group's own, never shown. Their stand-ins wait at a gate until the check has
    // seen what shows meanwhile, so the order does not hang on how fast the machine is.
    const BoardSource source = *BoardSource::fromText(channel);
    auto lateGate = std::make_shared<Gate>();
    // Atomic and shared because the main thread counts while the check's thread reads, and because
    // the wrapped task can still be pending when the name state has been cancelled.
    auto lateAnswers = std::make_shared<std::atomic<int>>(0);
    auto slow = readOnMain<std::shared_ptr<BoardImportNameState>>([&] {
        BoardImportTasks tasks = BoardImportWindow::liveTasks();
        // Counts the answers that reached the main thread, after they were handled.
        tasks.toMain = [lateAnswers, toMain = tasks.toMain](std::function<void()> work) {
            // Calls the live toMain that was copied into the capture before the member was
            // replaced. Going through tasks.toMain would not reach the live one any more.
            toMain([lateAnswers, work = std::move(work)] {
                work();
                // Counted after the work has run, not when it is queued. A count of one therefore
                // means the late answer has been fully handled, and the check may look at what it
                // left behind.
                ++*lateAnswers;
            });
        };
        auto state = BoardImportNameState::make(source, world.folder.string(), 0, std::move(tasks));
        // Set low so that the slow notice comes up while the preview is still held at the gate.
        // The gate, not this number, keeps the answer away until the notice has been read.
        state->slowAfter = 0.2;
        state->preview = [lateGate](const std::string&) {
            lateGate->wait();
            return std::string("Late");
        };
        // Called after the delay and the preview are replaced, because this is what sets the
        // preview going.
        state->check();
        return state;
    });
    waitOnMain([&] { return slow->slow(); }, kPatience);
    check("boards: a slow site — the wait explained, Retry on", readOnMain<bool>([&] {
              const auto button = slow->primaryButton();
              return slow->statusText() == std::string("The site is slow. Still trying…") && button.title == "Retry" &&
                     button.enabled;
          }));
    // The order is the point of the check: cancel first, then open the gate. The other way round
    // the answer could arrive before the cancel and be rightly accepted.
    onMain([&] { slow->cancel(); });
    lateGate->open = true;
    // Waits for the handled answer first, since looking at once would pass even if the answer
    // changed the name a moment later. "selftest" is the name suggested by the link; an answer let
    // through would have put "Late" there.
    check("boards: an answer after Cancel changes nothing",
          waitOnMain([&] { return *lateAnswers >= 1; }, kPatience) &&
              readOnMain<bool>([&] { return !slow->ready() && slow->name() == "selftest"; }));
    auto cancelled = std::make_shared<bool>(false);
    auto startGate = std::make_shared<Gate>();
    auto starting = readOnMain<std::shared_ptr<BoardImportNameState>>([&] {
        auto state = BoardImportNameState::make(source, world.folder.string(), 0, BoardImportWindow::liveTasks());
        state->preview = [](const std::string&) { return std::string("Held"); };
        state->startImport = [startGate](const std::string&, const std::string&,
                                         const std::string&) -> std::optional<BoardImportCard> {
            startGate->wait();
            throw BoardImportError{"The library changed. Paste the link again in the destination library."};
        };
        state->onCancel = [cancelled] { *cancelled = true; };
        state->check();
        return state;
    });
    // The start is pressed only once the preview has answered, so the state is past its checking
    // phase and the text "Starting…" can come from nothing but the start.
    waitOnMain([&] { return starting->ready(); }, kPatience);
    // The button is read in the same main-thread turn as start(), so the state has to change at
    // once, not when the worker gets going. The closed gate keeps the start from finishing in the
    // meantime.
    check("boards: while starting — Starting…, both buttons off", readOnMain<bool>([&] {
              starting->start();
              const auto button = starting->primaryButton();
              return button.title == "Starting…" && !button.enabled && starting->busy();
          }));
    // Must come before the gate opens. Once the start has failed the state is no longer busy, and
    // a cancel then would be an ordinary one.
    onMain([&] { starting->cancel(); });
    check("boards: Escape does nothing while it starts", !readOnMain<bool>([&] { return *cancelled; }));
    startGate->open = true;
    waitOnMain([&] { return !starting->busy(); }, kPatience);
    check("boards: a refused start says the engine's sentence", readOnMain<bool>([&] {
              return starting->error() ==
                     std::string("The library changed. Paste the link again in the destination library.");
          }));

    // Pastes and typed names.
    const std::string example = https("example.com", "/page");
    const std::string pin = https(BoardHosts::kPinterestSite, "/p/kitchen-light/");
    {
        std::lock_guard guard(log.lock);
        log.clipboard = channel + " " + example + " " + pin;
    }
    // One clipboard text holds three addresses parted by spaces. Comparing whole vectors requires
    // all three, in the order they were copied and without repeats, even though two of them are
    // collections that could have been offered for import.
    check("boards: a paste saves every address as one link and asks nothing, a board's too", readOnMain<bool>([&] {
              flow.paste();
              // Taken after the paste, not before it: the clipboard and save hooks lock the same
              // mutex on this very thread, and a std::mutex cannot be locked twice by one thread.
              std::lock_guard guard(log.lock);
              return log.plainSaves == std::vector<std::string>{channel, example, pin} && !flow.nameDialog();
          }));
    check("boards: Add link saves a board's link as one link and asks nothing", readOnMain<bool>([&] {
              {
                  std::lock_guard guard(log.lock);
                  // Drops the three links left by the paste check, so the comparison below sees
                  // only what Add link hands over.
                  log.plainSaves.clear();
              }
              flow.openLinkDialog();
              if (auto dialog = flow.linkDialog()) {
                  dialog->setText(pin);
                  if (flow.linkDialog()) dialog->save();
              }
              std::lock_guard guard(log.lock);
              return log.plainSaves == std::vector<std::string>{pin} && !flow.linkDialog() && !flow.nameDialog();
          }));
    {
        // Saved here with a query and a few lines down without one. The second save is recognised
        // as the same link only because the query was removed before the first was stored.
        const LinkSaveResult saved = LinkSave::saveLinks({pin + "?utm_source=x"}, world.folder, std::nullopt);
        check("boards: a pasted board saves as one link named for the board, without its query",
              saved.saved.size() == 1 && saved.saved[0].title == "kitchen light" && saved.saved[0].kind == "link" &&
                  saved.failed == 0);
        const LinkSaveResult again = LinkSave::saveLinks({pin}, world.folder, std::nullopt);
        check("boards: the same board pasted again is already here, not a second item",
              again.saved.empty() && again.already.size() == 1 && again.failed == 0);
    }
    {
        std::lock_guard guard(log.lock);
        log.clipboard = "just words";
    }
    check("boards: a paste with no address is today's paste", readOnMain<bool>([&] {
              flow.paste();
              std::lock_guard guard(log.lock);
              return log.otherPastes == 1;
          }));
    {
        std::lock_guard guard(log.lock);
        log.files = {"/Users/someone/Desktop/clip.mp4"};
        log.clipboard = "clip.mp4";
    }
    // The clipboard holds the file's path and its name as text at once, as after a copy in Finder.
    // The count of other pastes staying at 1, from the check before, shows that the text was not
    // pasted as well.
    check("boards: files copied in Finder are saved as a drop of them, not as their name or icon",
          readOnMain<bool>([&] {
              flow.paste();
              std::lock_guard guard(log.lock);
              return log.filePastes == std::vector<std::string>{"/Users/someone/Desktop/clip.mp4"} &&
                     log.otherPastes == 1;
          }));
    {
        std::lock_guard guard(log.lock);
        log.files.clear();
    }
    // An unrecognised text never reaches startOffer. That is the rule a caller has to follow: ask
    // fromText first, and treat no answer as an ordinary board name.
    check("boards: a plain board name is a board", readOnMain<bool>([&] {
              const auto plain = BoardSource::fromText("Moodboard");
              if (plain) flow.startOffer(*plain);
              return !plain && !flow.nameDialog();
          }));
    check("boards: a channel's link typed as a board's name is a request to import it", readOnMain<bool>([&] {
              const auto typed = BoardSource::fromText(channel);
              if (typed) flow.startOffer(*typed);
              return typed.has_value();
          }));
    const auto named = readOnMain<std::shared_ptr<BoardImportNameState>>([&] { return flow.nameDialog(); });
    // Without this dialog there is no import to run, so the rest of the part is skipped and the
    // caller leaves out the card texts too.
    if (!named) {
        check("boards: it opens Name the new board", false);
        return false;
    }
    check("boards: it opens Name the new board for that channel", named->source().url == channel);

    // The import run.
    waitOnMain([&] { return named->ready(); }, kPatience);
    check("boards: the channel's own name, Import items on", readOnMain<bool>([&] {
              const auto button = named->primaryButton();
              return named->name() == "Self test" && button.title == "Import items" && button.enabled;
          }));
    // Three spaces count as no name. The button was enabled just before, so start() itself has to
    // refuse and leave the engine's list of jobs empty.
    check("boards: no name — say so, start nothing", readOnMain<bool>([&] {
                                                         named->setName("   ");
                                                         named->start();
                                                         return named->error() == std::string("Give the board a name.");
                                                     }) &&
                                                         world.engine->jobs().empty());
    onMain([&] {
        named->setName("Self test");
        named->start();
    });
    // Waits for both halves of the change, the dialog gone and a card present. The pictures are
    // still held at their gate, so the run cannot finish and take its card away before it is seen.
    const bool started = waitOnMain([&] { return !flow.nameDialog() && !flow.cards().empty(); }, kPatience);
    check("boards: Import items starts it, the dialog goes, the board opens",
          started && readOnMain<bool>([&] {
              return world.model->route() == Route::board("Self test") &&
                     std::count(log.sounds.begin(), log.sounds.end(), "board-import-start");
          }));
    // A copy, taken while the import is held back, so its texts can be checked without the card
    // changing underneath. Empty if no card came, in which case the cancel below is skipped.
    auto first = readOnMain<std::optional<BoardImportCard>>(
        [&] { return flow.cards().empty() ? std::nullopt : std::optional(flow.cards().front()); });
    if (first) {
        check("boards: running — Cancel, no ×", first->actionTitle() == std::string("Cancel") &&
                                                    (first->status == "running" || first->status == "queued"));
        jobActionOnceFree(
            flow, [&] { return first; }, "cancel");
        // Once the cancel is in, the pictures held back come, and the run stops on them.
        waitOnMain([&] { return !flow.busyID(); }, kPatience);
    }
    // Outside the block above so that the pictures are released even when no card was found. Left
    // closed, the gate would hold the worker until its patience ran out.
    world.pictures->open = true;
    // The card's status alone is not enough. The engine may still be working in the library when
    // the card already says cancelled, and the resume that follows needs it to be free.
    const bool stopped = waitOnMain(
        [&] {
            return !flow.cards().empty() && flow.cards().front().status == "cancelled" &&
                   !world.engine->isBusy(world.folder.string());
        },
        kPatience);
    check("boards: Cancel — Import cancelled, then Resume and the ×",
          stopped && readOnMain<bool>([&] {
              const BoardImportCard& card = flow.cards().front();
              return card.statusTitle() == "Import cancelled" && card.actionTitle() == std::string("Resume") &&
                     card.status != "running" && card.status != "queued";
          }));
    // The card can show the cancel before the flow has heard back from it: Resume waits its turn.
    const bool resumed =
        first &&
        jobActionOnceFree(
            flow, [&] { return flow.cards().empty() ? std::nullopt : std::optional(flow.cards().front()); }, "resume");
    // Without an accepted resume there is nothing to wait for, and the short circuit saves a full
    // wait. The resume takes the flow's present card, not the copy in first, because that one
    // still carries the status from before the cancel.
    const bool finished = resumed && waitOnMain([&] { return flow.done().has_value(); }, kPatience);
    check("boards: Resume finishes; the done dialog replaces the card",
          finished && readOnMain<bool>([&] { return flow.cards().empty(); }));
    if (finished) {
        const BoardImportCard done = readOnMain<BoardImportCard>([&] { return *flow.done(); });
        std::vector<std::string> titles;
        for (const auto& row : done.resultRows()) titles.push_back(row.label);
        // Only "Added" is expected although the import was stopped and resumed: rows with a zero
        // count are left out, and the interruption itself must not show up as failed items.
        check("boards: a clean import — ready, one row, no helpers", done.doneTitle() == "Self test is ready" &&
                                                                         titles == std::vector<std::string>{"Added"} &&
                                                                         done.failed < 1 && !done.canUseExisting);
        check("boards: the ready sound",
              readOnMain<bool>([&] { return !log.sounds.empty() && log.sounds.back() == "board-import-ready"; }));
        // The finished card is passed from the copy, since the flow's list of cards is empty by
        // now and the card lives on only in done().
        check("boards: Escape on it — gone",
              jobActionOnceFree(
                  flow, [&] { return std::optional(done); }, "dismiss") &&
                  waitOnMain([&] { return !flow.done() && flow.cards().empty(); }, kPatience));
    }
    // Readings are remembered across the process. Clearing them makes the manifest below come from
    // the disk, as the import left it.
    ReadMemory::shared().clear();
    // Exactly three, not at least three: a resume that fetched a picture a second time and stored
    // it again would show here.
    check("boards: three pictures landed on the board", itemsOnBoard(LibraryReading(world.folder).manifest()) == 3);
    // True means the part ran to its end, not that its checks passed; failures are reported
    // through check() alone.
    return true;
}

// Sets the three texts and leaves the counts and flags at their defaults, so each caller states
// just the numbers its case is about. The zero rows expected further down rely on those defaults.
BoardImportCard handMade(const char* id, const char* board, const char* status) {
    BoardImportCard card;
    card.id = id;
    card.board = board;
    card.status = status;
    return card;
}

void cardTextChecks() {
    // All four counts are above zero, so each bucket has to appear, and the vector comparison
    // fixes their order too. With 7 added and 2 failed the title speaks of the failures, not of
    // the items that came in.
    BoardImportCard rough = handMade("r", "Arena Influences", "partial");
    rough.imported = rough.added = 7;
    rough.alreadyInRoza = 2;
    rough.unsupported = 3;
    rough.failed = 2;
    rough.canUseExisting = true;
    std::vector<std::string> titles;
    for (const auto& row : rough.resultRows()) titles.push_back(row.label);
    check("boards: a rough import — every bucket, Use existing and Retry",
          rough.doneTitle() == "Some items didn't import" &&
              titles == std::vector<std::string>{"Added", "Already in Roza", "Unsupported", "Failed"} &&
              rough.canUseExisting && rough.failed > 0);
    BoardImportCard clean = handMade("k", "Kitchen light", "completed");
    clean.imported = clean.added = 3;
    std::vector<std::int64_t> counts;
    for (const auto& row : clean.resultRows()) counts.push_back(row.count);
    check("boards: rows at zero are left out", counts == std::vector<std::int64_t>{3} && !clean.doneLine());
    // The status is "completed" but nothing was imported, so the title has to follow the counts: 0
    // added and 4 unsupported give "Nothing was added" and a line with the reason.
    BoardImportCard nothing = handMade("n", "N", "completed");
    nothing.unsupported = nothing.skipped = 4;
    check("boards: nothing supported — said so",
          nothing.doneTitle() == "Nothing was added" &&
              nothing.doneLine() == std::string("It had no pictures or videos Roza can open."));
    BoardImportCard running = handMade("c", "C", "running");
    running.imported = 7;
    running.remaining = 15;
    BoardImportCard paused = handMade("p", "P", "paused");
    paused.imported = 2;
    paused.skipped = 1;
    paused.failed = 1;
    // 7 imported and 15 remaining read as "7 saved, 15 queued"; 2, 1 and 1 on the paused card read
    // as "2 saved, 1 skipped, 1 failed", with no word about what is still queued, since that is
    // zero.
    check("boards: the card's counts leave out zeros",
          running.summary() == "7 saved, 15 queued" && paused.summary() == "2 saved, 1 skipped, 1 failed");
    // The same status gave "Resume" in the import run, where nothing had failed. One failed item
    // is enough to change the action's title, while a removed card offers no action at all.
    BoardImportCard stopped = handMade("p", "P", "cancelled");
    stopped.failed = 1;
    check("boards: stopped short with failures — Retry failed items",
          stopped.actionTitle() == std::string("Retry failed items") && !handMade("d", "D", "removed").actionTitle());
}

void boardScreens() {
    // A run may take another flavour's identity (ROZA_SELFTEST_BUNDLE_ID): as Roza Native the
    // read-only lines run in a build of either flavour.
    std::optional<Channel::BundleIdOverride> flavour;
    // The override sits in an optional at function level, so it is in force before the channel is
    // asked for below and lasts until the function returns.
    if (const auto bundleId = Environment::value("ROZA_SELFTEST_BUNDLE_ID")) flavour.emplace(*bundleId);
    recognitionChecks();
    // The read-only world expects a library that the native flavour may not write. Under another
    // flavour the refusals it looks for need not happen, so it is left out.
    if (Channel::current().id == Channel::native().id) readOnlyChecks();

    World world;
    world.folder = makeTempLibrary("boardscreens");
    auto log = std::make_shared<Recorders>();
    // Set before the flow exists: the first dialog check expects to find this very channel on the
    // clipboard.
    log->clipboard = https(BoardHosts::kArenaSite, "/someone/selftest");
    std::function<void(const std::string&)> keptSound;
    onMain([&] {
        world.model = std::make_unique<AppModel>(Prefs::open(world.folder / "prefs.json"));
        world.model->switchLibrary(KnownLibrary{"Test", KnownLibrary::standardised(world.folder),
                                                std::string(KnownLibrary::kOverrideChannel)});
        world.engine = BoardImports::make();
        // The fake site goes in before the flow is made, so no request started through the flow
        // can reach the real one. The gate is the world's own, which is how the checks can release
        // the pictures later.
        world.engine->setTransport(std::make_shared<GatedPictures>(fakeChannel(), world.pictures));
        world.flow = BoardImportFlow::make(BoardImportFlow::Runner::of(world.engine), BoardImportWindow::liveTasks());
        world.flow->clipboardText = [log] {
            std::lock_guard guard(log->lock);
            return std::optional<std::string>(log->clipboard);
        };
        world.flow->clipboardFiles = [log] {
            std::lock_guard guard(log->lock);
            return log->files;
        };
        world.flow->pasteFiles = [log](const std::vector<std::string>& paths) {
            std::lock_guard guard(log->lock);
            log->filePastes.insert(log->filePastes.end(), paths.begin(), paths.end());
        };
        world.flow->savePlain = [log](const std::vector<std::string>& links) {
            std::lock_guard guard(log->lock);
            log->plainSaves.insert(log->plainSaves.end(), links.begin(), links.end());
        };
        world.flow->pasteOther = [log] {
            std::lock_guard guard(log->lock);
            ++log->otherPastes;
        };
        // boardImportSound() gives a reference to a hook shared by the whole process, so the old
        // value is kept here and put back at the end. Otherwise later groups would go on writing
        // into this group's recorder.
        keptSound = boardImportSound();
        boardImportSound() = [log](const std::string& name) { log->sounds.push_back(name); };
        world.flow->attach(hostOf(world.model.get()));
    });
    if (workingChecks(world, *log)) cardTextChecks();
    // The flow goes before the model it points to, on the main thread where both were made. The
    // engine is let go after them, and the library folder is deleted last, once nothing here holds
    // on to it.
    onMain([&] {
        boardImportSound() = keptSound;
        world.flow.reset();
        world.model.reset();
    });
    world.engine.reset();
    removeFolder(world.folder);
}

// --- the links part ----------------------------------------------------------------------------------------

void boardScreenLinks() {
    const auto links = [](std::string_view text) { return BoardImportFlow::linksInText(text); };
    check("links: www. and a shouting scheme read as addresses",
          links("www.a.io HTTPS://b.io/C") == std::vector<std::string>{"https://www.a.io", "https://b.io/C"});
    check("links: a word is not an address", links("clip.mp4 https:// hello").empty());
    // Splits at spaces, tabs and line breaks, and a run of them yields no empty words. Its count
    // is compared with the number of links: equal means the text is nothing but addresses.
    const auto pieces = [](std::string_view text) {
        std::vector<std::string> found;
        std::string word;
        for (char c : text) {
            if (c == ' ' || c == '\n' || c == '\t') {
                if (!word.empty()) found.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        // The last word has no separator after it, so the loop leaves it behind and it is added
        // here. A text that ends in a space has nothing left to add.
        if (!word.empty()) found.push_back(word);
        return found;
    };
    const std::string twoLines = " https://a.io\nhttps://b.io ";
    const std::string sentence = "see https://a.io";
    check("links: only addresses, or words with one in them",
          pieces(twoLines).size() == 2 && links(twoLines).size() == 2 && pieces(sentence).size() == 2 &&
              links(sentence).size() != 2 && pieces("").empty());
    check("links: a clipboard's text with an address wins",
          BoardImportFlow::clipboardChoice(std::string("https://a.io"), std::string("https://b.io"), false) ==
              std::string("https://a.io"));
    check("links: the address behind a page's name",
          BoardImportFlow::clipboardChoice(std::string("A page"), std::string("https://a.io"), false) ==
              std::string("https://a.io"));
    // Differs from the check before in the last argument, which says that a picture was copied.
    // With it set, the text is kept and the address beside it is not chosen.
    check("links: a copied picture's address is left alone",
          BoardImportFlow::clipboardChoice(std::string("A picture"), std::string("https://a.io/p.png"), true) ==
              std::string("A picture"));
    check("links: a file address is not a web one",
          BoardImportFlow::clipboardChoice(std::string("b.png"), std::string("file:///a/b.png"), false) ==
              std::string("b.png"));
    check("links: Add link takes an address with or without https://",
          linkFromText(" https://a.io/x ") == std::string("https://a.io/x") &&
              linkFromText("a.io/x") == std::string("https://a.io/x") &&
              linkFromText("www.a.io") == std::string("https://www.a.io") &&
              linkFromText("HTTP://a.io/x") == std::string("http://a.io/x"));
    bool refused = true;
    // The list covers different ways to fail: nothing typed, no dot, two words, a scheme other
    // than the web's, a dot with nothing after it, and a scheme with no host. The loop stops at
    // the first one that is wrongly accepted.
    for (const char* text : {"", "hello", "two b.io", "ftp://a.io", "file:///a", "a.", "https://"})
        if (linkFromText(text)) {
            refused = false;
            break;
        }
    check("links: Add link refuses what isn't one", refused);
    check("links: the dialog names where it saves",
          addLinkLine(std::string("Posters")) == "Paste a link to save it to Posters.");
    // A single space counts as an empty clipboard. The check compares the two reasons only with
    // each other, so their wording can change freely.
    check("links: an empty clipboard and words get different reasons",
          BoardImportFlow::pasteRefusal(std::string(" ")) != BoardImportFlow::pasteRefusal(std::string("words")));

    std::vector<std::string> handed;
    onMain([&] {
        AddLinkState state("", std::nullopt);
        state.onSave = [&](const std::string& link) { handed.push_back(link); };
        state.save();
        check("links: empty box — Save off, nothing happens, no red line",
              !state.canSave() && !state.showsError() && handed.empty());
        // Save is on for any typed text, address or not. The judgement waits until Save is
        // pressed, so the red line does not appear while an address is still being typed.
        state.setText("words");
        check("links: half typed is not yet a mistake", state.canSave() && !state.showsError());
        state.save();
        check("links: Save on words shows the red line", state.showsError() && handed.empty());
        // A text field may report its value again without an edit. Only a text that differs from
        // the current one may clear the error, or the red line would vanish as soon as it was
        // shown.
        state.setText("words");
        check("links: the field handing the same words back keeps the red line", state.showsError());
        state.setText("words.com");
        check("links: typing clears the red line", !state.showsError());
        state.save();
        check("links: Save hands over the whole address", handed == std::vector<std::string>{"https://words.com"});
    });

    const fs::path folder = makeTempLibrary("linksaves");
    const std::string page = "http://127.0.0.1:9/page";
    // The list of pending saves is shared by the process and may already hold entries. Comparing
    // with this snapshot, instead of expecting an empty list, tests only what the saves below
    // leave behind.
    const std::vector<std::string> before = PendingSaves::shared().ids();
    const LinkSaveResult first = LinkSave::saveLinks({page}, folder, std::nullopt);
    check("links: saved with no board open", first.saved.size() == 1 && first.saved[0].url == page &&
                                                 first.saved[0].folder.value_or("").empty() && first.failed == 0);
    // The link was already in the library, but on no board. Saving it with a board open files it
    // there and reports it under saved, not under already.
    const LinkSaveResult filed = LinkSave::saveLinks({page}, folder, std::string("Posters"));
    check("links: a link with no board goes on the open one",
          !filed.saved.empty() && filed.saved[0].folder == std::string("Posters") && filed.already.empty());
    // Looks the item up through a new Importer on the folder, so the board is confirmed from the
    // library as well as from the result the save returned.
    const auto written = Importer(folder).savedLinkItem(page);
    check("links: …and it's written down", written && written->folder == std::string("Posters"));
    check("links: nothing is left waiting for an answer", PendingSaves::shared().ids() == before);
    // Once on a board, a link is not moved by a save from another one. The answer names "Posters",
    // where it is, and not "Other", where it was asked for.
    const LinkSaveResult stays = LinkSave::saveLinks({page}, folder, std::string("Other"));
    check("links: on another board it stays, and says which",
          stays.saved.empty() && stays.already == std::vector<std::optional<std::string>>{std::string("Posters")} &&
              LinkSave::alreadyText(stays.already) == "Already in Posters");
    const LinkSaveResult two = LinkSave::saveLinks({"http://127.0.0.1:9/two"}, folder, std::string("Posters"));
    check("links: a new link lands on the open board",
          !two.saved.empty() && two.saved[0].folder == std::string("Posters"));
    // A count of 1 is left out of the wording while 3 is spelled out. A board is named only when
    // there is one to name: no board, or two different ones as with "A" and "B", falls back to
    // "your library".
    check("links: the words count",
          LinkSave::savedText(1, std::nullopt) == "Saved to All" &&
              LinkSave::savedText(3, std::string("Posters")) == "Saved 3 to Posters" &&
              LinkSave::alreadyText({std::nullopt}) == "Already in your library" &&
              LinkSave::alreadyText({std::string("A"), std::string("B")}) == "Already in your library" &&
              LinkSave::failedText(2) == "Couldn't save 2 links");
    // A file where the save looks for a folder.
    try {
        writeReplacing(folder / "a-file", "");
    } catch (...) {
        // Ignored: without the file there is no folder either, and the save fails the same way.
    }
    const LinkSaveResult unwritable =
        LinkSave::saveLinks({"http://127.0.0.1:9/three"}, folder / "a-file", std::nullopt);
    // The save reports the trouble in its result instead of throwing: one link given, one failed,
    // none saved.
    check("links: a save that can't be written counts as failed, not as nothing",
          unwritable.failed == 1 && unwritable.saved.empty());
    removeFolder(folder);
}

} // namespace

void boardScreenChecks() {
    // Board hosts answer as public ones, through the fake site only; no link save reads its page.
    const NetGuard::Resolver resolver = NetGuard::setResolver([](const std::string&, int) {
        return std::optional<std::vector<IPAddress>>(
            std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}});
    });
    const LinkPreviews::Worker worker =
        LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
    boardScreens();
    boardScreenLinks();
    // Preview work is queued and can outlast the save that asked for it. It has to drain before
    // the real worker and resolver return, or a left-over operation could run with them and go out
    // to the network.
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    LinkPreviews::setWorker(worker);
    NetGuard::setResolver(resolver);
}

} // namespace roza::SelfTest
