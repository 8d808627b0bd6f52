#pragma once

// The LZFSE stream format, one whole buffer at a time, as other machines write and read it: a raw
// stream of blocks (no wrapper, no length prefix), each starting with a four-byte mark, ended by the
// end mark "bvx$".
//
// The decoder reads every block a stream may hold: uncompressed ("bvx-"), LZVN ("bvxn") and LZFSE with
// its tables written out ("bvx1") or packed ("bvx2"). The encoder writes LZFSE blocks with packed
// tables, an LZVN block where a block's counts would not fit those tables' fields, and an
// uncompressed block wherever neither would make a block smaller.
//
// Bad input is refused, never followed past its end: every block's sizes are checked against the
// input left and summed against the caller's limit, every count, state and match distance is checked
// against what is decoded so far, and the output is made at once to what the blocks claim only as far
// as a stream of its size plainly holds that; past it, it grows as the blocks decode.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza::Lzfse {

// The most a stream may decode to unless a caller asks for less.
inline constexpr std::size_t kDecodedLimit = std::size_t(1) << 30;

// The bytes as one raw stream.
std::string encode(std::string_view bytes);

// How a stream's match distances are held. A block starts with no distance, and a triple of literals
// alone that names none copies nothing from it: `lenient` reads that, as streams this program wrote
// before it named distance 1 there hold it; `asReference` refuses it, as the format's reference
// decoder does, holding every triple's distance to what is decoded.
enum class Reading { lenient, asReference };

// The bytes one raw stream holds; none when it is not one whole, well-formed stream (bytes after its
// end mark included), or when it would decode to more than `limit` bytes.
std::optional<std::string> decode(std::string_view stream, std::size_t limit = kDecodedLimit,
                                  Reading reading = Reading::lenient);

} // namespace roza::Lzfse
