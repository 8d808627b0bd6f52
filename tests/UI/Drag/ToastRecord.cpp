/*
 * Writes the toasts shown by the shared toasts into a list that a test hands over, one entry for
 * each toast id. The first call registers an observer that stays in place; later calls only change
 * the list it writes to, and null makes it write nothing. The list remains the caller's and has to
 * outlive the recording.
 */
#include "ToastRecord.h"

#include "kit/Toasts.h"

#include <set>

namespace roza {

namespace {

std::vector<ShownToast>*& recording() {
    static std::vector<ShownToast>* list = nullptr;
    return list;
}

std::string toneName(Toasts::Tone tone) {
    switch (tone) {
    case Toasts::Tone::success:
        return "success";
    case Toasts::Tone::info:
        return "info";
    case Toasts::Tone::error:
        return "error";
    default:
        return "other";
    }
}

} // namespace

void recordToasts(std::vector<ShownToast>* list) {
    while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    // Set after the stack is emptied, so nothing reported while old toasts are removed can land in
    // the new list.
    recording() = list;
    static const bool observing = [] {
        Toasts::shared().observe([](const std::optional<Toasts::Motion>&) {
            static std::set<std::string> seen;
            const auto latest = Toasts::shared().latest();
            // The observer may run again while the same toast is still the latest, so an id seen
            // before is passed over. The set is kept across changes of list.
            if (!recording() || !latest || !seen.insert(latest->id).second) return;
            recording()->push_back({latest->text, toneName(latest->tone), latest->actionTitle});
        });
        return true;
    }();
    (void)observing;
}

} // namespace roza
