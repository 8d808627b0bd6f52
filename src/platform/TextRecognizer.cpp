#include "platform/TextRecognizer.h"

#include "base/Text.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <vector>

namespace roza {

namespace {

// Lines the engine is less sure of than this (0 to 100) are noise more often than words.
constexpr float kLeastConfidence = 45.0f;

} // namespace

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    bool loaded = false;
};

TextRecognizer::TextRecognizer() : engine_(std::make_unique<Engine>()) {
    tesseract::TessBaseAPI& api = engine_->api;
    // Settings that must be made before the models load: no debug output on the terminal.
    std::vector<std::string> names = {"debug_file"};
    std::vector<std::string> values = {"/dev/null"};
    engine_->loaded = api.Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
    if (!engine_->loaded) return;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetVariable("preserve_interword_spaces", "1");
}

TextRecognizer::~TextRecognizer() {
    if (engine_->loaded) engine_->api.End();
}

bool TextRecognizer::ready() const { return engine_->loaded; }

std::optional<std::string> TextRecognizer::read(const std::uint8_t* pixels, int width, int height, int bytesPerPixel,
                                                std::size_t stride) {
    if (!engine_->loaded || !pixels || width <= 0 || height <= 0) return std::nullopt;
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return std::nullopt;
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(pixels, width, height, bytesPerPixel, static_cast<int>(stride));
    // Pictures carry no trustworthy resolution; screen text reads best taken as 96 dpi or more.
    api.SetSourceResolution(96);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::nullopt;
    }
    std::string text;
    std::unique_ptr<tesseract::ResultIterator> lines(api.GetIterator());
    if (lines) {
        do {
            if (lines->Confidence(tesseract::RIL_TEXTLINE) < kLeastConfidence) continue;
            std::unique_ptr<char[]> raw(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!raw) continue;
            const std::string line = trimmed(raw.get());
            if (line.empty()) continue;
            if (!text.empty()) text += '\n';
            text += line;
        } while (lines->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return text;
}

} // namespace roza
