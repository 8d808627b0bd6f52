// Word matching and scoring: where a word stands in an entry's texts, the asked words' scores with
// their fixes and meanings, and Ask AI's and the MCP server's search. Colour sets are read here, in
// every entry's score of a colour word.

#include "library/LibraryQuery.h"

#include "base/Meanings.h"
#include "library/ColourWords.h"
#include "library/LibraryQueryParts.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace roza {

using namespace LibraryQueryParts;

namespace {

// The first place of a non-empty needle in the haystack, or nothing. Words are short and the
// texts many, so candidates are found 16 or 32 places at a time by the needle's first and last
// bytes and only those are compared in full.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findBytesWide(const char* haystack, std::size_t size,
                                                          std::string_view needle, std::size_t& done) {
    const std::size_t k = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[k - 1]);
    std::size_t i = 0;
    for (; i + k - 1 + 32 <= size; i += 32) {
        const __m256i blockFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i));
        const __m256i blockLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i + k - 1));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, blockFirst), _mm256_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
            if (k == 2 || std::memcmp(haystack + i + bit + 1, needle.data() + 1, k - 2) == 0) return haystack + i + bit;
            mask &= mask - 1;
        }
    }
    done = i;
    return nullptr;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

const char* findBytes(const char* haystack, std::size_t size, std::string_view needle) {
    const std::size_t k = needle.size();
    if (k > size) return nullptr;
    if (k == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], size));
    std::size_t i = 0;
#if defined(__x86_64__)
    if (kHasAvx2) {
        if (const char* hit = findBytesWide(haystack, size, needle, i)) return hit;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + k - 1 + 16 <= size; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i blockLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + k - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
            if (k == 2 || std::memcmp(haystack + i + bit + 1, needle.data() + 1, k - 2) == 0) return haystack + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    // The last few places one by one: short texts end here, where a library call costs more than the look.
    for (; i + k <= size; ++i)
        if (haystack[i] == needle[0] && haystack[i + k - 1] == needle[k - 1] &&
            std::memcmp(haystack + i + 1, needle.data() + 1, k - 2) == 0)
            return haystack + i;
    return nullptr;
}

bool isDigitByte(unsigned char b) { return b >= '0' && b <= '9'; }

// Whether a word ends between the needle's byte `inside` and the text's byte beside it: that byte is
// no word byte, or a letter meets a digit there. So "pic1" holds "pic" and "1" as whole words, as
// "pic 1" does, and a name written without the space ranks with the one that has it.
bool edgeBetween(char outside, char inside) {
    const auto out = static_cast<unsigned char>(outside), in = static_cast<unsigned char>(inside);
    return !isWordByte(out) || (isWordByte(in) && isDigitByte(out) != isDigitByte(in));
}

// Whether the needle (not empty) at `at` of the haystack stands there as a whole word.
bool wholeAt(std::string_view haystack, std::size_t at, std::size_t length) {
    const std::size_t after = at + length;
    return (at == 0 || edgeBetween(haystack[at - 1], haystack[at])) &&
           (after == haystack.size() || edgeBetween(haystack[after], haystack[after - 1]));
}

// Given the needle's first place `at` in the haystack: 2 when it stands there or further on as a
// whole word, 1 when only inside words.
int occurrenceFrom(std::string_view haystack, std::string_view needle, std::size_t at) {
    const char* base = haystack.data();
    const std::size_t size = haystack.size();
    for (;;) {
        if (wholeAt(haystack, at, needle.size())) return 2;
        if (at + needle.size() >= size) return 1;
        const char* hit = findBytes(base + at + 1, size - at - 1, needle);
        if (!hit) return 1;
        at = static_cast<std::size_t>(hit - base);
    }
}

// 0 when the needle is not in the haystack, 1 when only inside words, 2 when as a whole word.
int occurrence(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return 1; // an empty needle is in every text, and is no whole word
    if (needle.size() > haystack.size()) return 0;
    const char* hit = findBytes(haystack.data(), haystack.size(), needle);
    return hit ? occurrenceFrom(haystack, needle, static_cast<std::size_t>(hit - haystack.data())) : 0;
}

