/*
 * Turns the lines the media module recognizes in a picture into one text. The recognizer is made
 * with the object, used by every read and freed with it.
 */
#include "platform/TextRecognizer.h"

#include "base/Text.h"
#include "platform/MediaModule.h"

namespace roza {

struct TextRecognizer::Engine {
    // Must stay declared before recognizer, whose initializer reads it: members are initialized in
    // the order of their declaration.
    const MediaEntries* media = MediaModule::entries();
    media::Recognizer* recognizer = media ? media->makeRecognizer(kLanguages) : nullptr;
};

TextRecognizer::TextRecognizer() : engine_(std::make_unique<Engine>()) {}

TextRecognizer::~TextRecognizer() {
    // A recognizer is only ever made through media, so media is not null here.
    if (engine_->recognizer) engine_->media->freeRecognizer(engine_->recognizer);
}

bool TextRecognizer::ready() const { return engine_->recognizer != nullptr; }

std::optional<std::string> TextRecognizer::read(const std::uint8_t* pixels, int width, int height, int bytesPerPixel,
                                                std::size_t stride) {
    if (!engine_->recognizer || !pixels || width <= 0 || height <= 0) return std::nullopt;
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return std::nullopt;
    const auto lines = engine_->media->recognize(*engine_->recognizer, pixels, width, height, bytesPerPixel, stride);
    if (!lines) return std::nullopt;
    std::string text;
    for (const std::string& raw : *lines) {
        const std::string line = trimmed(raw);
        if (line.empty()) continue;
        // The feed goes before a line, and only when text already holds one: "one", a blank line
        // and "two" give "one\ntwo", with no feed at either end.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

} // namespace roza
