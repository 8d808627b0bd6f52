/*
 * Finds up to five words near a given word through an embedding and remembers the answer, an empty
 * one included, with one lock over both the embedding and the answers, which are dropped when the
 * embedding is replaced.
 */
#include "intake/Meanings.h"

#include <algorithm>

namespace roza {

Meanings& Meanings::shared() {
    static Meanings* meanings = new Meanings(); // lives as long as the process
    return *meanings;
}

Meanings::Meanings(std::shared_ptr<const WordEmbedding> embedding) : embedding_(std::move(embedding)) {}

void Meanings::setEmbedding(std::shared_ptr<const WordEmbedding> embedding) {
    std::lock_guard guard(lock_);
    embedding_ = std::move(embedding);
    cache_.clear();
}

std::vector<std::string> Meanings::neighbours(std::string_view word) {
    const bool letters = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (word.size() <= 3 || !letters) return {};
    std::lock_guard guard(lock_);
    std::string key(word);
    if (auto known = cache_.find(key); known != cache_.end()) return known->second;
    std::vector<std::string> near;
    if (embedding_ && embedding_->contains(word)) {
        // Eight are asked for because some may be dropped: with six at 0.5 and two at 0.97, the
        // loop stops at the fifth.
        for (auto& [neighbour, distance] : embedding_->nearest(word, 8)) {
            if (distance <= 0.96) near.push_back(std::move(neighbour));
            if (near.size() == 5) break;
        }
    }
    cache_.emplace(std::move(key), near);
    return near;
}

} // namespace roza
