#include "library/ManifestText.h"

#include "base/JSONWriter.h"
#include "base/ThreadPool.h"
#include "library/LibraryWriteError.h"

#include <algorithm>

namespace roza {

namespace {

void writeItem(JSONWriter& writer, const LibraryItem& item) {
    writer.writeObject([&](ObjectWriter& o) {
        // `hash` and `folder` are standard optionals, the rarer texts OptionalText.
        auto text = [&](std::string_view key, const auto& value) {
            if (value) o.key(key).writeString(*value);
        };
        o.key("id").writeString(item.id);
        o.key("kind").writeString(item.kind);
        o.key("title").writeString(item.title);
        o.key("file").writeString(item.file);
        o.key("size").writeString(item.size);
        o.key("bytes").writeUnsigned(item.bytes);
        o.key("format").writeString(item.format);
        o.key("source").writeString(item.source);
        o.key("date").writeString(item.date);
        o.key("addedAt").writeUnsigned(item.addedAt);
        o.key("tags").writeStringArray(item.tags);
        if (item.folder)
            o.key("folder").writeString(*item.folder);
        else
            o.key("folder").writeNull();
        o.key("notes").writeArray([&](ArrayWriter& notes) {
            for (const JSONValue& note : item.notes) notes.element().writeValue(note);
        });
        o.key("starred").writeBool(item.starred);
        o.key("deleted").writeBool(item.deleted);
        if (item.deletedAt) o.key("deletedAt").writeUnsigned(*item.deletedAt);
        o.key("width").writeUnsigned(item.width);
        o.key("height").writeUnsigned(item.height);
        o.key("palette").writeStringArray(item.palette);
        if (item.animated) o.key("animated").writeBool(true);
        if (item.converting) o.key("converting").writeBool(true);
        text("convertError", item.convertError);
        text("originalFile", item.originalFile);
        text("ocr", item.ocr);
        text("path", item.path);
        text("originPath", item.originPath);
        text("viewBox", item.viewBox);
        if (item.stroke) o.key("stroke").writeNumber(*item.stroke);
        text("color", item.color);
        if (item.weights) o.key("weights").writeStringArray(*item.weights);
        if (item.styles) o.key("styles").writeUnsigned(*item.styles);
        text("family", item.family);
        text("foundry", item.foundry);
        text("url", item.url);
        text("setId", item.setId);
        text("previewTitle", item.previewTitle);
        text("previewDescription", item.previewDescription);
        text("previewImage", item.previewImage);
        text("hash", item.hash);
    });
}

void writeGroup(JSONWriter& writer, const BoardGroup& group) {
    writer.writeObject([&](ObjectWriter& o) {
        o.key("name").writeString(group.name);
        o.key("boards").writeStringArray(group.boards);
    });
}

// The readable records of a list, then its raw entries.
template <class Record, class WriteRecord>
void writeList(JSONWriter& writer, const std::vector<Record>& records, const std::vector<JSONValue>& raw,
               WriteRecord&& writeRecord) {
    writer.writeArray([&](ArrayWriter& list) {
        for (const Record& record : records) writeRecord(list.element(), record);
        for (const JSONValue& entry : raw) list.element().writeValue(entry);
    });
}

// Items in slices of this many, each written on its own thread and joined in order.
constexpr std::size_t kSliceItems = 2048;

// The items list: a large one is written in slices on the thread pool, each by a writer at the depth
// of the items (inside the top object and the list), and the slices joined in order. The bytes are
// those of one writer writing item after item.
void writeItems(JSONWriter& writer, const ItemList& items, const std::vector<JSONValue>& raw) {
    writer.writeArray([&](ArrayWriter& list) {
        const std::size_t slices = (items.size() + kSliceItems - 1) / kSliceItems;
        if (slices < 2) {
            for (const LibraryItem& item : items) writeItem(list.element(), item);
        } else {
            std::vector<std::string> texts(slices);
            ThreadPool::userInitiated().parallelFor(slices, [&](std::size_t slice) {
                const std::size_t from = slice * kSliceItems;
                const std::size_t to = std::min(items.size(), from + kSliceItems);
                JSONWriter part(writer.pretty(), writer.depth());
                ArrayWriter elements(part, static_cast<std::int64_t>(from));
                for (std::size_t at = from; at < to; ++at) writeItem(elements.element(), items[at]);
                texts[slice] = part.takeBytes();
            });
            std::size_t total = writer.bytes().size();
            for (const std::string& text : texts) total += text.size();
            writer.reserve(total + 4096);
            for (std::size_t slice = 0; slice < slices; ++slice) {
                const std::size_t from = slice * kSliceItems;
                list.appendWritten(texts[slice],
                                   static_cast<std::int64_t>(std::min(items.size(), from + kSliceItems) - from));
                std::string().swap(texts[slice]);
            }
        }
        for (const JSONValue& entry : raw) list.element().writeValue(entry);
    });
}

} // namespace

std::string manifestText(const Manifest& manifest, bool pretty) {
    if (manifest.fileUnreadable) throw LibraryWriteError::unreadable();
    JSONWriter writer(pretty);
    writer.writeObject([&](ObjectWriter& o) {
        o.key("version").writeUnsigned(manifest.version);
        writeItems(o.key("items"), manifest.items, manifest.unreadableItems);
        o.key("tags").writeStringArray(manifest.tags);
        o.key("folders").writeStringArray(manifest.folders);
        o.key("folder_colors").writeObject([&](ObjectWriter& colors) {
            colors.writeTextMembers(manifest.folderColors);
        });
        o.key("folder_icons").writeObject([&](ObjectWriter& icons) { icons.writeTextMembers(manifest.folderIcons); });
        writeList(o.key("board_groups"), manifest.boardGroups, manifest.unreadableGroups, writeGroup);
        writeList(o.key("board_imports"), manifest.boardImports, manifest.unreadableImports,
                  [](JSONWriter& w, const BoardImportJob& job) { job.write(w); });
    });
    return writer.takeBytes();
}

} // namespace roza
