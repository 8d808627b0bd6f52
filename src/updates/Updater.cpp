/*
 * Runs update checks and downloads on worker threads and turns their answers into state changes on
 * the main thread. A check reads the feeds in order and ends in finishCheck, which settles the
 * look, the offer and the state; a download fetches, verifies and unpacks, then ends in Ready or
 * Failed, and install acts on Ready alone. Members are touched on the main thread only, so workers
 * get copies and a weak handle. The track noted at a check's start and the attempt number of a
 * download let late answers be recognised and dropped.
 */
#include "updates/Updater.h"

#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"
#include "prefs/LaunchClock.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace roza {

namespace {

constexpr double kMegabyte = 1048576.0;

// Runs `work` with the updater on the main thread, when it is still there.
void onMain(const std::weak_ptr<Updater*>& self, std::function<void(Updater&)> work) {
    MainActor::post([self, work = std::move(work)] {
        // The lock keeps the shared pointer's box alive, not the updater itself, so the handle is
        // good only on the main thread and within this one call.
        if (const auto alive = self.lock()) work(**alive);
    });
}

} // namespace

Updater::Updater(std::shared_ptr<Prefs> prefs, Setup given)
    : setup(std::move(given)), prefs_(std::move(prefs)), self_(std::make_shared<Updater*>(this)) {}

Updater::~Updater() = default;

void Updater::publish(State state) {
    // An equal state is dropped, so repeated progress figures do not wake the observers. Code that
    // changes the look or the release under an unchanged state must call announce itself.
    if (state == state_) return;
    state_ = std::move(state);
    announce();
}

void Updater::announce() {
    // Observers run on a copy: one of them may add another.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(state_);
}

