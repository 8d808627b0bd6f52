#include "library/ManifestText.h"

#include "base/JSONWriter.h"
#include "library/LibraryWriteError.h"

namespace roza {

namespace {

void writeItem(JSONWriter& writer, const LibraryItem& item) {
    writer.writeObject([&](ObjectWriter& o) {
        auto text = [&](std::string_view key, const std::optional<std::string>& value) {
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

} // namespace

std::string manifestText(const Manifest& manifest, bool pretty) {
    if (manifest.fileUnreadable) throw LibraryWriteError::unreadable();
    JSONWriter writer(pretty);
    writer.writeObject([&](ObjectWriter& o) {
        o.key("version").writeUnsigned(manifest.version);
        writeList(o.key("items"), manifest.items, manifest.unreadableItems, writeItem);
        o.key("tags").writeStringArray(manifest.tags);
        o.key("folders").writeStringArray(manifest.folders);
        o.key("folder_colors").writeObject([&](ObjectWriter& colors) { colors.writeTextMembers(manifest.folderColors); });
        o.key("folder_icons").writeObject([&](ObjectWriter& icons) { icons.writeTextMembers(manifest.folderIcons); });
        writeList(o.key("board_groups"), manifest.boardGroups, manifest.unreadableGroups, writeGroup);
        writeList(o.key("board_imports"), manifest.boardImports, manifest.unreadableImports,
                  [](JSONWriter& w, const BoardImportJob& job) { job.write(w); });
    });
    return writer.takeBytes();
}

} // namespace roza
