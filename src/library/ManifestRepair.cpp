#include "library/ManifestRepair.h"

#include "base/Calendar.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "library/IconPaint.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace roza {

namespace {

std::string lowerHex(std::size_t value) {
    char text[20];
    auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

} // namespace

// The ids met so far, by canonical equivalence.
class ItemRepair::Ids {
public:
    // Adds the id; false when an equivalent one was there already.
    bool add(std::string_view id) { return ids_.insert(isAscii(id) ? std::string(id) : nfc(id)).second; }

private:
    static bool isAscii(std::string_view id) {
        for (unsigned char c : id)
            if (c >= 0x80) return false;
        return true;
    }
    std::unordered_set<std::string, TextHash, std::equal_to<>> ids_;
};

namespace {

constexpr std::size_t kIdSlice = 4096;
// The parts the ids are looked through in, by the top bits of their hashes (a power of two).
constexpr std::size_t kIdParts = 16;

} // namespace

// Whether every id of the list is ASCII and none is there twice. An ASCII text is canonically
// equivalent only to itself among ASCII texts; a list with any other id takes the item-by-item way.
// The ids are read and hashed in slices on the pool; the table then compares texts only where two
// hashes are the same. A long list's ids are looked through in parts by their hashes' top bits, each
// in a table of its own on the pool: an id meets its twin in the part of their one hash, and a part's
// table stays in the processor's cache, where the one table of a million ids (16 MB), filled on one
// thread, missed it at nearly every id and held the first reading some 20 ms. Each slice sorts its
// places by part as it hashes them, so that a part reads only its own ids' hashes, where each of the
// sixteen read all of them.
bool ItemRepair::noIdTwice(const ItemList& items, std::size_t slice,
                           const std::function<void(std::size_t slice, std::size_t place)>& visit) {
    const std::size_t count = items.size();
    if (count >= std::numeric_limits<std::uint32_t>::max()) return false;
    std::vector<std::size_t> hashes(count);
    std::atomic<bool> ascii{true};
    slice = std::max<std::size_t>(1, slice);
    const std::size_t slices = (count + slice - 1) / slice;
    const std::size_t parts = count < 4 * kIdSlice ? 1 : kIdParts;
    constexpr int kPartShift = std::numeric_limits<std::size_t>::digits - std::countr_zero(kIdParts);
    // Each slice's places by part, in their order, for a list looked through in parts.
    std::vector<std::array<std::vector<std::uint32_t>, kIdParts>> byPart(parts > 1 ? slices : 0);
    ThreadPool::userInitiated().parallelFor(slices, [&](std::size_t part) {
        const std::size_t to = std::min(count, (part + 1) * slice);
        if (parts > 1)
            for (auto& places : byPart[part]) places.reserve((to - part * slice) / kIdParts * 5 / 4);
        for (std::size_t at = part * slice; at < to; ++at) {
            const std::string& id = items[at].id;
            for (unsigned char c : id)
                if (c >= 0x80) ascii = false;
            hashes[at] = TextHash()(id);
            if (parts > 1) byPart[part][hashes[at] >> kPartShift].push_back(std::uint32_t(at));
            if (visit) visit(part, at);
        }
    });
    if (!ascii) return false;
    // A part's table is sized for its share of the ids; a list whose ids crowd one part past three
    // quarters of its table (hashes alike in their top bits, as a made-up list's may be) is taken
    // for one that may hold an id twice, and goes the item-by-item way, which holds any list.
    std::atomic<bool> twice{false};
    const auto lookThrough = [&](std::size_t part) {
        std::size_t slots = 16;
        while (slots < 2 * (count / parts + 1)) slots <<= 1;
        const std::size_t most = slots / 4 * 3;
        constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> table(slots, kEmpty);
        std::size_t placed = 0;
        const auto place = [&](std::size_t i) {
            if (++placed > most) return false;
            std::size_t at = hashes[i] & (slots - 1);
            for (; table[at] != kEmpty; at = (at + 1) & (slots - 1))
                if (hashes[table[at]] == hashes[i] && items[table[at]].id == items[i].id) return false;
            table[at] = std::uint32_t(i);
            return true;
        };
        if (parts == 1) {
            for (std::size_t i = 0; i < count; ++i)
                if (!place(i)) return void(twice = true);
            return;
        }
        for (const auto& ofSlice : byPart)
            for (const std::uint32_t i : ofSlice[part])
                if (!place(i)) return void(twice = true);
    };
    if (parts == 1)
        lookThrough(0);
    else
        ThreadPool::userInitiated().parallelFor(parts, lookThrough);
    return !twice;
}

ItemRepair::ItemRepair(std::filesystem::path root, const ItemList* items)
    : root_(std::move(root)), ids_(std::make_unique<Ids>()), idsDistinct_(items && noIdTwice(*items, kIdSlice, {})) {}
ItemRepair::~ItemRepair() = default;

std::optional<LibraryItem> ItemRepair::repaired(const LibraryItem& item, std::size_t position) {
    if (!idsDistinct_ && !ids_->add(item.id)) {
        std::string id = item.id + "d" + lowerHex(position);
        while (!ids_->add(id)) id += "d";
        LibraryItem renamed = item;
        renamed.id = std::move(id);
        if (auto more = repairedAlone(renamed, position)) return more;
        return renamed;
    }
    return repairedAlone(item, position);
}

std::optional<LibraryItem> ItemRepair::repairedAlone(const LibraryItem& item, std::size_t position) const {
    std::optional<LibraryItem> changed;
    auto edit = [&]() -> LibraryItem& {
        if (!changed) changed = item;
        return *changed;
    };

    std::uint64_t addedAt = item.addedAt;
    if (addedAt == 0) {
        addedAt = Manifest::parseDate(item.date).value_or(position);
        if (addedAt != 0) edit().addedAt = addedAt;
    }

    if (item.bytes == 0)
        if (std::uint64_t bytes = Manifest::parseSize(item.size); bytes > 0) edit().bytes = bytes;

    if (item.deleted && !item.rare().deletedAt) edit().makeRare().deletedAt = addedAt > 1 ? addedAt : 1;

    if (item.kind == "icon" && item.rare().path) {
        bool unread = false;
        if (auto paint = IconPaint::svgPaint(*item.rare().path, item.file, root_, IconPaint::sharedMemo(), &unread))
            edit().makeRare().path = "<g" + *paint + ">" + std::string(*item.rare().path) + "</g>";
        if (unread) unsettled_.store(true, std::memory_order_relaxed);
    }

    return changed;
}

bool ItemRepair::leavesAsRepaired(const ItemList& items, const ItemList& repaired, const std::filesystem::path& root) {
    if (items.size() != repaired.size()) return false;
    // A repaired list holds no id twice, so neither does one with its ids at their places.
    ItemRepair repair(root);
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (items.nodeAddress(at) == repaired.nodeAddress(at)) continue;
        if (items[at].id != repaired[at].id || repair.repairedAlone(items[at], at)) return false;
    }
    return repair.settled();
}

