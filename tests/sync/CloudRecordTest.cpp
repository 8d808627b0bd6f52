/*
 * Pins down how cloud records are built, measured and read back. The builders turn a Mac card,
 * note, pack or snapshot into fields plus a body, which travels as a field or as an asset
 * depending on its size, and the readers must find it in either place. Cards carry a seal after
 * their JSON, so several tests assemble sealed text by hand and expect a damaged one to be
 * refused. The rest covers the JSON forms, ordering and equality that records, fields and ids rely
 * on.
 */
#include "sync/CloudRecord.h"

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/Text.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// The split test further down spells these same values out as JSON, so a change here must be made
// there too. The changed-card case also searches for the name "Studio".
MacCard sampleCard() {
    MacCard card;
    card.mac = "ab12";
    card.name = "Studio";
    card.incarnation = 7;
    card.last = 13;
    card.read["cd34"]["9"] = 40;
    card.at = 1700000000000;
    card.digest = "d1";
    return card;
}

// Takes the body as given instead of sealing a card, which lets tests supply malformed seals under
// an otherwise ordinary card record.
CloudRecord cardRecordWithBody(std::string body) {
    return CloudRecord::withBody("Library \u00b7 l1", "card-ab12", CloudRecord::Kind::card,
                                 {{"mac", CloudField::ofText("ab12")}}, std::move(body));
}

} // namespace

TEST(CloudRecordTest, bodiesUpTo768KiBRideAsTheBodyFieldLargerOnesAsTheAsset) {
    // The limit is inclusive: 768 * 1024 = 786432 bytes still fit in the field, and one more byte
    // moves the body to the asset. An empty body stays inline and is still found, as an empty
    // string rather than null.
    struct Case {
        std::size_t size;
        bool inlineBody;
    } cases[] = {{0, true}, {786432, true}, {786433, false}};
    for (const auto& c : cases) {
        const std::string body(c.size, 'x');
        CloudRecord record = CloudRecord::note("Library \u00b7 l1", "ab12", "7-1-1-k.note", body);
        EXPECT_EQ(record.fields.contains("body"), c.inlineBody) << c.size;
        EXPECT_EQ(record.asset.has_value(), !c.inlineBody) << c.size;
        ASSERT_NE(CloudRecord::body(record), nullptr) << c.size;
        EXPECT_EQ(*CloudRecord::body(record), body) << c.size;
        EXPECT_EQ(record.fields.at("mac"), CloudField::ofText("ab12"));
        EXPECT_FALSE(record.tag);
    }
}

TEST(CloudRecordTest, buildersNameTheirRecordsAndABodyReplacesAGivenBodyField) {
    const std::string zone = CloudRecord::libraryZone("l1");
    EXPECT_EQ(zone, "Library \u00b7 l1");
    EXPECT_EQ(CloudRecord::filesZone("l1"), "Files \u00b7 l1");
    CloudRecord pack = CloudRecord::pack(zone, "ab12", "17-0-z", "p");
    EXPECT_EQ(pack.id, (CloudRecord::ID{zone, "pack-ab12-17-0-z"}));
    EXPECT_EQ(pack.kind, CloudRecord::Kind::previewPack);
    CloudRecord snapshot = CloudRecord::snapshot(zone, "ab12", 40, "s");
    EXPECT_EQ(snapshot.id.name, "snapshot-ab12");
    EXPECT_EQ(snapshot.fields.at("changes"), CloudField::ofNumber(40));
    // The body argument wins over a "body" entry in the given fields, and it is stored as bytes
    // even though the old entry was text.
    CloudRecord replaced =
        CloudRecord::withBody(zone, "x", CloudRecord::Kind::note, {{"body", CloudField::ofText("old")}}, "new");
    EXPECT_EQ(replaced.fields.at("body"), CloudField::ofBytes("new"));
}

TEST(CloudRecordTest, theBodyIsTheAssetFirstAndNeverATextField) {
    CloudRecord both = cardRecordWithBody("inline");
    both.asset = "asset";
    EXPECT_EQ(*CloudRecord::body(both), "asset");
    CloudRecord text = cardRecordWithBody("x");
    text.fields["body"] = CloudField::ofText("not bytes");
    EXPECT_EQ(CloudRecord::body(text), nullptr);
    text.fields.erase("body");
    EXPECT_EQ(CloudRecord::body(text), nullptr);
}

