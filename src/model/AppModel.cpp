#include "model/AppModel.h"

#include "base/Clock.h"
#include "base/Collator.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/LetGo.h"
#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/Meanings.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "base/WorkInbox.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "bridge/AIAccess.h"
#include "desktop/OpenInBrowser.h"
#include "intake/LinkCovers.h"
#include "intake/LooksReader.h"
#include "intake/PaletteReader.h"
#include "intake/TextReader.h"
#include "kit/Sounds.h"
#include "library/JournalCheck.h"
#include "library/JournalTurn.h"
#include "library/LibraryEnter.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "model/CloudBackupState.h"
#include "model/KeepOnMacState.h"
#include "model/LinkCoverProgress.h"
#include "model/plain/DiskLook.h"
#include "model/plain/LookAlikeSearch.h"
#include "model/plain/QuietReload.h"
#include "model/plain/SearchResults.h"
#include "model/UserActivityFilter.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/LaunchClock.h"
#include "prefs/MemoryTrim.h"
#include "prefs/Prefs.h"
#include "sync/SharedFolderRunner.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace roza {

std::function<void(const std::filesystem::path&)> AppModel::beforeRead;
std::function<void(const std::filesystem::path&)> AppModel::afterLookStamp;
std::function<void()> AppModel::openLibrarySettings;
AppModel::Timings AppModel::timings;

namespace {

// The cloud service keeping a folder, in the user's words.
std::optional<std::string> cloudServiceName(const std::filesystem::path& folder) {
    std::optional<CloudPlace> place = CloudPlace::classifyByPath(folder, Places::home());
    if (!place) return std::nullopt;
    return std::string(CloudPlace::progressWord(place));
}

// The repeating look at the disk: holds the model only through `alive`, and stops once it is gone.
void scheduleLook(std::weak_ptr<AppModel*> alive) {
    MainTimer::after(
        AppModel::timings.look,
        [alive] {
            auto held = alive.lock();
            if (!held || !*held) return;
            (*held)->lookAtDisk();
            scheduleLook(alive);
        },
        AppModel::timings.lookTolerance);
}

const ItemList& noItems() {
    static const ItemList none;
    return none;
}

// The index kept in `slot` from now on. The one it held goes off the main thread: the last holder
// of an index frees its map of ids and the runs no later index shares, a walk of the whole library.
void keepIndex(std::shared_ptr<const LibraryQuery>& slot, std::shared_ptr<const LibraryQuery> index) {
    if (slot == index) return;
    if (slot) letGoOnPool(slot);
    slot = std::move(index);
}

// A first reading's grid and sidebar counts, made beside the index of its orders when the launch's read
// is taken before it has read the folder.
struct FirstLook {
    std::optional<SidebarRules::Counter> counted;
    std::optional<FirstGrid> grid;
};

// The card shapes of every item, made on the drawing pool while the sidebar's items are counted and
// `beside` runs: each walks every item, and one after another they held a million items' first cards
// some 15 ms longer, 25 ms more on a busy machine.
void shapeAndCount(const ItemList& items, FirstGrid& grid, SidebarRules::Counter& counted,
                   const std::function<void()>& beside) {
    auto shapes = std::make_shared<std::packaged_task<void()>>([&grid, &items] { grid.shapes.of(items, true); });
    std::future<void> shaped = shapes->get_future();
    ThreadPool::drawing().async([shapes] { (*shapes)(); });
    // Waited for however this ends, as the shapes are made into the caller's `grid` (once handed to the pool: a
    // task that never went there would never end).
    struct Awaited {
        std::future<void>& task;
        ~Awaited() {
            if (task.valid()) task.wait();
        }
    } awaited{shaped};
    ThreadPool::userInitiated().parallelFor(2, [&](std::size_t part) {
        if (part == 0)
            counted.count(items);
        else
            beside();
    });
    shaped.get();
}

} // namespace

namespace {

// The verified package goes to the desktop's package installer, which asks the user; the program
// then quits so the new version can take its place.
UpdaterSetup desktopUpdaterSetup() {
    UpdaterSetup setup;
    setup.openPackage = [](const std::filesystem::path& package, std::function<void(bool)> taken) {
        openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(package.string())),
                        [taken = std::move(taken)](bool took, const std::string&) { taken(took); });
    };
    setup.quit = [] { QCoreApplication::quit(); };
    return setup;
}

} // namespace

AppModel::AppModel(std::shared_ptr<Prefs> prefs)
    : prefs_(std::move(prefs)), searchCue_(std::make_unique<SearchSettledCue>([] {
          Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::searchSettled); });
      })),
      updater_(prefs_, desktopUpdaterSetup()), alive_(std::make_shared<AppModel*>(this)) {
    // The quiet reload waits for the user to pause; it learns of their input from this filter.
    UserActivityFilter::installOnce();
    sidebarCollapsed_ = prefs_->flag(PrefKeys::sidebarCollapsed);
    sidebarWidth_ = prefs_->number(PrefKeys::sidebarWidth);
    inspectorOpen_ = prefs_->flag(PrefKeys::inspectorOpen) ||
                     Environment::value("ROZA_INSPECTOR") == std::optional<std::string>("open");
    inspectorWidth_ = prefs_->number(PrefKeys::inspectorWidth);

    const JSONValue saved = prefs_->value(PrefKeys::view);
    view_ = LibraryViewState::fromSaved(saved);
    if (LibraryViewState::needsRewrite(saved)) LibraryViewState::save(*prefs_, view_);
    // Overrides of the rendering checks; never saved.
    if (auto fit = Environment::value("ROZA_GRID_FIT"))
        view_.layout = *fit == "fixed" ? LibraryViewState::Fit::uniform : LibraryViewState::Fit::masonry;
    if (auto tiles = Environment::value("ROZA_GRID_TILES"))
        if (auto columns = wholeDecimal(*tiles))
            view_.cols = static_cast<int>(
                std::clamp<long long>(*columns, LibraryViewState::kFewestColumns, LibraryViewState::kMostColumns));
    recentIds_ = recentIdsIn(prefs_->value(PrefKeys::recent));
}

AppModel::~AppModel() { *alive_ = nullptr; }

template <class T> void AppModel::assign(T& field, T value, Field which) {
    if (field == value) return;
    field = std::move(value);
    emit changed(which);
}

