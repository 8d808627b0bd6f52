#pragma once

// Reading the words in a picture, in English and Japanese, with Tesseract. Japanese is read with
// the spaces between words kept as they are, so a Japanese word is never split by blanks.
//
// One recognizer holds one loaded engine; it is not safe to use from two threads at once (make
// one per thread or per pass: loading takes a fraction of a second).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class TextRecognizer {
public:
    // The languages read: English and Japanese.
    static constexpr const char* kLanguages = "eng+jpn";

    TextRecognizer();
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // False when the engine or its language data could not be loaded; reading then gives nothing.
    bool ready() const;

    // The lines read from 8-bit pixels (1 grey, 3 RGB or 4 RGBA bytes a pixel, rows `stride` bytes
    // apart), each trimmed, joined by line feeds; lines the engine is unsure of are left out. An
    // empty text when the picture holds no words; none when the engine failed.
    std::optional<std::string> read(const std::uint8_t* pixels, int width, int height, int bytesPerPixel,
                                    std::size_t stride);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace roza
