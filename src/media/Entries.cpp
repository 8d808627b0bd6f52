/*
 * Hands the program a table of pointers to the media functions declared in media/Media.h. The
 * table is a function-local static, so it is built on the first call, and later calls return the
 * same address. The size field lets a reader compare the table's layout with its own.
 */
#include "media/Media.h"

// The module's one exported function: the program finds it by name (MediaModule::kEntriesSymbol).
extern "C" __attribute__((visibility("default"))) const roza::MediaEntries* roza_media_entries() {
    using namespace roza;
    // Designated initializers must follow the order in which MediaEntries declares its fields.
    static const MediaEntries entries{
        .size = sizeof(MediaEntries),
        .startPictures = &media::startPictures,
        .pictureFamily = &media::pictureFamily,
        .pictureSize = &media::pictureSize,
        .decodePicture = &media::decodePicture,
        .encodePicture = &media::encodePicture,
        .thumbnailPicture = &media::thumbnailPicture,
        .probe = &media::probe,
        .playback = &media::playback,
        .movieFacts = &media::movieFacts,
        .firstPicture = &media::firstPicture,
        .transcode = &media::transcode,
        .openFrames = &media::openFrames,
        .openWebP = &media::openWebP,
        .openMovie = &media::openMovie,
        .makeRecognizer = &media::makeRecognizer,
        .freeRecognizer = &media::freeRecognizer,
        .recognize = &media::recognize,
    };
    return &entries;
}
