/*
 * Keeps one record per phase and feeds it from a repeating timer that asks the sampler for the
 * current phase and words. Each sample either extends the current still stretch or closes it and
 * starts another. Stopping ends the timer and then closes the stretches still open, so a report
 * made earlier can miss the longest one. There is no lock; sampling, stopping and reporting belong
 * on one thread.
 */
#include "selftest/probes/Ticks.h"
#include "desktop/RunEnd.h"

#include <QTimer>

#include <cstdio>

namespace roza {

namespace {
double seconds(Ticks::Clock::duration d) { return std::chrono::duration<double>(d).count(); }
} // namespace

Ticks::Ticks() = default;

Ticks::~Ticks() {
    // Deletion is left to the event loop, so the timer isn't destroyed in the middle of its own
    // timeout signal.
    if (timer_) timer_.release()->deleteLater();
}

std::shared_ptr<Ticks> Ticks::start(Sampler sampler) {
    auto ticks = std::make_shared<Ticks>();
    ticks->timer_ = std::make_unique<QTimer>();
    ticks->timer_->setTimerType(Qt::PreciseTimer);
    ticks->timer_->setInterval(std::chrono::milliseconds(100));
    // The timer holds the Ticks and the sampler until `stop` ends the connection.
    QObject::connect(ticks->timer_.get(), &QTimer::timeout, [ticks, sampler = std::move(sampler)] {
        auto [phase, words] = sampler();
        ticks->note(phase, words, Clock::now());
    });
    ticks->timer_->start();
    return ticks;
}

void Ticks::note(const std::optional<std::string>& phase, const std::string& words, Clock::time_point now) {
    // A sample with no phase leaves the remembered words alone too, so a pause between phases is
    // not counted as a change.
    if (!phase) return;
    auto found = phases_.find(*phase);
    if (found == phases_.end()) {
        Phase fresh;
        fresh.first = fresh.last = fresh.changed = now;
        found = phases_.emplace(*phase, std::move(fresh)).first;
    }
    Phase& record = found->second;
    record.last = now;
    // `words_` is shared by all phases, so a phase that opens with the words already standing
    // starts with no change. Traced for one phase from the start: "a" at 0 s, then "b" at 0.5 s
    // gives 2 changes and a longest stretch of 0.5 s, ending at 0.5 s on "a".
    if (!words_ || *words_ != words) {
        const double still = seconds(now - record.changed);
        if (still > record.longest) {
            record.longest = still;
            record.longestEnd = seconds(now - record.first);
            record.longestWords = words_.value_or("");
        }
        record.changed = now;
        record.changes += 1;
        if (record.said.size() < 8 || record.changes % 50 == 0) record.said.push_back(words);
        words_ = words;
    }
    record.shown = words;
}

void Ticks::stop() {
    if (timer_) {
        timer_->stop();
        // Releases the reference that the connection held, so the caller must hold one of its own
        // during this call.
        timer_->disconnect();
    }
    // Each stretch is measured to the phase's own last sample, not to now, so a phase that ended
    // early doesn't grow while others run. Calling `stop` again changes nothing, as the comparison
    // is strict.
    for (auto& [name, record] : phases_) {
        // The stretch still running at the end is named by its own end and words, not an earlier one's.
        const double still = seconds(record.last - record.changed);
        if (still > record.longest) {
            record.longest = still;
            record.longestEnd = seconds(record.last - record.first);
            record.longestWords = record.shown;
        }
    }
}

std::optional<std::string> Ticks::reportLine(const std::string& phase) const {
    const auto found = phases_.find(phase);
    if (found == phases_.end()) return std::nullopt;
    const Phase& p = found->second;
    std::string said;
    for (const auto& words : p.said) {
        if (!said.empty()) said += " \u2016 ";
        said += words;
    }
    // Only numbers are formatted into the fixed buffer; the phase and the words, whose length is
    // open, are joined as strings afterwards.
    char head[160];
    std::snprintf(head, sizeof head, ": %d changes in %.1f s, longest still %d ms (ending at %.0f s, on \u201c",
                  p.changes, seconds(p.last - p.first), static_cast<int>(p.longest * 1000), p.longestEnd);
    return "[restore-flow] " + phase + head + p.longestWords + "\u201d); said: " + said;
}

void Ticks::report(const std::string& phase) const {
    if (auto line = reportLine(phase)) RunEnd::say(*line);
}

} // namespace roza
