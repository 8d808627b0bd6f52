/*
 * Answers which words lie near a given one, from the kept answers first and from the embedding
 * only on a miss, so a kept word needs no load. One mutex guards the source, the loaded embedding,
 * its flag and the answers, and it stays held through a load and a lookup.
 */
#include "base/Meanings.h"

#include <algorithm>

namespace roza {

Meanings& Meanings::shared() {
    static Meanings* meanings = new Meanings(); // lives as long as the process
    return *meanings;
}

Meanings::Meanings(std::shared_ptr<const WordEmbedding> embedding) : source_(std::move(embedding)) {}

void Meanings::setEmbedding(std::shared_ptr<const WordEmbedding> embedding) {
    std::lock_guard guard(lock_);
    source_ = std::move(embedding);
    embedding_ = source_;
    loaded_ = true;
    cache_.clear();
}

const std::shared_ptr<const WordEmbedding>& Meanings::embeddingLocked() {
    if (!loaded_) {
        // A null source counts as loaded too: the flag, not the pointer, tells whether loading was
        // done.
        embedding_ = source_;
        loaded_ = true;
    }
    return embedding_;
}

void Meanings::loadEmbedding() {
    std::lock_guard guard(lock_);
    embeddingLocked();
}

void Meanings::releaseEmbedding() {
    std::lock_guard guard(lock_);
    embedding_.reset();
    loaded_ = false;
}

bool Meanings::loaded() {
    std::lock_guard guard(lock_);
    return loaded_;
}

std::vector<std::string> Meanings::neighbours(std::string_view word) {
    const bool letters =
        std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (word.size() <= 3 || !letters) return {};
    std::lock_guard guard(lock_);
    std::string key(word);
    if (auto known = cache_.find(key); known != cache_.end()) return known->second;
    std::vector<std::string> near;
    const auto& embedding = embeddingLocked();
    if (embedding && embedding->contains(word)) {
        for (auto& [neighbour, distance] : embedding->nearest(word, 8)) {
            if (distance <= 0.96) near.push_back(std::move(neighbour));
            if (near.size() == 5) break;
        }
    }
    // Empty answers are kept as well, so a word the embedding lacks is not looked up again until
    // setEmbedding clears them.
    cache_.emplace(std::move(key), near);
    return near;
}

} // namespace roza
