#pragma once

// What the browser extension says is being dragged out of a web page (POST "/drag/offer"): the
// latest offer, kept for a drop that arrives within 12 seconds. The system's drag data from a
// browser often carries less than the page knows. One process-wide instance; every touch of the
// offer is under its lock.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class DragOffers {
public:
    struct Offer {
        std::vector<std::string> urls; // in order, none empty
        std::optional<std::string> html;
        std::optional<std::string> source; // the page
        std::chrono::system_clock::time_point at;
    };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds kFreshFor{12};

    static DragOffers& shared();
    // An instance of its own, with a clock a test moves.
    explicit DragOffers(Clock clock = {});

    // Keeps the offer when it has an address or some HTML (replacing the one before); else nothing.
    void put(std::vector<std::string> urls, std::optional<std::string> html, std::optional<std::string> source);
    // Takes the offer away whatever its age; gives it only when it was fresh.
    std::optional<Offer> currentOffer();
    // Whether a fresh offer waits, leaving it in place.
    bool hasFreshOffer();

    // At most 12 seconds old (one from the future counts as fresh) with an address or some HTML.
    static bool isFresh(const Offer& offer, std::chrono::system_clock::time_point now);

private:
    std::chrono::system_clock::time_point now() const;

    std::mutex lock_;
    std::optional<Offer> offer_;
    Clock clock_;
};

} // namespace roza
