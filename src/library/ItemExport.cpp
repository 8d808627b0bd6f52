#include "library/ItemExport.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "library/ItemTexts.h"
#include "platform/ExclusiveRename.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

namespace roza::ItemExport {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameBytes = 200;
constexpr int kLastNumber = 9999;

std::string trimmedBlanks(std::string_view text) { return trimmedWhere(text, isBlank); }

// A web address as a link file can hold it: it reads as an address and names its scheme.
bool usableAddress(const std::optional<std::string>& url) {
    if (!url || url->empty()) return false;
    const auto parsed = WebAddress::parse(*url);
    return parsed && !parsed->scheme.empty();
}

[[noreturn]] void failWith(const std::string& action, const fs::path& path, int code) {
    throw FileError(action + " " + path.string() + ": " + std::strerror(code), path, code);
}

std::string lowered(std::string_view name) { return fullLowercased(name); }

// The names a run of the writers must not take in a folder: those of the folder's entries and those
// it wrote itself, compared in lower case (a library folder is often on a volume that does not tell
// letter case apart, and an export must not turn into two names that only differ in case there).
class TakenNames {
public:
    explicit TakenNames(const fs::path& folder) : folder_(folder) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            names_.insert(lowered(it->path().filename().string()));
    }
    bool taken(const std::string& name) const {
        return names_.count(lowered(name)) != 0 || somethingAt(folder_ / name);
    }
    void add(const std::string& name) { names_.insert(lowered(name)); }

private:
    fs::path folder_;
    std::unordered_set<std::string> names_;
};

std::string numbered(const std::string& stem, int number, const std::optional<std::string>& extension) {
    std::string name = stem + " " + std::to_string(number);
    if (extension) name += "." + *extension;
    return name;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

bool xmlCarries(Scalar c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string safeName(std::string_view text, std::string_view fallback) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Scalar c = decodeUtf8At(text, at);
        if (c == ':' || c == '/')
            mapped.push_back('-');
        else if (breaksLine(c))
            mapped.push_back(' ');
        else
            appendUtf8(mapped, c);
    }
    std::string name = trimmedBlanks(mapped);
    // A leading dot would hide the exported file, also one that the trim brings to the front.
    while (!name.empty() && name.front() == '.') {
        std::size_t dots = 0;
        while (dots < name.size() && name[dots] == '.') ++dots;
        name = trimmedBlanks(std::string_view(name).substr(dots));
    }
    if (name.size() > kNameBytes) {
        std::size_t cut = 0;
        for (std::size_t end : characterEnds(name)) {
            if (end > kNameBytes) break;
            cut = end;
        }
        name = trimmedBlanks(std::string_view(name).substr(0, cut));
    }
    return name.empty() ? std::string(fallback) : name;
}

std::string fileName(const LibraryItem& item, const LinkLabel& linkLabel) {
    if (item.kind == "link") return safeName(linkLabel ? linkLabel(item) : item.title.str(), "Link") + ".webloc";
    const std::string file = safeLastPathComponent(item.file).value_or(item.file);
    const NameParts parts = splitNameExtension(file);
    const std::string fallback = safeName(parts.stem, "Untitled");
    std::string name = safeName(item.title, fallback);
    if (!parts.extension || parts.extension->empty()) return name;
    const std::string& extension = *parts.extension;
    if (lowered(name).ends_with("." + lowered(extension))) {
        // The title names the extension already: take it off, so the file's own spelling is kept once.
        std::vector<std::size_t> ends = characterEnds(name);
        const std::size_t drop = characterEnds("." + extension).size();
        name.resize(drop < ends.size() ? ends[ends.size() - drop - 1] : 0);
        if (name.empty()) name = fallback;
    }
    return name + "." + extension;
}

Plan entries(const std::vector<LibraryItem>& items, const fs::path& root, const LinkLabel& linkLabel) {
    Plan plan;
    for (const LibraryItem& item : items) {
        Source source;
        if (item.kind == "link") {
            if (!usableAddress(item.url)) {
                ++plan.missing;
                continue;
            }
            source = Source::link(std::string(*item.url));
        } else {
            // A name with a NUL in it would be tested, and copied, as a shorter one.
            const std::string path = item.filePath(root);
            std::error_code error;
            if (item.file.empty() || item.file.find('\0') != std::string::npos || !fs::exists(path, error)) {
                ++plan.missing;
                continue;
            }
            source = Source::file(path);
        }
        plan.entries.push_back({item.id, std::move(source), fileName(item, linkLabel)});
    }
    return plan;
}

