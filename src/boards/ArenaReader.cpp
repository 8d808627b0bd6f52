/*
 * Turns a parsed Are.na contents reply into a BoardPage whose cursor is the next page's number as
 * text. readArenaContents reads the paging fields, then sends each element through readArenaBlock,
 * which checks its shape, and arenaItem, which makes it a download or a skip. A reply of another
 * shape throws Strict::Mismatch, while paging that contradicts itself comes back as a
 * BoardImportError value. The cursor returns through arenaPageNumber, and arenaContentsPath builds
 * the next request from that number. Nothing is kept between calls.
 */
#include "boards/ArenaReader.h"

#include "base/JSONValue.h"
#include "base/Text.h"
#include "boards/BoardHosts.h"
#include "boards/StrictJSON.h"

#include <array>
#include <limits>

namespace roza::BoardSources {

namespace {

// An empty address counts as a missing one, so arenaItem can decide on the optional alone.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}

std::optional<std::uint32_t> pageField(const JSONValue& meta, std::string_view key, bool required) {
    std::optional<std::uint64_t> number =
        required ? std::optional(Strict::whole(meta, key)) : Strict::optionalWhole(meta, key);
    // Checked before the cast below, which would otherwise turn 4294967297 into page 1.
    if (number && *number > std::numeric_limits<std::uint32_t>::max()) throw Strict::Mismatch{};
    return number ? std::optional(static_cast<std::uint32_t>(*number)) : std::nullopt;
}

// Letter case is ignored but a dot is not: "MP4" matches, ".mp4" does not.
bool isVideoEnding(std::string_view ending) {
    static constexpr std::array<std::string_view, 4> endings = {"mp4", "mov", "webm", "m4v"};
    std::string lower = fullLowercased(ending);
    for (std::string_view known : endings)
        if (lower == known) return true;
    return false;
}

BoardFeedItem skip(std::string key, std::string_view reason) {
    return {std::move(key), std::nullopt, std::string(reason)};
}

} // namespace

std::string arenaBlockLink(std::uint64_t id) {
    return std::string(BoardHosts::kScheme) + "://" + std::string(BoardHosts::kArenaSite) + "/block/" +
           std::to_string(id);
}

ArenaBlock readArenaBlock(const JSONValue& value) {
    ArenaBlock block;
    block.id = Strict::whole(value, "id");
    block.kind = Strict::text(value, "type");
    block.title = Strict::optionalText(value, "title");
    // Once there is an image object its "src" is read as required, while the members of source and
    // attachment stay optional.
    if (const JSONValue* image = Strict::optionalObject(value, "image")) block.imageSrc = Strict::text(*image, "src");
    if (const JSONValue* source = Strict::optionalObject(value, "source"))
        block.sourceURL = Strict::optionalText(*source, "url");
    if (const JSONValue* attachment = Strict::optionalObject(value, "attachment")) {
        block.attachmentURL = Strict::optionalText(*attachment, "url");
        block.attachmentType = Strict::optionalText(*attachment, "content_type");
        block.attachmentExt = Strict::optionalText(*attachment, "file_extension");
    }
    return block;
}

BoardFeedItem arenaItem(const ArenaBlock& block) {
    // The kind is part of the key, as in "Image:42", so blocks of two kinds with the same number
    // stay apart.
    std::string key = block.kind + ":" + std::to_string(block.id);
    std::string title =
        block.title && !trimmed(*block.title).empty() ? *block.title : "Are.na image " + std::to_string(block.id);
    std::optional<std::string> imageSrc = nonEmpty(block.imageSrc);
    std::optional<std::string> sourceURL = nonEmpty(block.sourceURL);
    auto download = [&](std::string url, std::string source, std::string kind) {
        return BoardFeedItem{key, BoardImportImage{block.id, title, std::move(url), std::move(source), std::move(kind)},
                             std::nullopt};
    };
    // An Image block is never a skip: without a src it goes out as a download with an empty
    // address.
    if (block.kind == "Image") return download(imageSrc.value_or(""), arenaBlockLink(block.id), "image");
    if (block.kind == "Link" || block.kind == "Embed") {
        // The picture is credited to the linked page where one is known, otherwise to the block's
        // own page.
        if (imageSrc) return download(*imageSrc, sourceURL.value_or(arenaBlockLink(block.id)), "image");
        return skip(key, block.kind == "Link" ? "link without a picture" : "embed without a picture");
    }
    if (block.kind == "Attachment") {
        // The content type is asked first and the file ending only when it does not say video, so
        // "application/octet-stream" with "MOV" is still a clip. A clip without an address falls
        // back to its preview picture.
        bool video = block.attachmentType && block.attachmentType->starts_with("video/");
        if (!video && block.attachmentExt) video = isVideoEnding(*block.attachmentExt);
        if (video && block.attachmentURL && !block.attachmentURL->empty())
            return download(*block.attachmentURL, arenaBlockLink(block.id), "video");
        if (imageSrc) return download(*imageSrc, arenaBlockLink(block.id), "image");
        return skip(key, "attachment without a preview");
    }
    if (block.kind == "Text") return skip(key, "text block");
    if (block.kind == "Channel") return skip(key, "linked channel");
    // A kind not known here costs one skipped item, not the whole page.
    return skip(key, "unsupported block");
}

std::variant<BoardPage, BoardImportError> readArenaContents(const JSONValue& reply, std::uint32_t page) {
    const JSONValue& meta = Strict::object(reply, "meta");
    const JSONValue::Array& data = *Strict::array(reply, "data").arrayValue();
    std::uint32_t current = *pageField(meta, "current_page", true);
    std::optional<std::uint32_t> next = pageField(meta, "next_page", false);
    bool more = Strict::flag(meta, "has_more_pages");
    BoardPage out;
    out.items.reserve(data.size());
    // All shape checks are done by the end of this line, so a misshapen block throws before a
    // paging error can be returned.
    for (const JSONValue& element : data) out.items.push_back(arenaItem(readArenaBlock(element)));

    auto fault = [](std::string_view text) { return BoardImportError{std::string(text)}; };
    if (current != page) return fault(kArenaDoesNotAddUp);
    if (more) {
        // With more to come, page 3 must name page 4. The sum is made in 64 bits because
        // 4294967295 + 1 would wrap to 0 in 32.
        if (!next || static_cast<std::uint64_t>(*next) != static_cast<std::uint64_t>(page) + 1)
            return fault(kArenaDoesNotAddUp);
        // An empty page that promises more is an error, so an import cannot walk on through empty
        // pages.
        if (data.empty()) return fault(kArenaStopped);
        out.cursor = std::to_string(*next);
    } else if (next) {
        return fault(kArenaDoesNotAddUp);
    }
    return out;
}

std::optional<std::uint32_t> arenaPageNumber(std::string_view cursor) {
    std::optional<std::uint64_t> page = Strict::decimalText(cursor);
    if (!page || *page > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*page);
}

std::string arenaContentsPath(std::string_view slug, std::uint32_t page) {
    // A page number marks a place only while the page size and order stay the same: at 100 per
    // page, page 3 is blocks 201 to 300.
    return arenaChannelPath(slug) + "/contents?page=" + std::to_string(page) + "&per=100&sort=position_asc";
}

std::string arenaChannelPath(std::string_view slug) { return "/v3/channels/" + std::string(slug); }

std::variant<std::string, BoardImportError> readArenaChannelTitle(const JSONValue& reply) {
    const JSONValue* title = reply.valueForKey("title");
    if (title && title->stringValue()) return *title->stringValue();
    return BoardImportError{std::string(kSiteChanged)};
}

} // namespace roza::BoardSources
