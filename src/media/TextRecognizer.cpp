#include "media/Media.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <vector>

namespace roza::media {

namespace {

// Lines the engine is less sure of than this (0 to 100) are noise more often than words.
constexpr float kLeastConfidence = 45.0f;

} // namespace

struct Recognizer {
    tesseract::TessBaseAPI api;
};

Recognizer* makeRecognizer(const char* languages) {
    auto engine = std::make_unique<Recognizer>();
    tesseract::TessBaseAPI& api = engine->api;
    // Settings that must be made before the models load: no debug output on the terminal.
    std::vector<std::string> names = {"debug_file"};
    std::vector<std::string> values = {"/dev/null"};
    if (api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) return nullptr;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetVariable("preserve_interword_spaces", "1");
    return engine.release();
}

void freeRecognizer(Recognizer* recognizer) {
    if (!recognizer) return;
    recognizer->api.End();
    delete recognizer;
}

std::optional<std::vector<std::string>> recognize(Recognizer& recognizer, const std::uint8_t* pixels, int width,
                                                  int height, int bytesPerPixel, std::size_t stride) {
    tesseract::TessBaseAPI& api = recognizer.api;
    api.SetImage(pixels, width, height, bytesPerPixel, static_cast<int>(stride));
    // Pictures carry no trustworthy resolution; screen text reads best taken as 96 dpi or more.
    api.SetSourceResolution(96);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::nullopt;
    }
    std::vector<std::string> found;
    std::unique_ptr<tesseract::ResultIterator> lines(api.GetIterator());
    if (lines) {
        do {
            if (lines->Confidence(tesseract::RIL_TEXTLINE) < kLeastConfidence) continue;
            std::unique_ptr<char[]> raw(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (raw) found.emplace_back(raw.get());
        } while (lines->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return found;
}

} // namespace roza::media