// The score of a needle found in the field (0 title, 1 rest, 2 ocr, 3 seen), whole or not.
constexpr int kFieldWhole[] = {100, 60, 30, 20};
constexpr int kFieldPart[] = {70, 50, 15, 10};

// The score of a needle in an entry's four texts: that of the first that holds it, whole or not.
int fieldScoreIn(const std::string_view (&fields)[4], std::string_view bytes) {
    for (int f = 0; f < 4; ++f)
        if (int hit = occurrence(fields[f], bytes)) return hit == 2 ? kFieldWhole[f] : kFieldPart[f];
    return 0;
}

int fieldScore(const LibraryQuery::Entry& entry, std::string_view bytes) {
    const std::string_view fields[] = {entry.title, entry.rest, entry.ocr, entry.seen};
    return fieldScoreIn(fields, bytes);
}

// The zero bytes in [from, to), counted 32 or 16 at a time.
#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) std::size_t zeroBytesWide(const char*& from, const char* to) {
    std::size_t count = 0;
    const __m256i zero = _mm256_setzero_si256();
    for (; to - from >= 32; from += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        count += static_cast<std::size_t>(
            _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, zero)))));
    }
    return count;
}
#endif

std::size_t zeroBytes(const char* from, const char* to) {
    std::size_t count = 0;
#if defined(__x86_64__)
    if (kHasAvx2) count += zeroBytesWide(from, to);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; to - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        count += static_cast<std::size_t>(
            std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)))));
    }
#endif
    for (; from < to; ++from) count += *from == '\0';
    return count;
}

// Whether a needle is looked for in one pass over a run's joined text: one holding no zero byte
// cannot run across the ends of an entry's texts.
bool passable(std::string_view needle) { return !needle.empty() && needle.find('\0') == std::string_view::npos; }

// Calls take(entry, score) for each entry of the run, from `entry` on (places in the run), whose
// texts hold a passable needle, in order, with the needle's field score there: that of the first of
// its texts that holds it, whole or not. The run's text is looked through once, from one hit to
// the next entry.
// The first place of an ascending list holding `value` or more, looked for from `guess` outwards
// (by doubling steps, then by halves): a look near its place reads a few lines of the list, where a
// search of the whole list by halves reads some twenty far apart.
std::vector<std::size_t>::const_iterator lowerBoundNear(const std::vector<std::size_t>& list, std::size_t value,
                                                        std::size_t guess) {
    const auto begin = list.begin();
    std::size_t low = std::min(guess, list.size()), high = low, step = 1;
    while (low > 0 && list[low - 1] >= value) {
        high = low;
        low = low > step ? low - step : 0;
        step *= 2;
    }
    while (high < list.size() && list[high] < value) {
        low = high + 1;
        high = std::min(list.size(), high + step);
        step *= 2;
    }
    return std::lower_bound(begin + std::ptrdiff_t(low), begin + std::ptrdiff_t(high), value);
}

template <class Starts, class Take>
void eachHolding(const EntryRun& run, const Starts* starts, std::string_view needle, std::size_t entry, Take&& take) {
    const char* text = run.text.data();
    const std::size_t end = run.starts.back(), fields = run.starts.size() - 1;
    std::size_t field = 4 * entry; // the field the search stands in, moving forwards only
    std::size_t at = starts[field];
    while (at < end) {
        const char* hit = findBytes(text + at, end - at, needle);
        if (!hit) return;
        const std::size_t found = static_cast<std::size_t>(hit - text);
        // The field the hit lies in: as many fields on as texts ended (each by its zero byte)
        // between the search's start and the hit, bytes just looked through; or, where a text holds
        // a zero byte of its own, the last field that starts at or before the hit.
        const std::size_t counted = field + zeroBytes(text + at, hit);
        if (counted < fields && starts[counted] <= found && found < starts[counted + 1])
            field = counted;
        else
            field = static_cast<std::size_t>(std::upper_bound(starts + field + 1, starts + fields, found) - starts) - 1;
        // The first hit of an entry lies in the first of its texts that holds the needle.
        const std::size_t holder = field / 4, which = field % 4;
        const std::string_view inField(text + starts[field], starts[field + 1] - 1 - starts[field]);
        const bool whole = occurrenceFrom(inField, needle, found - starts[field]) == 2;
        take(holder, whole ? kFieldWhole[which] : kFieldPart[which]);
        field = 4 * (holder + 1);
        at = starts[field];
    }
}

