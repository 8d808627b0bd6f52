#pragma once

// Memory for a reading of many records on several threads, mapped once and cut into pieces, one for each
// slice the reading decodes. The allocator maps its memory bit by bit as a process grows, and each mapping
// holds the process's whole address space for writing: a launch that read a million items on four threads
// on a busy machine took some 70 of them, each waiting for the threads reading under that hold, and those
// threads in turn for the one preempted while it held it. The threads spent more of the reading waiting so
// than working (some 800 ms of 1,270). A piece of one mapping made before the threads start is written with
// no such hold: its pages fault in under the mapping's own lock, which nothing else takes while it stands.
//
// The pieces begin on a page of their own, so that each gives its pages back as its holder goes; the
// mapping goes with the last.

#include <cstddef>
#include <memory>

namespace roza {

class PieceMapping {
public:
    // A mapping of at least `bytes` bytes, nothing when the system gives none.
    static std::shared_ptr<PieceMapping> make(std::size_t bytes);
    ~PieceMapping();
    PieceMapping(const PieceMapping&) = delete;
    PieceMapping& operator=(const PieceMapping&) = delete;

    // `bytes` rounded up to whole pages: the place of the next piece after a piece of `bytes` at a page's start.
    static std::size_t wholePages(std::size_t bytes);

    char* at(std::size_t offset) const { return start_ + offset; }
    // Gives the whole pages of the piece at [offset, offset + bytes) back to the system: they read as zeros
    // when written again.
    void giveBack(std::size_t offset, std::size_t bytes);

private:
    PieceMapping(char* mapped, std::size_t mappedBytes, char* start, std::size_t size)
        : mapped_(mapped), mappedBytes_(mappedBytes), start_(start), size_(size) {}
    char* mapped_;
    std::size_t mappedBytes_;
    char* start_;
    std::size_t size_;
};

} // namespace roza