TEST(CloudRecordTest, fieldBytesCountNamesAndValuesButNotTheAsset) {
    // The body is one byte over the inline limit, so it becomes the asset and adds nothing to the
    // count.
    CloudRecord record = CloudRecord::snapshot("z", "A", 1, std::string(786433, 'b'));
    // "mac" + "A", "changes" + 8.
    EXPECT_EQ(CloudRecord::fieldBytes(record), 3 + 1 + 7 + 8);
    // The asset is still set; only the new field counts, taking the total from 19 to 28.
    record.fields["body"] = CloudField::ofBytes("12345");
    EXPECT_EQ(CloudRecord::fieldBytes(record), 3 + 1 + 7 + 8 + 4 + 5);
}

TEST(CloudRecordTest, notePartsSplitAtTheFirstDashAfterThePrefix) {
    using Parts = std::optional<std::pair<std::string, std::string>>;
    // Only the first dash after the prefix separates, so the second part keeps its own dashes. It
    // may be empty, but the dash before it is required: "note-ab12-" splits and "note-ab12" does
    // not.
    struct Case {
        const char* name;
        Parts parts;
    } cases[] = {
        {"note-ab12-7-1-13-k3x9.note", std::pair<std::string, std::string>{"ab12", "7-1-13-k3x9.note"}},
        {"note-ab12-", std::pair<std::string, std::string>{"ab12", ""}},
        {"note-ab12", std::nullopt},
        {"card-ab12", std::nullopt},
        {"note", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CloudRecord::noteParts(c.name), c.parts) << c.name;
}

TEST(CloudRecordTest, aSealedCardReadsBackInlineOrAsTheAsset) {
    const MacCard card = sampleCard();
    CloudRecord record = CloudRecord::card("Library \u00b7 l1", card);
    EXPECT_EQ(record.id.name, "card-ab12");
    EXPECT_EQ(CloudRecord::readCard(record), card);
    // The same sealed body carried as an asset.
    CloudRecord asAsset = record;
    asAsset.asset = CloudRecord::body(record) ? *CloudRecord::body(record) : "";
    asAsset.fields.erase("body");
    EXPECT_EQ(CloudRecord::readCard(asAsset), card);
}

TEST(CloudRecordTest, aCardChangedOnTheWayOrOfAnotherKindIsNotRead) {
    const std::string json = sampleCard().json();
    // A valid body is the JSON, one line feed, then the lower-case hex SHA-256 of that JSON, with
    // nothing after it.
    const std::string digest = sha256Hex(json);
    const std::string upper = asciiUppercased(digest);
    std::string changedJSON = json;
    // Changes one letter and leaves the JSON well formed, so the digest is the only thing that
    // gives the change away.
    changedJSON[changedJSON.find("Studio")] = 's';
    // The last case has a matching digest, so it is refused for its content and not for its seal.
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"upper-case digest", json + "\n" + upper},
        {"trailing line feed", json + "\n" + digest + "\n"},
        {"no line feed", json + digest},
        {"changed card", changedJSON + "\n" + digest},
        {"not a card", "{}\n" + sha256Hex("{}")},
    };
    for (const auto& c : cases) EXPECT_FALSE(CloudRecord::readCard(cardRecordWithBody(c.body))) << c.what;
    // Reading it first as a card shows that the kind alone causes the refusal below.
    CloudRecord wrongKind = cardRecordWithBody(json + "\n" + digest);
    EXPECT_TRUE(CloudRecord::readCard(wrongKind));
    wrongKind.kind = CloudRecord::Kind::note;
    EXPECT_FALSE(CloudRecord::readCard(wrongKind));
}