void AppModel::setLibrary(std::optional<KnownLibrary> library) { assign(library_, std::move(library), Field::library); }

void AppModel::setReading(std::optional<LibraryReading> reading) {
    const bool sameLibrary = reading && reading_ && reading->root() == reading_->root();
    reading_ = std::move(reading);
    // AI apps read the library the window shows.
    AIAccess::shared().setOpenLibrary(reading_ ? std::optional<std::filesystem::path>(reading_->root()) : std::nullopt);
    // The next index is built over this one, which holds most of the same items.
    if (queryCache_) keepIndex(priorIndex_, std::move(queryCache_));
    if (!sameLibrary && priorIndex_) letGoOnPool(priorIndex_);
    queryCache_.reset();
    countsCounted_ = false;
    emit changed(Field::reading);
}

AppModel::Counts AppModel::countsOf(const ItemList& items) { return SidebarRules::counts(items); }

const AppModel::Counts& AppModel::counts() {
    if (!countsCounted_) counter_.count(items());
    countsCounted_ = true;
    return counter_.counts();
}

std::string AppModel::searchLanguage() { return Collator::userLocale(); }

void AppModel::scheduleQuietReload() { QuietReload::shared().schedule(); }

const ItemList& AppModel::items() const { return reading_ ? reading_->manifest().items : noItems(); }
std::vector<std::string> AppModel::tags() const {
    return reading_ ? reading_->manifest().tags : std::vector<std::string>{};
}
std::vector<std::string> AppModel::folders() const {
    return reading_ ? reading_->manifest().folders : std::vector<std::string>{};
}

void AppModel::reloadLibrary() {
    if (!library_) return;
    startDiskWatch();
    const KnownLibrary read = *library_;
    std::shared_ptr<const LibraryQuery> prior;
    if (reading_ && reading_->root() == read.path) prior = queryCache_ ? queryCache_ : priorIndex_;
    if (!reading_) watchOpening(read);
    const std::uint64_t generation = generations_.begin();
    // A first reading's sidebar counts and card shapes walk every item: made here, off the main
    // thread, with the places of the window's search when it is a plain one. Later readings make
    // again only the few runs of items a change touched.
    const bool first = !reading_;
    const LibraryScope scope = scopeFor(route_);
    const bool plain = scope != LibraryScope::saved && scope != LibraryScope::recent &&
                       filterFor(route_, query_, view_) == LibraryFilter();
    std::optional<LibrarySort> plainSort = first && plain ? std::optional(view_.sort) : std::nullopt;
    // The read the launch started is taken over once it has ended, on its own thread: a thread of the
    // pool waiting for it would be one fewer for the rest of it (the slices after the first, the
    // repair), which the first cards wait for.
    // The launch's read, taken before it has read the folder, makes the first grid and counts beside the index of
    // its orders.
    const auto early = first ? std::make_shared<FirstLook>() : nullptr;
    auto afterRead = [alive = alive_, read, prior, generation, first, scope, plainSort,
                      early](std::optional<FirstReading::Task> launchRead) {
        std::optional<PreparedReading> prepared;
        try {
            if (beforeRead) beforeRead(read.path);
            prepared = launchRead ? launchRead->get() : PreparedReading::make(read.path, prior.get());
        } catch (const std::exception&) {
            // A read always yields a reading; a failed one (a launch-time read) is simply not shown,
            // and the looks after it read the folder again.
            return;
        }
        // The stamp the read took before it began, so a change made during it is seen by the next look.
        // The launch-time read took none: the first look after it reads the folder once more.
        std::string stamp = launchRead ? std::string() : prepared->stamp;
        std::optional<SidebarRules::Counter> counted;
        std::optional<FirstGrid> grid;
        if (early && early->grid) {
            grid = std::move(early->grid);
            counted = std::move(early->counted);
        }
        // The index keeps a plain search's places: the window's first search finds them made, and
        // the grid the room for as many cards.
        std::shared_ptr<const std::vector<std::uint32_t>> places;
        const auto place = [&] {
            if (!plainSort) return;
            places = prepared->query.runPlaces(scope, LibraryFilter(), *plainSort, {}, {}, {}, 0, Calendar::current());
            // And the place shown of each item, which the window's first look-up of an item asks.
            if (const auto table = prepared->query.placeTableOf(places))
                table->of(*places, prepared->query.items().size());
        };
        if (first && !grid) {
            shapeAndCount(prepared->reading.manifest().items, grid.emplace(), counted.emplace(), place);
        } else {
            place();
        }
        if (grid && places) grid->makeRoom(places->size());
        MainActor::post([alive, read, generation, stamp = std::move(stamp), prepared = std::move(*prepared), prior,
                         counted = std::move(counted), grid = std::move(grid)]() mutable {
            AppModel* model = *alive;
            if (!model) {
                PreparedReading::indexWordsAside(std::move(prepared), prior);
                return;
            }
            model->publishReading(read, generation, stamp, std::move(prepared), prior, std::move(counted),
                                  std::move(grid));
        });
    };
    const auto beside = [early](const LibraryReading& reading) {
        FirstLook look;
        shapeAndCount(reading.manifest().items, look.grid.emplace(), look.counted.emplace(), [] {});
        *early = std::move(look);
    };
    if (first &&
        FirstReading::shared().takeWhenRead(
            read.path, [afterRead](FirstReading::Task launchRead) { afterRead(std::move(launchRead)); }, beside))
        return;
    ThreadPool::userInitiated().async([afterRead] { afterRead(std::nullopt); });
}

