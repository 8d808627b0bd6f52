#pragma once

// Faulting in a fresh buffer's pages ahead of the one thread that writes it. A buffer written once,
// front to back (a parse's structural indexes, tape and texts), otherwise takes a fault per 4 KB
// page as it is first written: some 30,000 for the 120 MB a library.json of 100,000 items parses
// into, each one stopping the writer. Faulted in on the pool's threads while the writer works, in one
// call into the kernel per slice, they cost the writer next to nothing.
//
// The kernel's large pages are asked for only where it has them free (populateInLargePages): on a desktop
// whose memory has filled with the file cache, as it does after a while, the kernel compacts memory
// to make each 2 MB page it is asked for, and a parse's first touches took longer instead of shorter.

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// Faults in the pages of the range, ready for writing, in one call into the kernel. False when the
// system cannot (before Linux 5.14, or short of memory): the pages then fault in as they are first
// written, as they would have.
bool populatePages(void* start, std::size_t bytes);

// Faults in the range's pages as populatePages does, its whole large pages (2 MB on most machines)
// in the kernel's large pages where the system gives them on request and has free blocks for twice
// as many already, so that none is made by compacting memory. A large page is one fault and its
// zeroing where small pages take a fault for each 4 KB: a fresh 64 MB took 6.4 ms in large pages
// against 48 ms in small ones on the machine this was measured on. Once its pages are given back,
// the range faults as the system's default has it again.
bool populateInLargePages(void* start, std::size_t bytes);
// The free blocks of 2^order pages that the kernel's buddy lists (the text of /proc/buddyinfo) hold,
// a larger block counting as the blocks it splits into.
std::size_t freeBlocksOfOrder(std::string_view buddyInfo, unsigned order);

// Ranges faulted in on the user-initiated pool's threads, in slices, from its making on. Its end
// drops the slices not yet begun and waits for those begun, so the ranges must outlive it. With
// `large`, the ranges' whole large pages come in large where populateInLargePages would take them
// (the kernel gives them on request and has them free), as long as the prefault stands: the pages
// the owner writes meanwhile itself, past the slices done, come in large too.
class PagePrefault {
public:
    using Range = std::pair<void*, std::size_t>;
    explicit PagePrefault(const std::vector<Range>& ranges, bool large = false);
    ~PagePrefault();
    PagePrefault(const PagePrefault&) = delete;
    PagePrefault& operator=(const PagePrefault&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
    // The stretches asked for in large pages, asked for no more at the end.
    std::vector<Range> large_;
};

} // namespace roza