TEST(CloudRecordTest, aCardIsSplitFromItsSealAtTheLastLineFeed) {
    // A writer that lays its JSON out over several lines seals the whole text; the card still reads.
    const std::string json = "{\n\"at\":1700000000000,\"digest\":\"d1\",\"incarnation\":7,\"last\":13,\n"
                             "\"mac\":\"ab12\",\"name\":\"Studio\",\"read\":{\"cd34\":{\"9\":40}}\n}";
    // Splitting at the first line feed would leave just "{" as the card. The digest covers the
    // text as written, line feeds included, not a re-serialised form.
    EXPECT_EQ(CloudRecord::readCard(cardRecordWithBody(json + "\n" + sha256Hex(json))), sampleCard());
    EXPECT_EQ(MacCard::unseal(json + "\n" + sha256Hex(json)), sampleCard());
}

TEST(CloudRecordTest, fieldJSONNamesOneCase) {
    // Exactly one known case must be present: an unknown key such as "colour" is ignored, while
    // two known keys, none, or a fractional number give an error. The bytes literal needs its
    // explicit length because it begins with a zero byte.
    struct Case {
        const char* json;
        std::optional<CloudField> field;
    } cases[] = {
        {R"({"text":{"_0":"a"}})", CloudField::ofText("a")},
        {R"({"number":{"_0":-42}})", CloudField::ofNumber(-42)},
        {R"({"bytes":{"_0":"AAEC"}})", CloudField::ofBytes(std::string("\0\1\2", 3))},
        {R"({"text":{"_0":"a"},"colour":{}})", CloudField::ofText("a")},
        {R"({"text":{"_0":"a"},"number":{"_0":1}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"number":{"_0":1.5}})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = CloudField::fromJSON(std::string_view(c.json));
        if (c.field) {
            // The result holds either the field or an error string, and std::get throws on the
            // wrong one, so the test stops here on a mismatch.
            ASSERT_TRUE(std::holds_alternative<CloudField>(decoded)) << c.json;
            EXPECT_EQ(std::get<CloudField>(decoded), *c.field) << c.json;
            // And back again.
            auto again = CloudField::fromJSON(std::string_view(c.field->json()));
            EXPECT_EQ(std::get<CloudField>(again), *c.field) << c.json;
        } else {
            EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << c.json;
        }
    }
    EXPECT_EQ(std::get<std::string>(CloudField::fromJSON(std::string_view(R"({"text":{"_0":"a"},"number":{"_0":1}})"))),
              kOneKeyExpected);
    EXPECT_EQ(CloudField::ofText("a").json(), R"({"text":{"_0":"a"}})");
    EXPECT_NE(CloudField::ofText("a"), CloudField::ofBytes("a"));
}

TEST(CloudRecordTest, kindsAndIdsHaveTheirJSONForms) {
    // Paired with kAllKinds by index, so both must keep the same order.
    const char* types[] = {"Library", "MacCard", "Note", "PreviewPack", "Snapshot", "Original"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(CloudRecord::recordType(CloudRecord::kAllKinds[i]), types[i]);
        EXPECT_EQ(CloudRecord::kindOfRecordType(types[i]), CloudRecord::kAllKinds[i]);
    }
    // Lookup is case-sensitive: "Note" is known, "note" is not.
    EXPECT_FALSE(CloudRecord::kindOfRecordType("note"));
    // The quote in the name makes the round trip depend on proper escaping.
    const CloudRecord::ID id{"Library \u00b7 l1", "card-\"x"};
    JSONParser parser;
    auto root = parser.parse(id.json());
    ASSERT_TRUE(root);
    EXPECT_EQ(CloudRecord::ID::fromJSON(*root), id);
    // The zone is compared first and the name only breaks ties, so "a"/"z" sorts before "b"/"a".
    EXPECT_LT((CloudRecord::ID{"a", "z"}), (CloudRecord::ID{"b", "a"}));
    EXPECT_LT((CloudRecord::ID{"a", "a"}), (CloudRecord::ID{"a", "b"}));
}

TEST(CloudRecordTest, recordsThatDifferOnlyInTheirTagsDiffer) {
    CloudRecord a = CloudRecord::note("z", "ab12", "n", "b");
    CloudRecord b = a;
    EXPECT_EQ(a, b);
    b.tag = "t1";
    EXPECT_NE(a, b);
}
