#include "base/PieceMapping.h"

#include <sys/mman.h>
#include <unistd.h>

namespace roza {

namespace {

std::size_t pageBytes() {
    static const std::size_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? std::size_t(size) : std::size_t(4096);
    }();
    return page;
}

} // namespace

std::size_t PieceMapping::wholePages(std::size_t bytes) {
    const std::size_t page = pageBytes();
    return (bytes + page - 1) / page * page;
}

std::shared_ptr<PieceMapping> PieceMapping::make(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    // A page that cannot be touched on each side: the kernel makes one of a mapping and a fresh one beside
    // it of the same kind, and the writes to this one would then wait on that one's making again.
    const std::size_t page = pageBytes(), size = wholePages(bytes), mappedBytes = size + 2 * page;
    void* mapped = ::mmap(nullptr, mappedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapped) + page;
    if (::mprotect(start, size, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(mapped, mappedBytes);
        return nullptr;
    }
    return std::shared_ptr<PieceMapping>(new PieceMapping(static_cast<char*>(mapped), mappedBytes, start, size));
}

PieceMapping::~PieceMapping() { ::munmap(mapped_, mappedBytes_); }

void PieceMapping::giveBack(std::size_t offset, std::size_t bytes) {
    // Only the whole pages inside the piece: a page it shares with the next piece stays.
    const std::size_t page = pageBytes();
    const std::size_t from = wholePages(std::min(offset, size_)), to = std::min(offset + bytes, size_) / page * page;
    if (to > from) ::madvise(start_ + from, to - from, MADV_DONTNEED);
}

} // namespace roza