// The rules of an asked word's score, whatever tells the field score of a needle: field(0, 0) for
// the word itself, field(1, j) for its fix j, field(2, j) for its meaning j. A tag word is scored
// by the tags alone (`tagScore`), every other word by its texts and the entry's colour words, which
// `families()` gives (read only for a colour word).
template <class Families, class Field>
std::int64_t scoreWith(Families&& families, const LibraryQuery::Asked& asked, Field&& field) {
    const int own = field(0, 0);
    std::int64_t s = 10 * own;
    if (asked.colour && own < 41 && families().contains(*asked.colour)) s = 400;
    for (std::size_t j = 0; s == 0 && j < asked.fixes.size(); ++j) s = 6 * field(1, j);
    for (std::size_t j = 0; s == 0 && j < asked.meanings.size(); ++j) s = 3 * field(2, j);
    return s;
}

std::int64_t tagScore(const LibraryQuery::FoldedTags& tags, const LibraryQuery::Asked& asked) {
    if (asked.word.empty()) return tags.empty() ? 0 : 60;
    for (const std::string_view tag : tags)
        if (bytesContain(tag, asked.word)) return 60;
    return 0;
}

} // namespace

// --- colour sets ---------------------------------------------------------------------------------

void LibraryQuery::ColourSet::insert(std::string_view word) {
    if (int bit = colourBit(word); bit >= 0) bits_ |= static_cast<std::uint16_t>(1u << bit);
}

bool LibraryQuery::ColourSet::contains(std::string_view word) const { return containsBit(colourBit(word)); }

// --- word matching -------------------------------------------------------------------------------

std::int64_t LibraryQuery::score(const Entry& entry, const Asked& asked) {
    if (asked.tag) return tagScore(entry.tags, asked);
    return scoreWith([&] { return entry.families; }, asked,
                     [&](int kind, std::size_t j) {
                         const std::string& needle =
                             kind == 0 ? asked.word : (kind == 1 ? asked.fixes[j] : asked.meanings[j]);
                         return fieldScore(entry, needle);
                     });
}

std::vector<std::vector<std::uint8_t>> LibraryQuery::scan(const std::vector<std::string_view>& needles) const {
    const Data& data = whole();
    const Entries entries = this->entries();
    const std::size_t count = entries.size();
    std::vector<std::vector<std::uint8_t>> scores(needles.size(), std::vector<std::uint8_t>(count, 0));
    // One pass of the pool for all the needles: each run of entries looks for every one of them in
    // its own text.
    SliceResults<bool>::collect(count, [&](std::size_t first, std::size_t last) {
        const EntryRun& run = *data.runs[first / ItemList::kChunk];
        // The places read at their own width, two bytes or four, in the pass's inner loop.
        run.starts.read([&](const auto* starts) {
            for (std::size_t n = 0; n < needles.size(); ++n) {
                const std::string_view needle = needles[n];
                std::uint8_t* own = scores[n].data() + first;
                if (!passable(needle)) {
                    // Such a needle could run across the ends of texts: look in each one by itself.
                    for (std::size_t i = 0; i < last - first; ++i)
                        own[i] = static_cast<std::uint8_t>(fieldScore(run.at(i), needle));
                    continue;
                }
                eachHolding(run, starts, needle, 0,
                            [&](std::size_t entry, int score) { own[entry] = static_cast<std::uint8_t>(score); });
            }
        });
        return true;
    });
    return scores;
}