std::string weblocData(std::string_view url) {
    if (!isValidUtf8(url)) throw std::invalid_argument("a link file holds only UTF-8 text");
    for (std::size_t at = 0; at < url.size();)
        if (!xmlCarries(decodeUtf8At(url, at))) throw std::invalid_argument("a link file cannot hold this address");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>URL</key>\n"
           "\t<string>" +
           xmlEscaped(url) +
           "</string>\n"
           "</dict>\n"
           "</plist>\n";
}

void write(const Entry& entry, const fs::path& destination, bool replace) {
    const std::string last = destination.filename().string();
    if (last.empty() || last == "." || last == ".." || destination.string().find('\0') != std::string::npos)
        failWith("cannot export to", destination, EINVAL);
    const NameParts parts = splitNameExtension(last);
    const std::string suffix = parts.extension && !parts.extension->empty() ? "." + *parts.extension : "";
    // Staged beside the destination, so that putting it in place is a rename on one volume.
    const fs::path folder = destination.parent_path();
    const fs::path staging = folder / (".roza-" + uuidString().substr(0, 8) + suffix);
    bool staged = false;
    try {
        if (entry.source.kind == Source::Kind::link) {
            const std::string data = weblocData(entry.source.value);
            if (!createExclusive(staging, data)) failWith("cannot create", staging, EEXIST);
        } else {
            copyExclusive(entry.source.value, staging);
        }
        staged = true;
        if (replace && somethingAt(destination)) {
            // Only a file is replaced; a folder of that name stays, as a plain rename would leave it.
            struct stat there {};
            if (::lstat(destination.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
                failWith("cannot replace", destination, EISDIR);
            // The new file takes the name in one step; the old one, now under the staged name, goes.
            if (const int code = renameExchange(staging, destination); code != 0)
                failWith("cannot replace", destination, code);
            ::unlink(staging.c_str());
        } else if (const int code = renameExclusive(staging, destination); code != 0) {
            failWith("cannot move into", destination, code);
        }
        staged = false;
        syncFolder(folder);
    } catch (const std::invalid_argument& error) {
        throw FileError(error.what(), destination, EINVAL);
    } catch (...) {
        if (staged) ::unlink(staging.c_str());
        throw;
    }
}

WriteOutcome writeAll(const std::vector<Entry>& entries, const fs::path& folder) {
    WriteOutcome outcome;
    TakenNames names(folder);
    for (const Entry& entry : entries) {
        const NameParts parts = splitNameExtension(entry.name);
        std::optional<std::string> chosen;
        if (!names.taken(entry.name)) chosen = entry.name;
        for (int n = 2; !chosen && n <= kLastNumber; ++n)
            if (std::string candidate = numbered(parts.stem, n, parts.extension); !names.taken(candidate))
                chosen = std::move(candidate);
        // With every name taken the entry fails, also where this folder would tell the plain name
        // apart from a taken one by its letter case only.
        if (!chosen) {
            outcome.failed.push_back(entry);
            continue;
        }
        const fs::path destination = folder / *chosen;
        try {
            write(entry, destination, false);
        } catch (const std::exception&) {
            outcome.failed.push_back(entry);
            continue;
        }
        names.add(*chosen);
        outcome.written.push_back(destination);
    }
    return outcome;
}

fs::path boardFolder(std::string_view boardName, const fs::path& parent) {
    const std::string name = safeName(boardName, "Board");
    const TakenNames names(parent);
    std::string chosen = name;
    if (names.taken(chosen)) {
        for (int n = 2; n <= kLastNumber; ++n) {
            std::string candidate = name + " " + std::to_string(n);
            if (!names.taken(candidate)) {
                chosen = std::move(candidate);
                break;
            }
        }
    }
    const fs::path folder = parent / chosen;
    if (::mkdir(folder.c_str(), 0777) != 0) failWith("cannot create", folder, errno);
    syncFolder(parent);
    return folder;
}

} // namespace roza::ItemExport