void AppModel::publishReading(const KnownLibrary& read, std::uint64_t generation, const std::string& stamp,
                              PreparedReading prepared, std::shared_ptr<const LibraryQuery> prior,
                              std::optional<SidebarRules::Counter> counted, std::optional<FirstGrid> grid) {
    const bool sameLibrary = library_ && library_->path == read.path;
    const bool reached = sameLibrary && generations_.reach(generation);
    const Manifest& manifest = prepared.reading.manifest();
    // No save leaves a blank list: one read blank is a save in place caught before its first byte.
    const bool listWasCut = manifest.fileUnreadable || prepared.reading.listBlank();
    std::optional<ShownReading> shown;
    if (reading_) shown = ShownReading{reading_->root(), reading_->manifest().items.size()};
    const Publication publication = decidePublication(library_ ? std::optional(library_->path) : std::nullopt,
                                                      {read.path, listWasCut, manifest.items.size()}, reached, shown);
    // A reading that is not shown says its line all the same, as every prepared reading does (its
    // words are indexed aside). The reload says nothing to the person and writes nothing: a damaged
    // list is copied aside by the first change that reads it (LibraryStore::readManifest).
    if (publication == Publication::dropped) return PreparedReading::indexWordsAside(std::move(prepared), prior);
    if (stamp != seenOnDisk_) readAgain_ = false;
    seenOnDisk_ = stamp;
    listWasCut_ = listWasCut;
    if (publication == Publication::keptShown) return PreparedReading::indexWordsAside(std::move(prepared), prior);
    auto index = std::make_shared<const LibraryQuery>(std::move(prepared.query));
    // The counts of the list read: the shown list's count brings them over the changes ahead of it.
    if (counted) {
        SidebarRules::Counter before = std::exchange(counter_, std::move(*counted));
        letGoOnPool(before);
    }
    firstGrid_ = std::move(grid);
    setReading(readingWithAhead(prepared.reading));
    FirstReading::shared().letGoUnless(read.path);
    assign(opening_, std::optional<LibraryOpening>(), Field::opening);
    if (library_) KeepOnMacState::shared().consider(*library_, this);
    // With changes still on their way shown over the reading, the index is built over what is
    // shown, from the one the read made.
    if (reading_->sharedManifest() == prepared.reading.sharedManifest())
        keepIndex(queryCache_, std::move(index));
    else
        keepIndex(priorIndex_, std::move(index));
    assign(readMilliseconds_, std::optional(prepared.readMilliseconds), Field::readMilliseconds);
    LaunchClock::shared().mark("library-shown");
    indexWords(prepared.reading, prepared.readMilliseconds, std::move(prior));
    openRoute();
    // The AI-app access learns the open library's folder here.
    warmUpMeanings();
    startEnrichment(prepared.reading);
}

void AppModel::indexWords(const LibraryReading& reading, std::int64_t readMilliseconds,
                          std::shared_ptr<const LibraryQuery> prior) {
    std::shared_ptr<const LibraryQuery> orders = queryCache_;
    auto promise = std::make_shared<std::promise<std::shared_ptr<const LibraryQuery>>>();
    keepIndex(wordsFor_, orders);
    // The index of words before this one goes off the main thread too.
    if (wordsIndex_.valid()) letGoOnPool(wordsIndex_);
    wordsIndex_ = promise->get_future().share();
    // Behind the window's thread: the cards are shown, and at a million items the index's parts,
    // beside it at its own priority, held the processors its next turns needed.
    ThreadPool::background().async([alive = alive_, reading, readMilliseconds, prior, orders, promise] {
        std::shared_ptr<const LibraryQuery> words;
        try {
            // Over the index before, or else the reading's own index of orders, whose traits, times
            // and orders the words index then shares rather than holds again.
            words = std::make_shared<const LibraryQuery>(
                PreparedReading::indexWords(reading, readMilliseconds, prior ? prior.get() : orders.get()));
            // The grid finds ids through it, and through the index of orders it shows until these
            // words arrive: made here for both, rather than on the window's thread at its first look
            // (a million ids take some 130 ms).
            words->firstById();
            // The window's plain search over the same items, with its table of places, holds for it.
            if (orders) {
                words->takePlainRunOf(*orders);
                words->lendFirstPlacesTo(*orders);
            }
        } catch (const std::exception&) {
            // No index: searches read the items' words as they go, and the next reading indexes again.
        }
        promise->set_value(words);
        if (!words) return;
        MainActor::post([alive, orders, words]() mutable {
            AppModel* model = *alive;
            if (model && model->queryCache_ == orders) {
                keepIndex(model->queryCache_, words);
                // The same items in the same order, now with their words: a search shown meanwhile answers.
                emit model->changed(Field::query);
            }
            // No search waits for these words any more: the index of orders they were for goes, with
            // what it held of its own (a million items' places by id, when it made them).
            if (model && model->wordsFor_ == orders) keepIndex(model->wordsFor_, nullptr);
            letGoOnPool(orders);
            letGoOnPool(words);
        });
        // The orders of every item are made here, off the main thread, so a pick of the sort finds them.
        words->makeOrders();
        if (PreparedReading::madeMostAnew(*words)) MemoryTrim::releaseFreeMemory();
    });
}

void AppModel::warmUpMeanings() {
    ThreadPool::utility().async([] {
        Meanings::shared().loadEmbedding();
        LaunchClock::shared().mark("meanings-ready");
    });
}

void AppModel::startEnrichment(const LibraryReading& reading) {
    // Each pass keeps to one run per folder; when it has something new, the window reloads quietly.
    // A list that did not read whole takes no change, so the passes that would write it do not start
    // (nor read it again for each link or picture).
    const bool writable = canWriteLibrary() && !reading.manifest().fileUnreadable;
    // Whether each pass has work is found by walks of the whole list: off the main thread, as every
    // reading (after each change too) starts them.
    ThreadPool::utility().async([read = reading, writable] { startEnrichmentOf(read, writable); });
}

void AppModel::startEnrichmentOf(const LibraryReading& read, bool writable) {
    auto quietReload = [] { MainActor::post([] { scheduleQuietReload(); }); };
    // The words pass reports each batch it wrote rather than its end: a long pass shows its words
    // as it goes, and the quiet reload's spacing folds the batches into one reload every 10 seconds.
    if (writable && read.anyWaitsForWords()) TextReader::shared().recognise(read.root(), quietReload);
    if (writable && PaletteReader::shared().hasWork(read))
        PaletteReader::shared().readLibrary(read.root(), quietReload);
    // The looks live outside the library folder, so even a library that is only read gets them.
    LooksReader::shared().readLibrary(read, quietReload);
    if (!writable) return;
    std::vector<std::string> links = LinkCovers::shared().cover(read.manifest().items, read.root());
    LinkCovers::shared().fill(
        std::move(links), read.root(),
        [root = read.root()](std::size_t done, std::size_t total) {
            MainActor::post([root, done, total] { LinkCoverProgress::shared().report(root, done, total); });
        },
        {}, quietReload);
}

void AppModel::setRoute(Route route) {
    if (route_ == route) return;
    assign(route_, std::move(route), Field::route);
    openRoute();
}