LibraryQuery::Scored LibraryQuery::scoreAll(const std::vector<std::size_t>& candidates, const std::vector<Asked>& asked,
                                            FieldScores* scanned) const {
    const Entries entries = this->entries();
    // Over most of the library one pass over the whole text per needle beats a look into each entry.
    const bool wide = candidates.size() > 4 * kSlice && candidates.size() * 4 >= entries.size();
    FieldScores own;
    FieldScores& known = scanned ? *scanned : own;
    using Lists = std::vector<const std::vector<std::uint8_t>*>;
    std::vector<std::vector<Lists>> widened(asked.size());
    auto scannedFor = [&](const std::string& needle) { return &known.at(needle); };
    if (wide) {
        std::vector<std::string_view> missing;
        auto want = [&](const std::string& needle) {
            if (!known.contains(needle) && std::find(missing.begin(), missing.end(), needle) == missing.end())
                missing.push_back(needle);
        };
        for (const Asked& one : asked) {
            if (one.tag) continue;
            want(one.word);
            for (const std::string& fix : one.fixes) want(fix);
            for (const std::string& meaning : one.meanings) want(meaning);
        }
        std::vector<std::vector<std::uint8_t>> found;
        if (!missing.empty()) found = scan(missing);
        for (std::size_t n = 0; n < missing.size(); ++n) known.emplace(std::string(missing[n]), std::move(found[n]));
        for (std::size_t w = 0; w < asked.size(); ++w) {
            if (asked[w].tag) continue;
            widened[w].resize(3);
            widened[w][0].push_back(scannedFor(asked[w].word));
            for (const std::string& fix : asked[w].fixes) widened[w][1].push_back(scannedFor(fix));
            for (const std::string& meaning : asked[w].meanings) widened[w][2].push_back(scannedFor(meaning));
        }
    }
    auto scoreSlice = [&](std::size_t start, std::size_t end) {
        Scored part;
        part.hits.assign(asked.size(), 0);
        part.records.reserve(end - start);
        for (std::size_t c = start; c < end; ++c) {
            const std::size_t index = candidates[c];
            Match match{index, 0, 0};
            for (std::size_t w = 0; w < asked.size(); ++w) {
                const std::int64_t s =
                    wide && !asked[w].tag
                        ? scoreWith([&] { return entries.families(index); }, asked[w],
                                    [&](int kind, std::size_t j) { return (*widened[w][kind][j])[index]; })
                        : score(entries[index], asked[w]);
                if (s <= 0) continue;
                match.total += s;
                ++match.matched;
                ++part.hits[w];
            }
            if (match.matched > 0) part.records.push_back(match);
        }
        return part;
    };
    // Small lists are not worth the pool.
    if (candidates.size() <= 4 * kSlice) return scoreSlice(0, candidates.size());
    std::vector<Scored> parts = SliceResults<Scored>::collect(candidates.size(), scoreSlice);
    Scored all;
    all.hits.assign(asked.size(), 0);
    std::size_t records = 0;
    for (const Scored& part : parts) records += part.records.size();
    all.records.reserve(records);
    for (Scored& part : parts) {
        all.records.insert(all.records.end(), part.records.begin(), part.records.end());
        for (std::size_t w = 0; w < asked.size(); ++w) all.hits[w] += part.hits[w];
    }
    return all;
}