bool Manifest::repair(Manifest& manifest, const std::filesystem::path& root) {
    ItemRepair repair(root, &std::as_const(manifest.items));
    bool changed = false;
    for (std::size_t position = 0; position < manifest.items.size(); ++position) {
        if (auto item = repair.repaired(manifest.items[position], position)) {
            manifest.items.setNode(position, std::make_shared<LibraryItem>(std::move(*item)));
            changed = true;
        }
    }
    return changed;
}

std::optional<std::uint64_t> Manifest::parseDate(std::string_view text) {
    std::string cut = trimmed(text);
    if (cut.empty()) return std::nullopt;
    auto millis = readDate(cut, "MMM d, yyyy");
    if (!millis) millis = readDate(cut, "MMM  d, yyyy");
    // Dates before 1970 have no count of milliseconds since then.
    if (!millis || *millis < 0 || !std::isfinite(*millis)) return std::nullopt;
    return static_cast<std::uint64_t>(std::floor(*millis / 1000.0)) * 1000u;
}

std::uint64_t Manifest::parseSize(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        Scalar c = decodeUtf8At(text, at);
        if (isWhiteSpace(c)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(text.substr(start, at - start));
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() != 2) return 0;

    std::string_view number = pieces[0];
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) value = 0;

    const std::string unit = asciiUppercased(pieces[1]);
    double factor = unit == "B" ? 1 : unit == "KB" ? 1024 : unit == "MB" ? 1048576 : unit == "GB" ? 1073741824 : 0;

    double bytes = std::round(value * factor);
    // Sizes beyond what 64 bits hold read as unknown.
    if (!(bytes > 0) || bytes >= 18446744073709551616.0) return 0;
    return static_cast<std::uint64_t>(bytes);
}

} // namespace roza