void AppModel::setFocusedItem(std::optional<std::string> id) {
    assign(focusedItem_, std::move(id), Field::focusedItem);
}

void AppModel::setQuery(std::string query) {
    assign(query_, std::move(query), Field::query);
    searchCue_->queryChanged(query_);
}

void AppModel::setView(LibraryViewState view) {
    if (view_ == view) return;
    LibraryViewState before = view_;
    view_ = std::move(view);
    emit changed(Field::view);
    LibraryViewState::saveIfChanged(*prefs_, before, view_);
}

void AppModel::setSelection(std::set<std::string> ids) { assign(selection_, std::move(ids), Field::selection); }

ShownItems AppModel::shownItems() {
    const bool typed = !words(LibraryQuery::folded(query_)).empty();
    const std::vector<std::string> recent = recentIdsIn(prefs_->value(PrefKeys::recent));
    const Calendar calendar = Calendar::current();
    return roza::searchResults(searchIndex(typed), {route_, query_, view_, recent, wallSeconds(), calendar});
}

ItemList AppModel::searchResults() { return shownItems().toList(); }

std::shared_ptr<const LibraryQuery> AppModel::searchIndex() { return searchIndex(true); }

std::shared_ptr<const LibraryQuery> AppModel::searchIndex(bool words) {
    if (words && queryCache_ && !queryCache_->findsWords() && queryCache_ == wordsFor_ && wordsIndex_.valid()) {
        // The reading's index of words, once the pool has made it. Until then the window does not
        // wait for the pool, which a busy machine may keep from running: the words are indexed here
        // over the last index of words, as an edit's are, at the cost of the runs the reading changed.
        // Only a library's first reading, with no index of words before it, waits for its own.
        const bool made = wordsIndex_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!made && priorIndex_ && priorIndex_->findsWords())
            letGoOnPool(queryCache_);
        else if (auto index = wordsIndex_.get())
            keepIndex(queryCache_, std::move(index));
    }
    if (queryCache_) return queryCache_;
    // Over the index before: its runs of entries that the change left alone come as they are. An
    // index of orders is enough until words are asked for; then the last index of words lends its
    // entries, the one on its way once it is there.
    // The look labels come with the lender: an index built fresh without them would miss the words
    // of the looks after every edit until the next reading from disk brought them back.
    std::shared_ptr<const LibraryQuery> prior = std::move(priorIndex_);
    std::shared_ptr<const LibraryQuery> lender = prior && prior->findsWords() ? prior : nullptr;
    if (!lender && wordsIndex_.valid() && wordsIndex_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        lender = wordsIndex_.get();
    const bool withWords = words || lender || !prior;
    const LibraryQuery* previous = withWords ? (lender ? lender.get() : prior.get()) : prior.get();
    queryCache_ = std::make_shared<const LibraryQuery>(
        items(), searchLanguage(),
        LibraryQuery::SharedLabels(lender ? lender->labels() : std::make_shared<const ItemLabels>()), previous,
        withWords ? LibraryQuery::Depth::words : LibraryQuery::Depth::orders);
    return queryCache_;
}

bool AppModel::isNarrowed() const { return roza::isNarrowed(route_, view_); }

std::vector<SearchChip> AppModel::chips() const { return SearchChip::makeChips(route_, view_); }

void AppModel::removeChip(const SearchChip& chip) {
    if (auto route = chip.routeAfterRemoval()) setRoute(*route);
    for (auto& view : chip.viewsAfterRemoval(view_)) setView(std::move(view));
}

bool AppModel::takeColourWord() {
    auto word = typedColourWord(query_);
    if (!word) return false;
    // The colour and its cleared code in one change of the view: the grid reads and the view saves once.
    LibraryViewState coloured = view_;
    coloured.color = *word;
    coloured.colorHex.reset();
    setView(coloured);
    setQuery("");
    return true;
}

void AppModel::clearNarrowing() { setView(view_.withoutPanelNarrowing()); }

void AppModel::clearSearch(bool keepBoard) {
    setQuery("");
    setView(view_.withoutNarrowing());
    if (route_.kind() == Route::Case::tag || (route_.kind() == Route::Case::board && !keepBoard)) setRoute(Route());
}

void AppModel::noteRecent(const std::string& id) {
    std::vector<std::string> recent{id};
    for (const auto& other : recentIds_)
        if (other != id && recent.size() < kRecentKept) recent.push_back(other);
    JSONValue::Array stored;
    for (const auto& entry : recent) stored.push_back(JSONValue::string(entry));
    assign(recentIds_, std::move(recent), Field::recentIds);
    prefs_->set(PrefKeys::recent, JSONValue::array(std::move(stored)));
}

void AppModel::setSidebarCollapsed(bool collapsed) {
    assign(sidebarCollapsed_, collapsed, Field::sidebarCollapsed);
    prefs_->set(PrefKeys::sidebarCollapsed, JSONValue::boolean(collapsed));
}

void AppModel::setInspectorOpen(bool open) {
    assign(inspectorOpen_, open, Field::inspectorOpen);
    prefs_->set(PrefKeys::inspectorOpen, JSONValue::boolean(open));
}

void AppModel::setSidebarWidth(double width) { assign(sidebarWidth_, width, Field::sidebarWidth); }
void AppModel::setInspectorWidth(double width) { assign(inspectorWidth_, width, Field::inspectorWidth); }

void AppModel::saveSidebarWidth() {
    prefs_->set(PrefKeys::sidebarWidth, JSONValue::integer(static_cast<std::int64_t>(sidebarWidth_)));
}

void AppModel::saveInspectorWidth() {
    prefs_->set(PrefKeys::inspectorWidth, JSONValue::integer(static_cast<std::int64_t>(inspectorWidth_)));
}

AppModel::GridArrangement AppModel::gridArrangement() const {
    return {view_.sort, view_.layout == LibraryViewState::Fit::uniform, view_.cols};
}

void AppModel::setHiddenTop(double points) { assign(hiddenTop_, points, Field::hiddenTop); }
void AppModel::setFullScreen(bool fullScreen) { assign(fullScreen_, fullScreen, Field::fullScreen); }
void AppModel::setMenuBarDrop(double points) { assign(menuBarDrop_, points, Field::menuBarDrop); }