std::optional<LibraryQuery::Scored> LibraryQuery::scoreLed(const Candidates& candidates,
                                                           const std::vector<Asked>& asked, Wanted wanted) const {
    const Entries entries = this->entries();
    const std::size_t n = asked.size();
    if (n == 0 || (n > 1 && wanted != Wanted::mostWords)) return std::nullopt;
    const std::size_t count = candidates.size();
    if (count <= 4 * kSlice || count * 4 < entries.size()) return std::nullopt;
    // The longest plain word leads: the rarest, as a rule, in a library's texts.
    std::size_t lead = n;
    for (std::size_t w = 0; w < n; ++w)
        if (!asked[w].tag && !asked[w].colour && passable(asked[w].word) &&
            (lead == n || asked[w].word.size() > asked[lead].word.size()))
            lead = w;
    if (lead == n) return std::nullopt;
    const Data& data = whole();
    const std::string_view needle = asked[lead].word;
    const auto plain = [](const Asked& one) {
        return !one.tag && !one.colour && one.fixes.empty() && one.meanings.empty();
    };
    // A list of places is read in stretches, a run's each, looked for near where an even spread
    // would put them; places told by their traits are known by those.
    const std::vector<std::size_t>* list = candidates.byTraits() ? nullptr : &candidates.list();
    const std::uint8_t* traits = candidates.byTraits() ? candidates.traits().data() : nullptr;
    const double spread = double(count) / double(entries.size());
    struct Part {
        Scored scored;
        bool ascending = true;
    };
    std::vector<Part> parts = SliceResults<Part>::collect(entries.size(), [&](std::size_t first, std::size_t last) {
        Part part;
        part.scored.hits.assign(n, 0);
        // The run's first candidate, and whether a place the lead's pass finds is one.
        std::size_t from = last;
        std::vector<std::size_t>::const_iterator next, end;
        if (traits) {
            for (std::size_t i = first; i < last && from == last; ++i)
                if (candidates.holds(traits[i])) from = i;
        } else {
            // Each place of the stretch is checked to lie in the run after the one before it, and
            // the runs' stretches to meet end to end from the list's start to its end (the
            // neighbours find each meeting place alike), so that a list in another order is told.
            const auto near = [&](std::size_t index) {
                return lowerBoundNear(*list, index, std::size_t(double(index) * spread));
            };
            next = near(first);
            end = near(last);
            if (end < next || (first == 0 && next != list->begin()) || (last == entries.size() && end != list->end())) {
                part.ascending = false;
                return part;
            }
            for (auto at = next; at != end; ++at)
                if (*at < first || *at >= last || (at != next && *at <= at[-1])) {
                    part.ascending = false;
                    return part;
                }
            if (next != end) from = *next;
        }
        if (from == last) return part;
        const auto isCandidate = [&](std::size_t index) {
            if (traits) return candidates.holds(traits[index]);
            while (next != end && *next < index) ++next;
            return next != end && *next == index;
        };
        const EntryRun& run = *data.runs[first / ItemList::kChunk];
        run.starts.read([&](const auto* starts) {
            eachHolding(run, starts, needle, from - first, [&](std::size_t entry, int own) {
                const std::size_t index = first + entry;
                if (!isCandidate(index)) return;
                // Without fixes or meanings, a plain word's score is its field score's.
                Match match{index, 10 * std::int64_t(own), 1};
                ++part.scored.hits[lead];
                const auto field = [&](std::size_t f) {
                    const std::size_t from = starts[4 * entry + f];
                    return std::string_view(run.text.data() + from, starts[4 * entry + f + 1] - 1 - from);
                };
                const std::string_view texts[] = {field(0), field(1), field(2), field(3)};
                for (std::size_t w = 0; w < n; ++w) {
                    if (w == lead) continue;
                    // A plain word asks its texts alone; a tag or colour word the rest of the entry.
                    const std::int64_t s = plain(asked[w]) ? 10 * std::int64_t(fieldScoreIn(texts, asked[w].word))
                                                           : score(run.at(entry), asked[w]);
                    if (s <= 0) continue;
                    match.total += s;
                    ++match.matched;
                    ++part.scored.hits[w];
                }
                part.scored.records.push_back(match);
            });
        });
        return part;
    });
    Scored all;
    all.hits.assign(n, 0);
    std::size_t records = 0;
    for (const Part& part : parts) {
        if (!part.ascending) return std::nullopt;
        records += part.scored.records.size();
        for (std::size_t w = 0; w < n; ++w) all.hits[w] += part.scored.hits[w];
    }
    // No word may be one the search would widen: each count is at most what it would find, and
    // more than nine here tells that it finds more than nine.
    for (std::size_t w = 0; w < n; ++w)
        if (widens(asked[w], all.hits[w])) return std::nullopt;
    all.records.reserve(records);
    for (const Part& part : parts)
        all.records.insert(all.records.end(), part.scored.records.begin(), part.scored.records.end());
    // The records of the most words are those of every word, when a candidate matches them all; the
    // all-but-one that stand in for none are not among those the lead found.
    if (n > 1 && std::none_of(all.records.begin(), all.records.end(),
                              [&](const Match& record) { return std::size_t(record.matched) == n; }))
        return std::nullopt;
    return all;
}

