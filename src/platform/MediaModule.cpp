/*
 * Finds the media module on disk, loads it and hands out its table of functions. The candidate
 * files are tried in order until one loads and its table has the size this program expects. The
 * outcome, failure included, is kept, so later calls touch no files.
 */
#include "platform/MediaModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace roza::MediaModule {

namespace {

constexpr const char* kModuleName = "roza-media.so";

// Beside the program (a build), where an installed program's is, or in the build folder (the tests).
std::vector<fs::path> candidates() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::vector<fs::path> files;
    if (!error) {
        files.push_back(program.parent_path() / kModuleName);
        // For a program at /opt/x/bin/roza this gives /opt/x/lib/roza/roza-media.so.
        files.push_back((program.parent_path() / ".." / "lib" / "roza" / kModuleName).lexically_normal());
    }
    files.push_back(fs::path(ROZA_MODULE_DIR) / kModuleName);
    return files;
}

const MediaEntries* load() {
    std::string refused;
    for (const fs::path& file : candidates()) {
        if (!fs::is_regular_file(file)) continue;
        // RTLD_NOW resolves the module's functions here, so an unresolved one fails the load
        // instead of a later call.
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (const char* why = dlerror()) refused = why;
            continue;
        }
        const auto entriesOf = reinterpret_cast<EntriesFunction>(dlsym(module, kEntriesSymbol));
        const MediaEntries* entries = entriesOf ? entriesOf() : nullptr;
        // The size is the first member, so it can be read before the rest of the layout is relied
        // on.
        if (entries && entries->size == sizeof(MediaEntries)) return entries; // kept loaded for the process
        refused = file.string() + " is of another build";
        // The table lies inside the module, so it must not be used after this.
        dlclose(module);
    }
    std::fprintf(stderr,
                 "roza: the media module %s cannot be loaded%s%s: no film, animation or words in a picture "
                 "can be read\n",
                 kModuleName, refused.empty() ? "" : ": ", refused.c_str());
    return nullptr;
}

} // namespace

const MediaEntries* entries() {
    static std::once_flag loading;
    static const MediaEntries* loaded = nullptr;
    std::call_once(loading, [] { loaded = load(); });
    return loaded;
}

} // namespace roza::MediaModule