void AppModel::setGridArrangement(LibrarySort sort, bool uniform, int columns) {
    LibraryViewState next = view_;
    next.sort = sort;
    setView(next);
    next.layout = uniform ? LibraryViewState::Fit::uniform : LibraryViewState::Fit::masonry;
    setView(next);
    next.cols = columns;
    setView(next);
}

void AppModel::setLastError(std::optional<std::string> error) {
    assign(lastError_, std::move(error), Field::lastError);
}

// --- opening and switching --------------------------------------------------------------------------

void AppModel::openAtLaunch() {
    std::optional<KnownLibrary> current = KnownLibrary::current();
    if (!current) return;
    setLibrary(std::move(current));
    tidyOpenedLibrary();
    reloadLibrary();
    updater_.start();
    // The backup state and the sync settings start here with the first library.
    CloudBackupState::shared().attach(*this);
    SharedFolderRunner::shared().update(library_->path);
}

std::optional<std::string> AppModel::refusalToOpen(const std::filesystem::path& folder) {
    if (LibraryEnter::isBeingDeleted(folder)) return std::string(LibraryEnter::kOpenDeletingText);
    return std::nullopt;
}

bool AppModel::mayOpen(const std::filesystem::path& folder) {
    std::optional<std::string> refusal = refusalToOpen(folder);
    if (!refusal) return true;
    setLastError(std::move(refusal));
    return false;
}

void AppModel::switchLibrary(const KnownLibrary& next) {
    if (!mayOpen(next.path)) return;
    const bool first = !library_;
    const bool sameFolder = library_ && library_->path == next.path;
    if (!sameFolder && library_ && reading_ && reading_->root() == library_->path) cameFrom_ = library_;
    setLibrary(next);
    setReading(std::nullopt);
    setSelection({});
    setFocusedItem(std::nullopt);
    setRoute(Route());
    if (!sameFolder) {
        setQuery("");
        LibraryViewState view = view_;
        view.similar.reset();
        setView(std::move(view));
    }
    // The boards' views stay in memory across switches, so a read-only library's board keeps its
    // mode and camera for when it is shown again.
    tidyOpenedLibrary();
    reloadLibrary();
    // The viewer (its quick look and full view close on another folder) and the settings window's
    // library pane hear of the switch here, the shared-folder runner of the new folder; a first
    // opening also starts the updater and the backup state.
    emit switched(!sameFolder);
    SharedFolderRunner::shared().update(library_ ? std::optional(library_->path) : std::nullopt);
    if (first) {
        updater_.start();
        CloudBackupState::shared().attach(*this);
    }
}

void AppModel::tidyOpenedLibrary() {
    if (!library_ || !canWriteLibrary()) return;
    // The journal's look at the list waits for the launch-time read of it, and then takes it from the
    // read cache instead of parsing it a second time beside it, before the first cards.
    std::optional<FirstReading::Task> launchRead = FirstReading::shared().peek(library_->path);
    ThreadPool::utility().async([folder = library_->path, launchRead] {
        if (launchRead) launchRead->wait();
        {
            LibraryLine::Guard line(folder, LibraryLine::Scope::canvas);
            BoardCanvas::dropSetAside(folder);
        }
        // The sync identity, the journal base and "ids.json", each under the folder's own line.
        try {
            Journal::prepareLibrary(folder);
        } catch (const std::exception&) {
            // tidying is best effort; the library opens either way
        }
        // The canvas changes made while the library was closed, or elsewhere.
        CanvasJournal::recoverCanvases(folder);
    });
}

void AppModel::watchOpening(const KnownLibrary& library) {
    if (watchingOpening_ == library.path) return;
    watchingOpening_ = library.path;
    runOpeningWatch(library.path);
}

void AppModel::runOpeningWatch(const std::filesystem::path& folder) {
    std::weak_ptr<AppModel*> weak = alive_;
    MainTimer::after(timings.openingNote, [weak, folder] {
        auto alive = weak.lock();
        AppModel* model = alive ? *alive : nullptr;
        if (!model) return;
        if (!model->library_ || model->library_->path != folder || model->reading_) {
            model->endOpeningWatch(folder);
            return;
        }
        LibraryOpening note{uuidString(), model->library_->name, cloudServiceName(folder),
                            model->cameFrom_ && model->cameFrom_->path != folder, false};
        const std::string id = note.id;
        model->assign(model->opening_, std::optional(std::move(note)), Field::opening);
        MainTimer::after(timings.openingStall, [weak, folder, id] {
            auto alive = weak.lock();
            AppModel* model = alive ? *alive : nullptr;
            if (!model) return;
            if (model->library_ && model->library_->path == folder && !model->reading_ && model->opening_ &&
                model->opening_->id == id) {
                LibraryOpening stalled = *model->opening_;
                stalled.stalled = true;
                model->assign(model->opening_, std::optional(std::move(stalled)), Field::opening);
            }
            model->endOpeningWatch(folder);
        });
    });
}

void AppModel::endOpeningWatch(const std::filesystem::path& folder) {
    if (watchingOpening_ == folder) watchingOpening_.reset();
}

void AppModel::retryOpening() {
    if (!library_) return;
    assign(opening_, std::optional<LibraryOpening>(), Field::opening);
    watchingOpening_.reset();
    reloadLibrary();
}

void AppModel::cancelOpening() {
    assign(opening_, std::optional<LibraryOpening>(), Field::opening);
    if (cameFrom_ && (!library_ || cameFrom_->path != library_->path)) {
        switchLibrary(*cameFrom_);
        return;
    }
    if (openLibrarySettings) openLibrarySettings();
}

