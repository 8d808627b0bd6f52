#include "base/Clock.h"
#include "base/WebAddress.h"
#include "platform/Places.h"
#include "selftest/CloudKitMac.h"
#include "selftest/SelfTest.h"
#include "sync/FolderCloudKit.h"
#include "sync/WebDavCloudKit.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace roza::SelfTest {

// The record store's form of a record on a WebDAV server, with no server: zone collections, the
// record file and its conditions, the asset file beside it, and the choice of database.
void realCloudKitChecks() {
    const std::string zone = "Library \u00b7 l123";
    const std::string zonePath = WebDavCloudKit::zonePath(zone);
    auto address = WebAddress::parse("https://store.invalid/roza/" + zonePath);
    auto pieces = address ? address->pathPieces() : std::vector<std::string>{};
    check("real cloudkit: zone names are plain ASCII and come back",
          std::all_of(zonePath.begin(), zonePath.end(), [](char c) { return c > ' ' && c < 0x7f; }) &&
              pieces.size() == 3 && pieces[2] == zone);

    const CloudRecord card{{zone, "card-m1"},
                           CloudRecord::Kind::card,
                           {{"mac", CloudField::ofText("m1")},
                            {"changes", CloudField::ofNumber(7)},
                            {"body", CloudField::ofBytes(std::string("\x01\x02\x03", 3))}},
                           std::nullopt,
                           std::nullopt};
    const std::string storedTag = "\"1a-63f0c2b1d4e5\"";
    const auto up1 = WebDavCloudKit::upload(card, "w1");
    // The server answers a fresh record's ETag weak for a moment; it is the same version.
    auto back1 = WebDavCloudKit::readRecord(up1.body, "W/" + storedTag);
    check("real cloudkit: a record's kind, id, text, number and bytes survive",
          back1 && back1->id == card.id && back1->kind == CloudRecord::Kind::card && back1->fields == card.fields &&
              !up1.ifMatch && up1.recordPath == zonePath + "card-m1.rec");

    const CloudRecord pack{
        {zone, "pack-m1-1"}, CloudRecord::Kind::previewPack, {}, std::string(1000, '\x09'), std::nullopt};
    const auto up2 = WebDavCloudKit::upload(pack, "w2");
    auto back2 = up2.asset ? WebDavCloudKit::readRecord(up2.body, storedTag, up2.asset) : std::nullopt;
    const bool besideRecord = up2.assetPath && up2.assetPath->starts_with(zonePath) &&
                              up2.body.find(std::string(1000, '\x09')) == std::string::npos;
    check("real cloudkit: a file goes as an asset and reads back",
          besideRecord && back2 && back2->asset == std::string(1000, '\x09') && back2->fields.empty());

    bool laterSave = false;
    if (back1) {
        const auto up3 = WebDavCloudKit::upload(*back1, "w3");
        auto again = WebDavCloudKit::readRecord(up3.body, storedTag);
        laterSave = up3.ifMatch == storedTag && up3.recordPath == up1.recordPath && again &&
                    CloudRecord::recordType(again->kind) == std::string("MacCard");
    }
    check("real cloudkit: a later save starts from CloudKit's own system fields", laterSave);

    const fs::path folder = Places::temporary() / ("roza-real-cloudkit-" + std::to_string(wallMillis()));
    auto chosen = makeCloudDatabase(std::nullopt, folder / "cloud" / "records", "m1", std::nullopt);
    // A program here is signed for no cloud container; having no record store set up is how this build
    // has no container, and that is what chooses the stand-in.
    check("real cloudkit: an unsigned program has no container, so it keeps the stand-in",
          dynamic_cast<FolderCloudKit*>(chosen.get()) != nullptr);
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace roza::SelfTest
