#pragma once

// Words near in meaning, which widen a rare search word ("sofa" also finds "couch"). They come from
// an English word embedding when one is installed; without one every answer is empty, and search
// simply goes without. The embedding is loaded on first use (or by the warm-up after a reading
// lands) and may be let go to relieve memory; the words answered so far are kept either way.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza {

// An English word embedding: the nearest words of a word with their cosine distances, nearest first.
class WordEmbedding {
public:
    virtual ~WordEmbedding() = default;
    // Whether the embedding holds the word at all.
    virtual bool contains(std::string_view word) const = 0;
    virtual std::vector<std::pair<std::string, double>> nearest(std::string_view word, int count) const = 0;
};

class Meanings {
public:
    // The one object of the process. No embedding is installed on this system.
    static Meanings& shared();

    // The embedding given is the one this object loads; none stands for the system's, of which none
    // is installed here.
    explicit Meanings(std::shared_ptr<const WordEmbedding> embedding = nullptr);

    // Up to five words near the word, nearest first: none for a word of three characters or fewer, a
    // word holding anything but ASCII letters, or a word the embedding does not hold; otherwise the
    // eight nearest at a cosine distance of 0.96 or less, cut to five. Answers are kept per word.
    std::vector<std::string> neighbours(std::string_view word);

    // Puts an embedding in place as the one loaded (or takes it away) and forgets the answers kept so far.
    void setEmbedding(std::shared_ptr<const WordEmbedding> embedding);

    // Makes sure the embedding is loaded: the first time, and again after it was let go.
    void loadEmbedding();
    // Lets go of the loaded embedding; the answers kept stay, and the next use loads it again.
    void releaseEmbedding();
    bool loaded();

private:
    // With the lock held.
    const std::shared_ptr<const WordEmbedding>& embeddingLocked();

    std::mutex lock_;
    std::shared_ptr<const WordEmbedding> source_; // what loading gives
    std::shared_ptr<const WordEmbedding> embedding_;
    bool loaded_ = false;
    std::unordered_map<std::string, std::vector<std::string>> cache_;
};

} // namespace roza