void AppModel::openRoute() {
    // The board the route names, when the reading holds it: its model is read again, or made after
    // the one before was saved. A route away from a board saves its model and drops it, unless the
    // board left the library's list, whose model is dropped unsaved.
    auto listed = [this](const std::string& board) {
        if (!reading_) return false;
        for (const std::string& folder : reading_->manifest().folders)
            if (Route::board(folder) == Route::board(board)) return true;
        return false;
    };
    // The board's folder is the library's, so that while the library's first reading is on its way its
    // board opens from there; a reading given without a library keeps its own root.
    std::optional<std::filesystem::path> root;
    if (library_)
        root = library_->path;
    else if (reading_)
        root = reading_->root();
    const bool onBoard = root && route_.kind() == Route::Case::board && (!reading_ || listed(route_.name()));
    if (onBoard && boardCanvas_ && Route::board(boardCanvas_->board()) == route_ && boardCanvas_->root() == *root) {
        boardCanvas_->reloadFromDisk();
        return;
    }
    const bool hadOne = boardCanvas_ != nullptr;
    if (boardCanvas_) {
        const bool sameLibrary = reading_ && boardCanvas_->root() == reading_->root();
        if (!sameLibrary || listed(boardCanvas_->board())) boardCanvas_->leave();
        boardCanvas_.reset();
    }
    if (onBoard && BoardCanvasLink::make()) {
        boardCanvas_ = BoardCanvasLink::make()(route_.name(), *root, canWriteLibrary());
        boardCanvas_->setOnMode([this](BoardCanvas::Mode) { emit changed(Field::boardCanvas); });
    }
    if (hadOne || boardCanvas_) emit changed(Field::boardCanvas);
}

void AppModel::settleBoardCanvas(const std::string& board) {
    using namespace std::chrono_literals;
    if (boardCanvas_ && Route::board(boardCanvas_->board()) == Route::board(board)) boardCanvas_->saveAndWait(10s);
}

// --- watching the disk ---------------------------------------------------------------------------------

void AppModel::startDiskWatch() {
    if (lookStarted_) return;
    lookStarted_ = true;
    scheduleLook(alive_);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lookWake_ = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) lookAtDisk();
        });
}

void AppModel::lookAtDisk() {
    if (!library_ || looking_) return;
    looking_ = true;
    ThreadPool::utility().async([alive = alive_, folder = library_->path] {
        std::string stamp = LibraryStore(folder).changeStamp();
        if (afterLookStamp) afterLookStamp(folder);
        MainActor::post([alive, folder, stamp = std::move(stamp)] {
            if (AppModel* model = *alive) model->judgeLook(folder, stamp);
        });
    });
}

void AppModel::judgeLook(const std::filesystem::path& folder, const std::string& stamp) {
    looking_ = false;
    DiskLook::Shown shown;
    if (library_) shown.library = library_->path;
    shown.hasReading = reading_.has_value();
    shown.seenOnDisk = seenOnDisk_;
    shown.readingDamaged = reading_ && reading_->manifest().fileUnreadable;
    shown.listWasCut = listWasCut_;
    shown.readAgain = readAgain_;
    if (!DiskLook{folder, stamp}.callsForReload(shown)) return;
    if (stamp == seenOnDisk_) readAgain_ = true;
    reloadLibrary();
}

// --- look-alikes -----------------------------------------------------------------------------------------

void AppModel::findLookAlikes(const std::string& id) {
    if (!library_ || !reading_) return;
    const auto& items = reading_->manifest().items;
    auto found = std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
    if (found == items.end()) return;
    ThreadPool::userInitiated().async([alive = alive_, folder = library_->path, reading = *reading_, item = *found] {
        LookAlikeSearch search = LookAlikeSearch::run(LooksReader::cacheURL(folder), reading, item);
        LookAlikeSearch::Outcome outcome = search.outcome(item);
        MainActor::post([alive, folder, outcome = std::move(outcome)] {
            AppModel* model = *alive;
            if (!model || !model->library_ || model->library_->path != folder) return;
            if (outcome.similar) {
                LibraryViewState view = model->view_;
                view.similar = outcome.similar;
                model->setView(std::move(view));
            }
            if (outcome.notice) model->setLastError(outcome.notice);
        });
    });
}

// --- the window's edits ------------------------------------------------------------------------------------

bool AppModel::canWriteLibrary() const { return roza::canWriteLibrary(library_, Channel::current().id); }

namespace {

// One queue for every edit the window makes, its own and the item panel's: two edits made one after
// the other (a rename, then a rename of the renamed board; a name typed in the panel, then the item
// moved in the grid) reach the disk in that order. It lives as long as the process.
SerialQueue& windowEdits() {
    static auto* edits = new SerialQueue("roza.window-edits");
    return *edits;
}

} // namespace

// A change of the list on the queue of edits. The first of a run of them to run (changes of one
// library, queued one right after the other) writes, in its one save, itself and the rest of the
// run, and tells them how it went; each then ends as that save did.
struct AppModel::ListWrite {
    std::function<bool(Manifest&)> change;
    std::filesystem::path folder;
    std::chrono::milliseconds quiet{0};
    std::chrono::milliseconds longest{0};
    std::chrono::steady_clock::time_point came;
    std::uint64_t number = 0;  // its place on the queue of edits
    std::uint64_t hurried = 0; // the asks to write what is held before it was queued
    bool written = false;
    // Whether its landing reads the list again: of a run written in one save, only the last does,
    // once the others have landed, so ten changes written together make one reading, not ten.
    bool reloads = true;
    std::exception_ptr error;
};

namespace {

using ListWrite = AppModel::ListWrite;

// The queue of edits' numbering and the changes of the list on it not written yet, by number. The
// window queues its edits without taking a lock the queue's thread holds, since that thread writes
// whole lists: the changes reach it through an inbox, and it keeps them itself.
class EditLine {
public:
    // Puts `work` on the queue of edits; `list` is the change of the list it writes, when it is one.
    void queue(SerialQueue::Work work, const std::shared_ptr<ListWrite>& list) {
        // Held by those who queue only: the numbers follow the order of the queue.
        std::lock_guard guard(queueing_);
        const std::uint64_t number = queued_.load() + 1;
        if (list) {
            list->number = number;
            list->came = std::chrono::steady_clock::now();
            list->hurried = hurried_.load();
            arrived_.give(list);
        }
        queued_.store(number);
        windowEdits().async(std::move(work));
        // A run held for what may follow sees what came: more of it, or another edit that ends it.
        arrived_.wake();
    }

    // Has the runs held for what may follow written now.
    void hurry() {
        hurried_.fetch_add(1);
        arrived_.wake();
    }