int Updater::observe(std::function<void(const State&)> observer) {
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void Updater::unobserve(int token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

Updater::Track Updater::track() const { return UpdateFeed::track(prefs_.get(), setup.installedVersion); }

bool Updater::hasFeed() const { return pretending_ || (setup.feeds && !setup.feeds(Track::stable).empty()); }

void Updater::start() {
    // Stands before the guard on purpose: each call checks at once, but only the first one sets up
    // the timer.
    check();
    if (started_) return;
    started_ = true;
    // One timer per updater, however often a library switch starts it again.
    std::weak_ptr<Updater*> self = self_;
    auto again = std::make_shared<std::function<void()>>();
    *again = [self, again] {
        const auto alive = self.lock();
        // Returning without a new timer ends the chain once the updater is gone.
        if (!alive) return;
        (*alive)->check();
        MainTimer::after(std::chrono::milliseconds(std::int64_t(kCheckInterval * 1000)), *again);
    };
    MainTimer::after(std::chrono::milliseconds(std::int64_t(kCheckInterval * 1000)), *again);
}

void Updater::check(std::function<void()> done) {
    const Track noted = track();
    const std::vector<std::string> feeds = setup.feeds ? setup.feeds(noted) : std::vector<std::string>{};
    if (feeds.empty()) {
        // A build without a feed has nothing to look at: its look ends at once.
        LaunchClock::shared().mark("update-checked");
        if (done) done();
        return;
    }
    std::weak_ptr<Updater*> self = self_;
    ThreadPool::utility().async([self, feeds, noted, done = std::move(done)]() mutable {
        std::vector<std::optional<Release>> answers;
        for (const std::string& url : feeds) {
            const Http::Result result = Http::perform(UpdateFeed::feedRequest(url));
            const auto* response = std::get_if<Http::Response>(&result);
            // A feed that failed still takes its place as an empty answer, because lookFor expects
            // one answer per feed, in feed order.
            answers.push_back(response ? UpdateFeed::readManifest(response->body) : std::nullopt);
        }
        // When the updater is gone by now, `done` is not called either; a download's `finished`,
        // in contrast, runs regardless.
        onMain(self, [noted, answers = std::move(answers), done = std::move(done)](Updater& updater) mutable {
            updater.finishCheck(noted, std::move(answers));
            if (done) done();
        });
    });
}

void Updater::finishCheck(Track noted, std::vector<std::optional<Release>> answers) {
    LaunchClock::shared().mark("update-checked");
    // The user changed the track while this check ran: the check the change started publishes.
    if (track() != noted) return;
    Look look = UpdateFeed::lookFor(answers, setup.installedVersion, noted);
    // Compared before the move below. The early returns leave the state alone, yet observers must
    // still hear of a changed look.
    const bool lookChanged = !(look == look_);
    look_ = std::move(look);
    const auto unchanged = [&] {
        if (lookChanged) announce();
    };
    // An unreachable feed is no reason to withdraw an earlier offer, so release and state stay as
    // they are.
    if (std::holds_alternative<UpdateLook::NoAnswer>(look_)) return unchanged();
    std::vector<Release> releases;
    for (auto& answer : answers)
        if (answer) releases.push_back(*answer);
    std::optional<Release> offer = UpdateFeed::chooseRelease(releases, setup.installedVersion, noted);
    // A running download keeps its release; a newer one is picked up by a later check.
    if (std::holds_alternative<Downloading>(state_)) return unchanged();
    // A verified package stays ready while the feeds still offer its version, or when there is
    // neither an offer nor a release. Ready for 1.15.3 survives an offer of 1.15.3, but an offer
    // of 1.15.4 turns the state back to Available.
    if (std::holds_alternative<Ready>(state_) && (offer ? release_ && release_->version == offer->version : !release_))
        return unchanged();
    if (offer) {
        release_ = std::move(offer);
        // Set directly rather than through publish: going from Available to Available with another
        // release must still be announced.
        state_ = Available{};
    } else {
        release_.reset();
        installed_.reset();
        state_ = Hidden{};
    }
    announce();
}

void Updater::setTrack(Track chosen, std::function<void()> done) {
    // Must come before check, which reads the track back from the prefs.
    if (prefs_) prefs_->set(PrefKeys::updateTrack, JSONValue::string(std::string(UpdateFeed::trackName(chosen))));
    release_.reset();
    installed_.reset();
    state_ = Hidden{};
    look_ = UpdateLook::NotYet{};
    announce();
    check(std::move(done));
}

bool Updater::isStepBack() const { return UpdateFeed::offersOlder(release_, setup.installedVersion); }

void Updater::download(std::function<void()> finished) {
    if (!release_ || std::holds_alternative<Downloading>(state_)) {
        if (finished) finished();
        return;
    }
    publish(Downloading{0, 0, 0});
    // Callbacks compare this number with attempt_, so those of an earlier download change nothing.
    const int attempt = ++attempt_;
    auto progress = std::make_shared<UpdateEngine::Progress>();
    pollProgress(progress, attempt);
    std::weak_ptr<Updater*> self = self_;
    // Release, key and folder are copied in, since the worker must not read members the main
    // thread may change.
    ThreadPool::userInitiated().async([self, progress, attempt, release = *release_, key = setup.keyText,
                                       root = setup.workRoot, finished = std::move(finished)]() mutable {
        auto fetched = UpdateEngine::fetch(release, *progress);
        if (fetched.index() == 0) {
            // The whole transfer shows as done before the check, which takes a moment on a large one.
            const double megabytes = double(std::get<0>(fetched).size()) / kMegabyte;
            onMain(self, [attempt, megabytes](Updater& updater) {
                // 100 also tells pollProgress to stop, so a later poll cannot set the figure back.
                if (attempt == updater.attempt_) updater.publish(Downloading{100, megabytes, megabytes});
            });
        }
        UpdateEngine::Outcome outcome = fetched.index() == 0
                                            ? UpdateEngine::verifyAndUnpack(std::get<0>(fetched), release, key, root)
                                            : UpdateEngine::Outcome(std::in_place_index<1>, std::get<1>(fetched));
        fetched.emplace<0>(); // the archive's memory goes before the answer does
        MainActor::post([self, attempt, outcome = std::move(outcome), finished = std::move(finished)] {
            if (const auto alive = self.lock(); alive && attempt == (*alive)->attempt_) {
                Updater& updater = **alive;
                if (const auto* package = std::get_if<0>(&outcome)) {
                    // Set before publishing, so an observer that hears of Ready already finds the
                    // package path.
                    updater.installed_ = *package;
                    updater.publish(Ready{});
                } else {
                    updater.publish(Failed{std::get<1>(outcome)});
                }
            }
            if (finished) finished();
        });
    });
}

void Updater::pollProgress(std::shared_ptr<UpdateEngine::Progress> progress, int attempt) {
    std::weak_ptr<Updater*> self = self_;
    MainTimer::after(std::chrono::milliseconds(250), [self, progress, attempt] {
        const auto alive = self.lock();
        if (!alive) return;
        Updater& updater = **alive;
        const auto* downloading = std::get_if<Downloading>(&updater.state_);
        if (attempt != updater.attempt_ || !downloading || downloading->percent == 100) return;
        const std::int64_t expected = progress->expected;
        // Until the expected size is known the figures stay at zero, but polling goes on.
        if (expected >= 1) {
            const std::int64_t received = progress->received;
            // Capped at 99, as 100 is kept for a finished transfer: 5242880 of 10485760 bytes show
            // as 50 percent, 5 of 10 megabytes, and all bytes received still show 99.
            const int percent = std::min(99, int(double(received) / double(expected) * 100));
            updater.publish(Downloading{percent, double(received) / kMegabyte, double(expected) / kMegabyte});
        }
        updater.pollProgress(progress, attempt);
    });
}

void Updater::install() {
    if (!std::holds_alternative<Ready>(state_)) return;
    // A pretended Ready sets no package path, so there may be nothing to hand on.
    if (!installed_) return;
    if (!setup.openPackage) {
        publish(Failed{std::string(UpdateEngine::kNotPutInPlace)});
        return;
    }
    // Judged by what the installer's opener came to, not by its start: a quit before that would end
    // the program with the package taken by nothing.
    std::weak_ptr<Updater*> self = self_;
    setup.openPackage(*installed_, [self](bool taken) {
        const auto alive = self.lock();
        if (!alive) return;
        Updater& updater = **alive;
        if (!taken) {
            // Leaving Ready means a further install does nothing until another download has
            // succeeded; release_ is kept for that.
            updater.publish(Failed{std::string(UpdateEngine::kNotPutInPlace)});
            return;
        }
        if (updater.setup.quit) updater.setup.quit();
    });
}

void Updater::pretend(State state) {
    pretending_ = true;
    release_ = Release{"1.15.3", std::nullopt, "file:///", ""};
    state_ = std::move(state);
    announce();
}

} // namespace roza
