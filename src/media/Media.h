/*
 * Declares the functions whose addresses roza_media_entries puts in its table. Each signature has
 * to match the type of the MediaEntries field it is assigned to, so a change here needs the same
 * change there. Results come back as values, optionals or owning pointers, except for the
 * recognizer, which is a raw pointer.
 */
#pragma once

// The readers the module hands the program (platform/MediaModule.h), by the entries' names.

#include "platform/MediaModule.h"

namespace roza::media {

using Until = MediaEntries::Until;

void startPictures(bool pageReader);
std::string pictureFamily(const std::filesystem::path* file, std::string_view bytes);
std::optional<Picture::Size> pictureSize(const std::filesystem::path* file, std::string_view bytes);
std::optional<Picture::Pixels> decodePicture(const std::filesystem::path* file, std::string_view bytes,
                                             const Picture::DecodeOptions& options);
std::optional<std::string> encodePicture(const Picture::Pixels& pixels, PictureForm form, int quality);
std::optional<std::string> thumbnailPicture(const std::filesystem::path* file, std::string_view bytes, int width,
                                            int height, int quality);

std::optional<VideoProbe::Facts> probe(const std::filesystem::path& file, Until until);
std::optional<VideoProbe::Playback> playback(const std::filesystem::path& file, Until until);
std::optional<VideoProbe::MovieFacts> movieFacts(const std::filesystem::path& file, Until until);
std::optional<Picture::Pixels> firstPicture(const std::filesystem::path& file, int maxSide, Until until);

// Runs until the movie is written or given up. A `maxSeconds` or `minFrameGap` of 0 turns that
// limit off. After false, `into` may hold a partial file, because nothing in transcode removes it.
bool transcode(const std::filesystem::path& source, const std::filesystem::path& into, int maxWidth, double maxSeconds,
               double minFrameGap);

std::unique_ptr<AnimatedPicture> openFrames(const std::filesystem::path& file, const char* format, int loops);
std::unique_ptr<AnimatedPicture> openWebP(std::string bytes);
std::unique_ptr<AnimatedPicture> openMovie(const std::filesystem::path& file);

Recognizer* makeRecognizer(const char* languages);
// No smart pointer owns what makeRecognizer returns, so the caller has to end its use here.
void freeRecognizer(Recognizer* recognizer);
std::optional<std::vector<std::string>> recognize(Recognizer& recognizer, const std::uint8_t* pixels, int width,
                                                  int height, int bytesPerPixel, std::size_t stride);

} // namespace roza::media
