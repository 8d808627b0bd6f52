/*
 * Builds a whole GIF in one string, in the order a decoder reads it: header and palette, the loop
 * block if asked for, then each frame's timing, place and pixels, and a closing byte. A frame
 * holds a single colour, so its packer needs only a pixel count and a palette index.
 */
#include "support/GifWriter.h"

namespace roza::test {

namespace {

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01. Only the low 16 bits are
// kept.
void put16(std::string& out, int value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

// Pixels as LZW codes of 3 bits (minimum code size 2), with a clear code before every second
// pixel so that the code table never grows past 3 bits.
std::string lzwOfOneColour(int pixels, int colour) {
    std::vector<int> codes;
    constexpr int clear = 4;
    constexpr int end = 5;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0) codes.push_back(clear);
        codes.push_back(colour);
    }
    codes.push_back(end);
    std::string bytes;
    unsigned bits = 0;
    int filled = 0;
    // Codes fill each byte from its low bits up. Two pixels of colour 1 give the codes 4, 1, 1, 5,
    // which pack into 0x4C, 0x0A, the third code straddling both bytes.
    for (int code : codes) {
        bits |= unsigned(code) << filled;
        filled += 3;
        while (filled >= 8) {
            bytes.push_back(char(bits & 0xFF));
            bits >>= 8;
            filled -= 8;
        }
    }
    if (filled > 0) bytes.push_back(char(bits & 0xFF));
    return bytes;
}

} // namespace

std::string gifBytes(const GifFile& file) {
    std::string out = "GIF89a";
    put16(out, file.width);
    put16(out, file.height);
    out.push_back(char(0x81)); // a global table of 4 colours
    out.push_back(0);
    out.push_back(0);
    const unsigned char palette[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(palette), 12);
    // Tests for presence, not value: a count of 0 still writes the block.
    if (file.loops) {
        out += "\x21\xFF\x0BNETSCAPE2.0";
        out.push_back(3);
        out.push_back(1);
        put16(out, *file.loops);
        out.push_back(0);
    }
    for (const GifFrame& frame : file.frames) {
        out += "\x21\xF9\x04";
        out.push_back(0x04); // disposal: leave in place
        put16(out, frame.delayHundredths);
        out.push_back(0);
        out.push_back(0);
        out.push_back(0x2C);
        put16(out, frame.left);
        put16(out, frame.top);
        put16(out, frame.width);
        put16(out, frame.height);
        out.push_back(0);
        out.push_back(2); // the minimum code size
        // The damaged bytes read as code 7 throughout, which a fresh table does not hold, while
        // the blocks around them stay well formed.
        std::string data =
            frame.damaged ? std::string(40, char(0xFF)) : lzwOfOneColour(frame.width * frame.height, frame.colour);
        // A sub-block's length is a single byte, so 300 bytes go out as 255 and 45; the zero after
        // the loop ends the data.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::string piece = data.substr(at, 255);
            out.push_back(char(piece.size()));
            out += piece;
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

} // namespace roza::test
