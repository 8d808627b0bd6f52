#pragma once

// A seeded generator whose draws are the same on every run and every machine: the checks play their
// scenarios in orders drawn from it, so a failure replays from its seed. Not for anything secret.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace roza {

struct SplitMix64 {
    std::uint64_t state = 0;

    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A draw in 0 ..< n (n >= 1) without bias: the high half of draw × n, drawing again while the low
    // half falls in the short first stretch.
    std::uint64_t below(std::uint64_t n) {
        unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
        if (static_cast<std::uint64_t>(m) < n) {
            const std::uint64_t r = (0 - n) % n;
            while (static_cast<std::uint64_t>(m) < r) m = static_cast<unsigned __int128>(next()) * n;
        }
        return static_cast<std::uint64_t>(m >> 64);
    }
};

// Shuffles in place: for i from 0 to n - 2, swaps element i with one at i + a draw below n - i;
// n - 1 draws in all, none for fewer than two elements.
template <class T> void shuffleWith(std::vector<T>& list, SplitMix64& generator) {
    if (list.size() < 2) return;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const std::size_t j = i + static_cast<std::size_t>(generator.below(list.size() - i));
        std::swap(list[i], list[j]);
    }
}

} // namespace roza