    // On the queue of edits: writes `mine` and the run behind it in one save, unless an earlier
    // change of its run wrote it; throws what that save threw.
    void write(const LibraryStore& store, const std::shared_ptr<ListWrite>& mine) {
        takeArrived();
        if (!mine->written) {
            hold(*mine);
            std::vector<std::shared_ptr<ListWrite>> taken;
            for (auto at = waiting_.find(mine->number);
                 at != waiting_.end() && at->first == mine->number + taken.size() && at->second->folder == mine->folder;
                 at = waiting_.erase(at))
                taken.push_back(at->second);
            std::vector<LibraryStore::ListChange> changes;
            changes.reserve(taken.size());
            for (const auto& write : taken) changes.push_back(write->change);
            std::exception_ptr error;
            try {
                store.changeList(changes);
            } catch (...) {
                error = std::current_exception();
            }
            for (const auto& write : taken) {
                write->written = true;
                write->reloads = write == taken.back();
                write->error = error;
            }
        }
        if (mine->error) std::rethrow_exception(mine->error);
    }

    // Whether `write`, landed, reads the list again for its run (asked on the queue of edits).
    bool reloads(const ListWrite& write) const { return write.reloads; }

private:
    // On the queue of edits: keeps the changes that arrived, by number, and answers how many edits
    // were queued before they were taken, each change among them taken here. The wakes go first: one
    // that comes after them is for an edit that is either counted here or waits with its wake. The
    // count comes before the changes: a change queued between is not counted, so never taken for
    // another edit behind its run.
    std::uint64_t takeArrived() {
        while (arrived_.takeWake()) {
        }
        const std::uint64_t queued = queued_.load();
        arrived_.takeAll([this](std::shared_ptr<ListWrite> list) { waiting_[list->number] = std::move(list); });
        return queued;
    }

    // How many changes of one library wait in a row from `first` on.
    std::size_t runFrom(const ListWrite& first) const {
        std::size_t length = 0;
        for (auto at = waiting_.find(first.number);
             at != waiting_.end() && at->first == first.number + length && at->second->folder == first.folder; ++at)
            ++length;
        return length;
    }

    // Waits while the run from `first` may still grow: until it has been quiet for its wait, or
    // held its longest, or another edit (or a change of another library) is queued behind it, or
    // someone waits for the edits (since the first was queued).
    void hold(const ListWrite& first) {
        const auto longest = first.came + first.longest;
        for (;;) {
            // The time before the changes are taken: a change queued since was queued after it, so
            // the run is never cut for a quiet the change had already ended.
            const auto now = std::chrono::steady_clock::now();
            const std::uint64_t queued = takeArrived();
            if (hurried_.load() != first.hurried) return;
            const std::size_t length = runFrom(first);
            if (queued >= first.number + length) return;
            const auto due = std::min(longest, waiting_.at(first.number + length - 1)->came + first.quiet);
            if (now >= due) return;
            arrived_.waitUntil(due);
        }
    }

    std::mutex queueing_;
    std::atomic<std::uint64_t> queued_{0};  // edits put on the queue so far: each one's number is its place
    std::atomic<std::uint64_t> hurried_{0}; // asks to write what is held, so far
    WorkInbox<std::shared_ptr<ListWrite>> arrived_;
    // The queue of edits' own: the changes of the list not written yet, by number.
    std::map<std::uint64_t, std::shared_ptr<ListWrite>> waiting_;
};

EditLine& editLine() {
    static auto* line = new EditLine;
    return *line;
}

} // namespace

bool AppModel::waitForWindowEdits(std::chrono::milliseconds most) {
    editLine().hurry();
    return windowEdits().waitForQueued(most);
}

