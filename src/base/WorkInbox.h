#pragma once

// Work handed from any thread to the threads that run it, without the giver ever waiting for them.
// Each item goes onto a list that takes no lock, and the takers are woken through a semaphore,
// whose post never blocks. A lock the takers hold too, or a condition variable's signal (which can
// wait until a taker it woke earlier has had a processor), would make a giver wait for a taker
// that a busy machine has pushed off its processor: the main thread, handing work to a pool
// working over a whole library, would stall for as long as the scheduler keeps that thread away.
//
// Takers take everything given so far at once, in the order given, one taker at a time (a pool's
// workers take under a lock of their own, which no giver holds).

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <semaphore.h>
#include <utility>

namespace roza {

template <class Item> class WorkInbox {
public:
    WorkInbox() { ::sem_init(&wakes_, 0, 0); }
    ~WorkInbox() {
        for (Node* node = head_.exchange(nullptr); node;) delete std::exchange(node, node->next);
        ::sem_destroy(&wakes_);
    }
    WorkInbox(const WorkInbox&) = delete;
    WorkInbox& operator=(const WorkInbox&) = delete;

    // Hands `item` over and wakes one waiting taker.
    void give(Item item) {
        auto* node = new Node{std::move(item), head_.load(std::memory_order_relaxed)};
        while (!head_.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
        }
        wake();
    }

    // Calls `take` with every item given and not taken yet, oldest first; how many there were.
    template <class Take> std::size_t takeAll(Take&& take) {
        Node* newest = head_.exchange(nullptr, std::memory_order_acquire);
        Node* oldest = nullptr;
        while (newest) oldest = std::exchange(newest, std::exchange(newest->next, oldest));
        std::size_t taken = 0;
        for (Node* node = oldest; node; ++taken) {
            Node* next = node->next;
            take(std::move(node->item));
            delete node;
            node = next;
        }
        return taken;
    }

    // Waits for a wake: one comes with every item given, and with every call of wake().
    void wait() {
        while (::sem_wait(&wakes_) != 0 && errno == EINTR) {
        }
    }
    // Waits for a wake until `due` at the latest; whether one came.
    bool waitUntil(std::chrono::steady_clock::time_point due) {
        const auto since = due.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        timespec at{};
        at.tv_sec = static_cast<time_t>(seconds.count());
        at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        for (;;) {
            if (::sem_clockwait(&wakes_, CLOCK_MONOTONIC, &at) == 0) return true;
            if (errno != EINTR) return false;
        }
    }
    // Takes a wake already there, without waiting; whether there was one.
    bool takeWake() { return ::sem_trywait(&wakes_) == 0; }
    // Wakes one waiting taker (or the next one to wait).
    void wake() { ::sem_post(&wakes_); }

private:
    struct Node {
        Item item;
        Node* next;
    };
    std::atomic<Node*> head_{nullptr};
    sem_t wakes_;
};

} // namespace roza