std::pair<std::vector<LibraryQuery::Match>, std::size_t> LibraryQuery::askWords(const Candidates& listed,
                                                                                const std::vector<std::string>& words,
                                                                                Wanted wanted,
                                                                                std::vector<int>* hits) const {
    std::vector<Asked> asked = askedOf(words);
    if (std::optional<Scored> led = scoreLed(listed, asked, wanted)) {
        if (hits) *hits = std::move(led->hits);
        return {std::move(led->records), asked.size()};
    }
    const std::vector<std::size_t>& candidates = listed.list();
    FieldScores scanned;
    Scored scored = scoreAll(candidates, asked, &scanned);
    if (hits) *hits = scored.hits;

    auto widenable = [&](const Asked& one) { return !one.tag && !one.colour; };
    bool fixed = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!widenable(asked[i]) || scored.hits[i] > 1) continue;
        // A real word that finds its one item is not second-guessed.
        if (scored.hits[i] == 1 && spelling().contains(asked[i].word)) continue;
        asked[i].fixes = fixes_->of(asked[i].word, spelling());
        fixed = fixed || !asked[i].fixes.empty();
    }
    if (fixed) scored = scoreAll(candidates, asked, &scanned);

    Meanings& meanings = meanings_ ? *meanings_ : Meanings::shared();
    bool widened = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!widenable(asked[i]) || scored.hits[i] > 9) continue;
        for (const std::string& near : meanings.neighbours(validUtf8(asked[i].word))) {
            std::string bytes = folded(near);
            if (spelling().contains(bytes)) asked[i].meanings.push_back(std::move(bytes));
        }
        widened = widened || !asked[i].meanings.empty();
    }
    if (widened) scored = scoreAll(candidates, asked, &scanned);
    return {std::move(scored.records), asked.size()};
}

std::vector<LibraryQuery::Asked> LibraryQuery::askedOf(const std::vector<std::string>& words) {
    std::vector<Asked> asked;
    asked.reserve(words.size());
    for (const std::string& word : words) {
        Asked one;
        if (!word.empty() && word.front() == '#') {
            one.tag = true;
            one.word = word.substr(1);
        } else {
            one.word = word;
            one.colour = colourWordOf(word);
        }
        asked.push_back(std::move(one));
    }
    return asked;
}

std::vector<LibraryQuery::Match> LibraryQuery::matchRecords(const Candidates& candidates,
                                                            const std::vector<std::string>& words) const {
    auto [records, n] = askWords(candidates, words, Wanted::mostWords);
    auto matching = [&](std::size_t matched) {
        return std::count_if(records.begin(), records.end(),
                             [&](const Match& record) { return std::size_t(record.matched) == matched; });
    };
    // Every word, or failing any, all but one.
    std::size_t wanted = n;
    if (matching(n) == 0 && n >= 2) wanted = n - 1;
    std::erase_if(records, [&](const Match& record) { return std::size_t(record.matched) != wanted; });
    return std::move(records);
}

std::pair<std::vector<std::size_t>, std::vector<std::int64_t>>
LibraryQuery::matchWords(const std::vector<std::size_t>& candidates, const std::vector<std::string>& words) const {
    std::vector<std::size_t> kept;
    std::vector<std::int64_t> scores(data_->items.size(), 0);
    for (const Match& record : matchRecords(candidates, words)) {
        kept.push_back(record.index);
        scores[record.index] = record.total;
    }
    return {std::move(kept), std::move(scores)};
}