std::exception_ptr AppModel::runEdit(const char* author, const Edit& edit, const std::filesystem::path& folder) {
    // The journal lines of this edit name its author; the thread's own is put back after.
    Journal::AuthorScope scope(author);
    try {
        edit(LibraryStore(folder));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void AppModel::queueEdit(const char* author, std::filesystem::path folder, std::optional<std::string> failText,
                         FailureWords words, std::function<void()> onLanded, std::function<void()> onFailed, Edit edit,
                         std::shared_ptr<ListWrite> list) {
    editLine().queue(
        [alive = alive_, author, folder = std::move(folder), failText = std::move(failText), words,
         onLanded = std::move(onLanded), onFailed = std::move(onFailed), edit = std::move(edit), list] {
            const std::exception_ptr error = runEdit(author, edit, folder);
            if (!error) {
                const bool reloads = !list || editLine().reloads(*list);
                MainActor::post([alive, folder, onLanded, reloads] {
                    AppModel* model = *alive;
                    if (!model) return;
                    // A library switched away from meanwhile is read again when it is shown.
                    if (reloads && model->library_ && model->library_->path == folder) model->reloadLibrary();
                    if (onLanded) onLanded();
                });
                return;
            }
            WriteFailure failure = words == FailureWords::callersOnly && failText
                                       ? WriteFailure{*failText, ToastTone::error}
                                       : writeFailure(error, failText);
            MainActor::post([alive, failure = std::move(failure), onFailed] {
                AppModel* model = *alive;
                if (!model) return;
                model->lastErrorTone_ = failure.tone;
                model->setLastError(failure.message);
                if (onFailed) onFailed();
            });
        },
        list);
}

bool AppModel::isOpen(const KnownLibrary& library) const { return isOpen(library.path); }

bool AppModel::isOpen(const std::filesystem::path& folder) const {
    return library_ && KnownLibrary::standardised(library_->path) == KnownLibrary::standardised(folder);
}

void AppModel::writeLibrary(std::optional<std::string> failText, std::function<void()> onLanded,
                            std::function<void()> onFailed, Edit edit) {
    writeWindowEdit(library_, std::move(failText), std::move(onLanded), std::move(onFailed), std::move(edit), nullptr);
}

void AppModel::writeLibrary(const KnownLibrary& library, std::optional<std::string> failText,
                            std::function<void()> onLanded, std::function<void()> onFailed, Edit edit) {
    writeWindowEdit(library, std::move(failText), std::move(onLanded), std::move(onFailed), std::move(edit), nullptr);
}

void AppModel::writeWindowEdit(const std::optional<KnownLibrary>& library, std::optional<std::string> failText,
                               std::function<void()> onLanded, std::function<void()> onFailed, Edit edit,
                               std::shared_ptr<ListWrite> list) {
    if (!library) {
        if (onFailed) onFailed();
        return;
    }
    if (!roza::canWriteLibrary(library, Channel::current().id)) {
        setLastError(std::string(kReadOnlyNotice));
        if (onFailed) onFailed();
        return;
    }
    // The library is the one the edit is for, taken now: an edit made before a switch still goes where
    // it was made.
    if (list) list->folder = library->path;
    queueEdit("window", library->path, std::move(failText), FailureWords::errorsFirst, std::move(onLanded),
              std::move(onFailed), std::move(edit), std::move(list));
}

void AppModel::changeLibrary(std::optional<std::string> failText, bool reindex, std::function<void(Manifest&)> apply,
                             std::function<bool(const Manifest&)> landed, Edit edit, std::function<void()> onLanded,
                             std::function<void()> onFailed) {
    changeShown(library_, std::move(failText), reindex, std::move(apply), std::move(landed), std::move(edit),
                std::move(onLanded), std::move(onFailed), nullptr);
}

void AppModel::changeShown(const std::optional<KnownLibrary>& library, std::optional<std::string> failText,
                           bool reindex, std::function<void(Manifest&)> apply,
                           std::function<bool(const Manifest&)> landed, Edit edit, std::function<void()> onLanded,
                           std::function<void()> onFailed, std::shared_ptr<ListWrite> list) {
    if (!roza::canWriteLibrary(library, Channel::current().id)) {
        if (library) setLastError(std::string(kReadOnlyNotice));
        return;
    }
    if (!library) return;
    // A library the window does not show has nothing to show the change over: it is only written.
    if (!isOpen(*library))
        return writeWindowEdit(library, std::move(failText), std::move(onLanded), std::move(onFailed), std::move(edit),
                               std::move(list));
    const std::string id = uuidString();
    ahead_.push_back({id, std::move(apply), std::move(landed), library->path});
    if (reading_) {
        std::shared_ptr<const LibraryQuery> kept = queryCache_;
        setReading(readingWithAhead(*reading_));
        // A change that alters no search keeps the index of the reading before.
        if (!reindex) queryCache_ = std::move(kept);
    }
    std::weak_ptr<AppModel*> weak = alive_;
    writeWindowEdit(
        library, std::move(failText),
        [weak, id, onLanded = std::move(onLanded)] {
            if (auto alive = weak.lock(); alive && *alive) (*alive)->dropAhead(id);
            if (onLanded) onLanded();
        },
        [weak, id, onFailed = std::move(onFailed)] {
            if (auto alive = weak.lock(); alive && *alive) (*alive)->dropAheadAndReload(id);
            if (onFailed) onFailed();
        },
        std::move(edit), std::move(list));
}

void AppModel::changeLibrary(LibraryChange change) { changeOf(library_, std::move(change)); }

void AppModel::changeLibrary(const KnownLibrary& library, LibraryChange change) {
    changeOf(library, std::move(change));
}

void AppModel::changeOf(const std::optional<KnownLibrary>& library, LibraryChange change) {
    changeShown(library, change.failText.empty() ? std::nullopt : std::optional(change.failText), change.reindex,
                std::move(change.apply), std::move(change.landed), std::move(change.edit), {}, {}, nullptr);
}

void AppModel::changeList(std::optional<std::string> failText, std::function<bool(Manifest&)> ahead,
                          std::function<bool(Manifest&)> list, std::function<void()> onLanded,
                          std::function<void()> onFailed) {
    changeListOf(library_, std::move(failText), std::move(ahead), std::move(list), std::move(onLanded),
                 std::move(onFailed));
}

void AppModel::changeList(const KnownLibrary& library, std::optional<std::string> failText,
                          std::function<bool(Manifest&)> ahead, std::function<bool(Manifest&)> list,
                          std::function<void()> onLanded, std::function<void()> onFailed) {
    changeListOf(library, std::move(failText), std::move(ahead), std::move(list), std::move(onLanded),
                 std::move(onFailed));
}

void AppModel::changeListOf(const std::optional<KnownLibrary>& library, std::optional<std::string> failText,
                            std::function<bool(Manifest&)> ahead, std::function<bool(Manifest&)> list,
                            std::function<void()> onLanded, std::function<void()> onFailed) {
    auto write = std::make_shared<ListWrite>();
    write->change = std::move(list);
    write->quiet = timings.listQuiet;
    write->longest = timings.listLongest;
    // Shown ahead until its save lands (or fails), then dropped: the reading after it holds it.
    changeShown(
        library, std::move(failText), true, [ahead = std::move(ahead)](Manifest& manifest) { ahead(manifest); },
        [](const Manifest&) { return false; }, [write](const LibraryStore& store) { editLine().write(store, write); },
        std::move(onLanded), std::move(onFailed), write);
}

LibraryReading AppModel::readingWithAhead(const LibraryReading& reading) {
    return roza::readingWithAhead(ahead_, reading);
}

void AppModel::dropAhead(const std::string& id) {
    std::erase_if(ahead_, [&](const Ahead& entry) { return entry.id == id; });
}

void AppModel::dropAheadAndReload(const std::string& id) {
    dropAhead(id);
    reloadLibrary();
}

void AppModel::renameBoard(const std::string& old, const std::string& typed, const std::string& colour) {
    renameBoardOf(library_, old, typed, colour);
}

void AppModel::renameBoard(const KnownLibrary& library, const std::string& old, const std::string& typed,
                           const std::string& colour) {
    renameBoardOf(library, old, typed, colour);
}

void AppModel::renameBoardOf(const std::optional<KnownLibrary>& library, const std::string& old,
                             const std::string& typed, const std::string& colour) {
    BoardRename rename = boardRename(old, typed, colour);
    const bool shown = library && isOpen(*library);
    if (rename.renames && shown) settleBoardCanvas(old);
    changeOf(library, std::move(rename.change));
    if (rename.renames && shown && route_ == Route::board(old)) setRoute(Route::board(rename.name));
}

void AppModel::renameTag(const std::string& old, const std::string& typed) { renameTagOf(library_, old, typed); }

void AppModel::renameTag(const KnownLibrary& library, const std::string& old, const std::string& typed) {
    renameTagOf(library, old, typed);
}

void AppModel::renameTagOf(const std::optional<KnownLibrary>& library, const std::string& old,
                           const std::string& typed) {
    std::optional<LibraryChange> rename = tagRename(old, typed);
    if (!rename) return;
    const std::string tidy = LibraryStore::tidyBoardName(typed);
    const bool shown = library && isOpen(*library);
    changeOf(library, std::move(*rename));
    if (shown && route_ == Route::tag(old)) setRoute(Route::tag(tidy));
}

} // namespace roza
