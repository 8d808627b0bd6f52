/*
 * Answers the board import's requests from two in-memory tables, so nothing goes out to a network.
 * A check fills pages and redirects, keyed by the exact address, lets the import call send, then
 * reads the request log and the peaks. The methods hold one mutex while they touch the shared
 * fields but never during the simulated wait, so sends from several threads can overlap.
 */
#pragma once

// A stand-in for the board import's transport that the board groups share.

#include "boards/BoardHosts.h"
#include "boards/BoardNet.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace roza::SelfTest {

// Stands in for the board import's transport: serves pages from memory, logs every address asked,
// delays downloads and keeps the peak of downloads in flight.
class FakeBoardWeb final : public BoardTransport {
public:
    // An address outside the API that does not end in .mp4 counts as an image, whatever its page
    // holds.
    struct Counts {
        int images = 0;
        int videos = 0;
    };

    std::mutex lock;
    std::map<std::string, std::string> pages;
    std::map<std::string, std::string> redirects;
    double delay = 0.03;
    std::vector<std::string> requests;
    Counts running;
    Counts busiest;

    BoardReply send(const BoardRequest& request) override {
        const std::string& address = request.url;
        const bool api = address.find(BoardHosts::kArenaAPI) != std::string::npos;
        const bool clip = address.ends_with(".mp4");
        std::optional<std::string> page;
        std::optional<std::string> redirect;
        double wait = 0;
        {
            std::lock_guard guard(lock);
            requests.push_back(address);
            if (!api) {
                int& now = clip ? running.videos : running.images;
                int& peak = clip ? busiest.videos : busiest.images;
                // The count goes up before the comparison so that this request is included: with
                // two images in flight, a third makes it 3 and lifts a peak of 2 to 3.
                peak = std::max(peak, ++now);
            }
            if (auto found = pages.find(address); found != pages.end()) page = found->second;
            if (auto found = redirects.find(address); found != redirects.end()) redirect = found->second;
            wait = delay;
        }
        const auto countDown = [&] {
            std::lock_guard guard(lock);
            if (!api) --(clip ? running.videos : running.images);
        };
        // A redirect wins over a page stored under the same address, and it leaves the running
        // count without any wait.
        if (redirect) {
            countDown();
            return BoardReply::answer(302, {}, {{"location", *redirect}});
        }
        // The lock is free here; waiting under it would make the downloads queue up instead of
        // overlapping, and the peak would mean nothing.
        if (!api) BoardNet::sleepFor(wait);
        countDown();
        if (page) return BoardReply::answer(200, *page);
        return BoardReply::answer(404, {});
    }

    void put(const std::string& address, std::string bytes) {
        std::lock_guard guard(lock);
        pages[address] = std::move(bytes);
    }
    std::size_t requestCount() {
        std::lock_guard guard(lock);
        return requests.size();
    }
    std::vector<std::string> requestLog() {
        std::lock_guard guard(lock);
        return requests;
    }
};

} // namespace roza::SelfTest
