// The e-mail road of the feedback sheet: the private picture folder, the PNG files and the
// desktop's e-mail tool (xdg-email).

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "platform/ChildTool.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "UI/Screens/plain/FeedbackState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace roza {

namespace fs = std::filesystem;

namespace {

bool writePrivateFile(const fs::path& path, std::string_view data) {
    // O_EXCL makes the open fail when the name is already taken, even by a symbolic link, so no
    // existing file is overwritten. O_CLOEXEC keeps the descriptor out of any child program
    // started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where the last one
        // stopped.
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        // A failed write also removes the file, so no half picture stays behind.
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        written += std::size_t(n);
    }
    // Closing can still report a write error, which counts as a failure here.
    return ::close(fd) == 0;
}

} // namespace

fs::path FeedbackState::pictureRoot() {
    const std::string bundle = Channel::current().id;
    const auto runtime = Environment::value("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the cache folder.
    if (runtime && !runtime->empty() && fs::path(*runtime).is_absolute())
        return fs::path(*runtime) / bundle / "feedback";
    return Places::caches() / bundle / "feedback";
}

void FeedbackState::removeOldPictures(const fs::path& root) {
    std::error_code error;
    // With the error code a failure does not throw, and a missing folder is no error.
    fs::remove_all(root, error);
}

std::optional<fs::path> FeedbackState::pngFile(const FeedbackPicture& picture, const std::string& fileName,
                                               const fs::path& root) {
    // The name must be a single path component: "a/b.png" or ".." would lead out of the new
    // folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return std::nullopt;
    std::string png;
    // A PNG whose size can be read is written byte for byte; anything else is decoded and encoded
    // again with its transparency kept.
    if (roza::Picture::typeOfData(picture.bytes) == "png" && roza::Picture::pixelSizeOfData(picture.bytes)) {
        png = picture.bytes;
    } else {
        roza::Picture::DecodeOptions options;
        options.keepAlpha = true;
        const auto pixels = roza::Picture::decodeData(picture.bytes, options);
        if (!pixels) return std::nullopt;
        auto encoded = roza::Picture::encodePNG(*pixels);
        if (!encoded) return std::nullopt;
        png = std::move(*encoded);
    }
    if (!makePrivateFolder(root.parent_path()) || !makePrivateFolder(root)) return std::nullopt;
    const fs::path folder = root / ("Roza feedback " + uuidString().substr(0, 8));
    std::error_code error;
    // The call returns false for a folder that already exists, so two pictures never share one.
    if (!fs::create_directory(folder, error) || ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    const fs::path file = folder / fileName;
    if (!writePrivateFile(file, png)) return std::nullopt;
    return file;
}

std::vector<std::string> FeedbackState::mailArguments(std::string_view address, std::string_view topic,
                                                      std::string_view message, const std::vector<fs::path>& files) {
    // Two files give ten elements: five here, two for each file, and the address.
    std::vector<std::string> arguments = {"--utf8", "--subject", mailSubject(topic), "--body", std::string(message)};
    for (const auto& file : files) {
        arguments.emplace_back("--attach");
        arguments.push_back(file.string());
    }
    arguments.emplace_back(address);
    return arguments;
}

bool FeedbackState::mailDraft(const std::string& topic, const std::string& message, const Pictures& pictures,
                              Answered answered) {
    // Looked up before a file is written, so a desktop without the tool leaves no pictures behind.
    const auto tool = toolOnPath("xdg-email");
    if (!tool) return false;
    std::vector<fs::path> files;
    // The number is the picture's position: when the second of three cannot be converted, "Picture
    // 1.png" and "Picture 3.png" are attached.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i])
            if (auto file = pngFile(*pictures[i], "Picture " + std::to_string(i + 1) + ".png")) files.push_back(*file);
    auto arguments = mailArguments(Command::supportEmail(), topic, message, files);
    // The tool may wait for the mail program to start: never on the main thread.
    std::thread([tool = *tool, arguments = std::move(arguments), answered = std::move(answered)] {
        bool opened = false;
        // An exception that left the thread's function would end the whole program.
        try {
            opened = runQuietTool(tool, arguments, 60.0);
        } catch (const ToolStartError&) {
            opened = false;
        }
        // The answer goes back through the main thread, where the state lives. The thread holds
        // only its own copies, so it may outlast the sheet.
        MainActor::post([answered, opened] {
            if (answered) answered(opened);
        });
    }).detach();
    // True says only that the thread was started; whether the mail program opened comes through
    // the callback.
    return true;
}

} // namespace roza