ItemList LibraryQuery::find(const std::vector<std::string>& words, const std::optional<std::string>& kind) const {
    return find(words, kind, std::numeric_limits<std::size_t>::max());
}

ItemList LibraryQuery::find(const std::vector<std::string>& words, const std::optional<std::string>& kind,
                            std::size_t limit) const {
    return itemsAt(findPlaces(words, kind, limit));
}

std::vector<std::size_t> LibraryQuery::findPlaces(const std::vector<std::string>& words,
                                                  const std::optional<std::string>& kind, std::size_t limit,
                                                  Placed placed) const {
    std::vector<std::string> asked;
    for (const std::string& word : words)
        if (std::string bytes = folded(word); !bytes.empty()) asked.push_back(std::move(bytes));
    if (asked.empty() || limit == 0) return {};
    const ItemList& all = data_->items;
    const std::vector<std::uint8_t>& traits = data_->traits();
    // The traits tell the five kinds without a look at the item, and which items cannot be of any
    // other kind: only those that may be are looked at.
    std::uint8_t need = 0, refuse = deleted;
    if (kind && *kind == "font")
        need = font;
    else if (kind && *kind == "icon")
        need = icon;
    else if (kind && *kind == "image")
        need = image;
    else if (kind && *kind == "video")
        need = video;
    else if (kind && *kind == "link")
        need = link;
    else if (kind)
        refuse |= shown | font | icon;
    const bool lookAtKind = kind && need == 0;
    const auto candidatesIn = [&](std::size_t start, std::size_t end) {
        std::vector<std::size_t> out;
        out.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            if ((traits[i] & need) == need && !(traits[i] & refuse) && (!lookAtKind || all[i].kind == *kind))
                out.push_back(i);
        return out;
    };
    // Over many items (a look at the item's kind is a read of memory each), slices of them are
    // looked at side by side.
    std::vector<std::size_t> candidates;
    if (all.size() <= 32 * kSlice) {
        candidates = candidatesIn(0, all.size());
    } else {
        const std::vector<std::vector<std::size_t>> slices =
            SliceResults<std::vector<std::size_t>>::collect(all.size(), candidatesIn);
        std::size_t count = 0;
        for (const std::vector<std::size_t>& slice : slices) count += slice.size();
        candidates.reserve(count);
        for (const std::vector<std::size_t>& slice : slices)
            candidates.insert(candidates.end(), slice.begin(), slice.end());
    }
    auto [records, n] = askWords(candidates, asked, Wanted::anyWord);
    const std::vector<double>& added = data_->added();
    const auto better = [&](const Match& a, const Match& b) {
        if (a.matched != b.matched) return a.matched > b.matched;
        if (a.total != b.total) return a.total > b.total;
        if (added[a.index] != added[b.index]) return added[a.index] > added[b.index];
        return a.index < b.index;
    };
    // The order is total (the item index breaks every tie), so the best `limit` sorted first are
    // the first `limit` of the whole order.
    // A few of many come off a heap; most of them are put apart from the rest and sorted.
    const std::size_t kept = std::min(limit, records.size());
    const auto end = records.begin() + std::ptrdiff_t(kept);
    if (placed == Placed::anyOrder) {
        if (kept < records.size()) std::nth_element(records.begin(), end, records.end(), better);
    } else if (kept < records.size() / 8) {
        std::partial_sort(records.begin(), end, records.end(), better);
    } else {
        if (kept < records.size()) std::nth_element(records.begin(), end, records.end(), better);
        std::sort(records.begin(), end, better);
    }
    std::vector<std::size_t> indices;
    indices.reserve(kept);
    for (std::size_t r = 0; r < kept; ++r) indices.push_back(records[r].index);
    return indices;
}

} // namespace roza
