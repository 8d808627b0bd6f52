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
// input left and summed before anything is allocated, and every count, state and match distance is
// checked against what is decoded so far.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza::Lzfse {

// The most a stream may decode to unless a caller asks for less.
inline constexpr std::size_t kDecodedLimit = std::size_t(1) << 30;

// The bytes as one raw stream.
std::string encode(std::string_view bytes);

// The bytes one raw stream holds; none when it is not one whole, well-formed stream (bytes after its
// end mark included), or when it would decode to more than `limit` bytes.
std::optional<std::string> decode(std::string_view stream, std::size_t limit = kDecodedLimit);

} // namespace roza::Lzfse
