/*
 * Pins the rules behind the sync settings: which phase a report shows, which places are offered,
 * what the menus hold and how each line, question and notice is worded. The rules are called as
 * plain functions, with the time, locale and formatted sizes passed in, so results repeat on any
 * machine. Places found or picked become SyncCloud values, and the menus and texts are built from
 * those. Menu rows carry an index back into the list they came from, which is how a choice finds
 * its item. The named samples tie the parts together as complete states.
 */
#include "UI/Settings/plain/SyncSettingsRules.h"

#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <gtest/gtest.h>

#include <limits>

using namespace roza;

namespace {

using Upload = SyncFacts::Upload;
using Kind = SyncPhase::Kind;

// The two shapes of cloud used throughout: a service known by its account, and a folder known by
// its name and path.
const SyncCloud kDrive = SyncCloud::googleDrive("ada@studio.example");
const SyncCloud kNextcloud = SyncCloud::inFolder("Nextcloud", "/home/ada/Nextcloud");

// Sync is on in every report built here; fields not passed in keep their defaults.
SyncFacts factsWith(std::optional<Upload> upload, std::optional<Upload> download, bool paused,
                    std::optional<SyncProblem> problem) {
    SyncFacts facts;
    facts.on = true;
    facts.upload = upload;
    facts.download = download;
    facts.paused = paused;
    facts.problem = problem;
    return facts;
}

// Pausing hides any transfer, and an upload wins over a download. A problem is treated differently
// by direction: an upload still shows as uploading, while a download falls back to plain on.
TEST(SyncSettingsRulesTest, PhaseOfAReport) {
    // The numbers are pictures done and total, then bytes done and total. All of them differ
    // between up and down, so a phase carrying the wrong transfer can't compare equal.
    const Upload up{1, 4, 10, 40};
    const Upload down{2, 8, 20, 80};
    const SyncProblem offline{SyncProblem::Kind::offline, std::nullopt};
    const struct {
        const char* name;
        SyncFacts facts;
        SyncPhase phase;
    } cases[] = {
        {"nothing moving", factsWith(std::nullopt, std::nullopt, false, std::nullopt), SyncPhase::on()},
        {"upload", factsWith(up, std::nullopt, false, std::nullopt), SyncPhase::uploading(up)},
        {"upload while paused", factsWith(up, std::nullopt, true, std::nullopt), SyncPhase::on()},
        {"upload with a problem", factsWith(up, std::nullopt, false, offline), SyncPhase::uploading(up)},
        {"upload before download", factsWith(up, down, false, std::nullopt), SyncPhase::uploading(up)},
        {"download", factsWith(std::nullopt, down, false, std::nullopt), SyncPhase::downloading(down)},
        {"download while paused", factsWith(std::nullopt, down, true, std::nullopt), SyncPhase::on()},
        {"download with a problem", factsWith(std::nullopt, down, false, offline), SyncPhase::on()},
    };
    for (const auto& c : cases) EXPECT_EQ(SyncRules::phaseFor(c.facts), c.phase) << c.name;
}

// Equality covers the numbers as well as the kind. If it looked at the kind alone, a moving
// transfer would compare equal to its earlier state.
TEST(SyncSettingsRulesTest, PhasesDifferByEveryNumber) {
    EXPECT_NE(SyncPhase::uploading({1, 2, 3, 4}), SyncPhase::uploading({1, 2, 3, 5}));
    EXPECT_NE(SyncPhase::uploading({1, 2, 3, 4}), SyncPhase::downloading({1, 2, 3, 4}));
    EXPECT_EQ(SyncPhase::on(), SyncPhase::on());
}

TEST(SyncSettingsRulesTest, PlacesAreTheCloudsOfTheBackupPlacesWithTheFoldersSyncAppsCarry) {
    using Place = CloudBackup::Place;
    // A Google place carries its account in its name, after the middle dot. The account is what
    // tells two drives of the same service apart, so it has to be split out into the cloud.
    const std::vector<Place> places = {
        {Place::Kind::icloud, "iCloud", "/home/ada/iCloud"},
        {Place::Kind::google, "Google Drive \u00B7 ada@studio.example", "/home/ada/drive/ada"},
        {Place::Kind::google, "Google Drive \u00B7 bo@home.example", "/home/ada/drive/bo"},
        {Place::Kind::folder, "Dropbox", "/home/ada/Dropbox"},
    };
    const std::vector<SyncPlace> found = SyncRules::placesOf(places);
    const SyncCloud dropbox = SyncCloud::inFolder("Dropbox", "/home/ada/Dropbox");
    // The entries below are read by position, so the size is asserted first and a short list stops
    // the test instead of being read past its end.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], SyncPlace(SyncCloud::iCloud(), "/home/ada/iCloud"));
    EXPECT_EQ(found[1], SyncPlace(kDrive, "/home/ada/drive/ada"));
    EXPECT_EQ(found[2].first, SyncCloud::googleDrive("bo@home.example"));
    EXPECT_EQ(found[3], SyncPlace(dropbox, "/home/ada/Dropbox"));
    EXPECT_EQ(
        SyncRules::cloudsOf(places),
        (std::vector<SyncCloud>{SyncCloud::iCloud(), kDrive, SyncCloud::googleDrive("bo@home.example"), dropbox}));
    // A folder is looked up by service and account, or by name and path.
    EXPECT_EQ(SyncRules::folderOf(found, SyncCloud::googleDrive("bo@home.example")),
              std::filesystem::path("/home/ada/drive/bo"));
    // The service matches but the account doesn't, so neither Google folder is returned.
    EXPECT_EQ(SyncRules::folderOf(found, SyncCloud::googleDrive("cy@home.example")), std::nullopt);
    // A folder's name alone isn't enough: the same "Dropbox" at another path is a different cloud.
    EXPECT_EQ(SyncRules::folderOf(found, SyncCloud::inFolder("Dropbox", "/elsewhere")), std::nullopt);
    EXPECT_TRUE(SyncRules::cloudsOf({}).empty());
}

TEST(SyncSettingsRulesTest, PickedFoldersAreKeptOnceAndOfferedAfterTheFoundOnes) {
    const SyncPlace nextcloud{SyncCloud::inFolder("Nextcloud", "/home/ada/Nextcloud"), "/home/ada/Nextcloud"};
    // A picked folder that is a found place is that place; another goes by its own name.
    EXPECT_EQ(SyncRules::placeOfPicked("/home/ada/Nextcloud/", {nextcloud}), nextcloud);
    // The path is normalised before it is compared or named: /mnt/nas/../nas/Shared becomes
    // /mnt/nas/Shared, and its last part becomes the name.
    EXPECT_EQ(SyncRules::placeOfPicked("/mnt/nas/../nas/Shared", {nextcloud}),
              SyncPlace(SyncCloud::inFolder("Shared", "/mnt/nas/Shared"), "/mnt/nas/Shared"));
    // Found places keep their position and picked ones follow. The picked Nextcloud folder is
    // already among the found ones, and the two spellings of Shared differ only by a trailing
    // slash, so three picks add one place.
    EXPECT_EQ(
        SyncRules::withPicked({nextcloud}, {"/home/ada/Nextcloud", "/mnt/nas/Shared", "/mnt/nas/Shared/"}),
        (std::vector<SyncPlace>{nextcloud, {SyncCloud::inFolder("Shared", "/mnt/nas/Shared"), "/mnt/nas/Shared"}}));

    // keepPicked returns the new list, so each result is passed into the next call. Starting from
    // a default JSONValue stands for nothing kept yet. The second call normalises to the same path
    // as the first and adds nothing, which leaves two folders in the order they were picked.
    JSONValue kept = SyncRules::keepPicked(JSONValue(), "/mnt/nas/Shared/");
    kept = SyncRules::keepPicked(kept, "/mnt/nas/./Shared");
    kept = SyncRules::keepPicked(kept, "/home/ada/Sync");
    EXPECT_EQ(SyncRules::pickedFolders(kept),
              (std::vector<std::filesystem::path>{"/mnt/nas/Shared", "/home/ada/Sync"}));
    // Anything but an absolute path in the kept list is passed over.
    const JSONValue odd =
        JSONValue::array({JSONValue::string("relative"), JSONValue::boolean(true), JSONValue::string("/srv/sync")});
    EXPECT_EQ(SyncRules::pickedFolders(odd), std::vector<std::filesystem::path>{"/srv/sync"});
    // A bare string isn't a list, so even an absolute path in it yields no folders.
    EXPECT_TRUE(SyncRules::pickedFolders(JSONValue::string("/srv/sync")).empty());
}

// Either source is enough by itself, and neither can veto the other: "1" offers sync despite a
// false preference, and "0" doesn't undo a true one. Matching is strict, so "true", " 1" and the
// string "yes" don't count.
TEST(SyncSettingsRulesTest, OfferedByTheEnvironmentOrThePreference) {
    const struct {
        std::optional<std::string> environment;
        JSONValue preference;
        bool offered;
    } cases[] = {
        {std::nullopt, JSONValue(), false},
        {"1", JSONValue(), true},
        {"1", JSONValue::boolean(false), true},
        {"0", JSONValue::boolean(true), true},
        {"true", JSONValue(), false},
        {" 1", JSONValue(), false},
        {std::nullopt, JSONValue::boolean(true), true},
        {std::nullopt, JSONValue::string("yes"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncRules::offered(c.environment, c.preference), c.offered) << c.environment.value_or("unset");
}

// Of the three items in the second list, the 99-byte one is left out of both numbers, while the
// deleted one still counts: 2 items, 10 + 5 = 15 bytes.
TEST(SyncSettingsRulesTest, UploadSizeCountsFiledItemsAndNeverOverflows) {
    const auto item = [](std::string file, std::uint64_t bytes, bool deleted = false) {
        LibraryItem made;
        made.file = std::move(file);
        made.bytes = bytes;
        made.deleted = deleted;
        return made;
    };
    EXPECT_EQ(SyncRules::uploadSize(ItemList{}), (SyncUploadSize{0, 0}));
    EXPECT_EQ(SyncRules::uploadSize(ItemList{item("a.png", 10), item("", 99), item("b.png", 5, true)}),
              (SyncUploadSize{2, 15}));
    // Items hold unsigned sizes but the total is signed. Sums stop at the largest signed value, so
    // one more byte can't wrap it negative, and a single size beyond that range is clamped as
    // well.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(SyncRules::uploadSize(ItemList{item("a.png", std::uint64_t(most)), item("b.png", 1)}).bytes, most);
    EXPECT_EQ(SyncRules::uploadSize(ItemList{item("a.png", std::numeric_limits<std::uint64_t>::max())}).bytes, most);
    // A negative amount is taken as 0, so -5 and 3 make 3, not -2.
    EXPECT_EQ(SyncRules::addBytes(-5, 3), 3);
}

TEST(SyncSettingsRulesTest, Texts) {
    // With no cloud the size is ignored and the line only says sync is off.
    EXPECT_EQ(SyncRules::offLine(std::nullopt, {10, 10}, "10 bytes", "en_US"),
              "Off. This library is only on this computer.");
    // Only a count of exactly 1 gets the singular, so 0 reads "0 pictures". The count is grouped
    // by the given locale, while the size is a finished text that is put in as it comes.
    EXPECT_EQ(SyncRules::offLine(SyncCloud::iCloud(), {0, 0}, "Zero KB", "en_US"),
              "Uploads 0 pictures, Zero KB, to the sync folder.");
    EXPECT_EQ(SyncRules::offLine(SyncCloud::iCloud(), {1, 412}, "412 bytes", "en_US"),
              "Uploads 1 picture, 412 bytes, to the sync folder.");
    EXPECT_EQ(SyncRules::offLine(kDrive, {10'404, 7'100'000'000}, "7.1 GB", "en_US"),
              "Uploads 10,404 pictures, 7.1 GB, to Google Drive.");
    EXPECT_EQ(SyncRules::offLine(kNextcloud, {2, 900}, "900 bytes", "en_US"),
              "Uploads 2 pictures, 900 bytes, to Nextcloud.");

    const double now = SyncRules::kSampleNow;
    // The last field is when the computer was last heard from; without it there is no age to show.
    // 300 seconds before now reads as 5 minutes.
    EXPECT_EQ(SyncRules::macLine({"Air", "a", std::nullopt, std::nullopt}, now), "Not heard from yet");
    EXPECT_EQ(SyncRules::macLine({"Air", "a", std::nullopt, now - 300}, now), "Last here 5 minutes ago");
    // shortAgo joins the number, its unit and "ago" with no-break spaces, leaving an ordinary
    // space before the number, so a line can break there but not inside the age.
    EXPECT_EQ(shortAgo(SyncRules::macLine({"Air", "a", std::nullopt, now - 300}, now)),
              "Last here 5\u00A0minutes\u00A0ago");

    EXPECT_EQ(SyncRules::progressTitle(Kind::uploading, SyncCloud::iCloud()), "Uploading to the sync folder");
    // Titles name the service without its account; the line for this computer further down
    // includes it.
    EXPECT_EQ(SyncRules::progressTitle(Kind::downloading, kDrive), "Downloading from Google Drive");
    EXPECT_EQ(SyncRules::progressTitle(Kind::uploading, std::nullopt), "Uploading to the cloud");
    EXPECT_EQ(SyncRules::progressTitle(Kind::downloading, kNextcloud), "Downloading from Nextcloud");
    EXPECT_EQ(SyncRules::progressLine({2'140, 10'404, 0, 0}, "1.2 GB", "7.1 GB", "en_US"),
              "2,140 of 10,404 pictures \u00B7 1.2 GB of 7.1 GB");
    // Unlike the off line, the progress line keeps the plural for a total of 1.
    EXPECT_EQ(SyncRules::progressLine({1, 1, 0, 0}, "a", "b", "en_US"), "1 of 1 pictures \u00B7 a of b");
    // The fraction goes by bytes, as the picture counts are 0 in all three cases. A zero byte
    // total gives 0 instead of a division by zero, 5 of 20 gives 0.25, and 50 of 20 is capped at 1
    // so the bar stays inside its track.
    EXPECT_EQ(SyncRules::progressFraction({0, 0, 5, 0}), 0);
    EXPECT_EQ(SyncRules::progressFraction({0, 0, 5, 20}), 0.25);
    EXPECT_EQ(SyncRules::progressFraction({0, 0, 50, 20}), 1);

    EXPECT_EQ(SyncRules::thisMacLine(std::nullopt), "Syncs with the cloud");
    SyncFacts drive;
    drive.cloud = kDrive;
    EXPECT_EQ(SyncRules::thisMacLine(drive), "Syncs with Google Drive \u00B7 ada@studio.example");
    drive.cloud = kNextcloud;
    EXPECT_EQ(SyncRules::thisMacLine(drive), "Syncs with Nextcloud");
    EXPECT_EQ(SyncRules::placeTitle(SyncCloud::inFolder("", "/srv/x")), "The sync folder");
    // The id puts the place before the library's name and leaves the computer out, so equally
    // named libraries in two places stay distinct.
    EXPECT_EQ((SyncJoinable{"Inspiration", "Air", kNextcloud}.id()), "Nextcloud \u00B7 Inspiration");
    EXPECT_EQ((SyncJoinable{"Inspiration", "Air", SyncCloud::iCloud()}.id()), "The sync folder \u00B7 Inspiration");
}

// Without a report, the picked cloud is used, or iCloud when nothing is picked, with sync off. A
// real report is returned untouched, even when another place is picked.
TEST(SyncSettingsRulesTest, WordsWithoutFactsAreOffForThePickedPlace) {
    EXPECT_EQ(SyncRules::factsOrOff(std::nullopt, std::nullopt).cloud, SyncCloud::iCloud());
    const SyncFacts off = SyncRules::factsOrOff(std::nullopt, kDrive);
    EXPECT_EQ(off.cloud, kDrive);
    EXPECT_FALSE(off.on);
    EXPECT_TRUE(off.others.empty());
    SyncFacts reported;
    reported.waiting = 3;
    EXPECT_EQ(SyncRules::factsOrOff(reported, kDrive), reported);
}

// Builds an expected ordinary row. kind is left at its default, and the defaults here describe an
// enabled, unticked row without a value, so each call spells out only what is special.
SyncMenuRow row(std::string title, SyncMenuRow::Choice choice, std::size_t index = 0, bool ticked = false,
                bool enabled = true, std::optional<std::string> value = std::nullopt) {
    SyncMenuRow made;
    made.title = std::move(title);
    made.choice = choice;
    made.index = index;
    made.ticked = ticked;
    made.enabled = enabled;
    made.value = std::move(value);
    return made;
}

SyncMenuRow header(std::string title) {
    SyncMenuRow made;
    made.kind = SyncMenuRow::Kind::header;
    made.title = std::move(title);
    return made;
}

SyncMenuRow separator() {
    SyncMenuRow made;
    made.kind = SyncMenuRow::Kind::separator;
    return made;
}

using Choice = SyncMenuRow::Choice;

// "Off" comes first and is ticked when no place is picked; "Choose a folder…" comes last, after a
// separator. With no places, a disabled hint takes their spot so the menu explains itself.
TEST(SyncSettingsRulesTest, PlacesMenu) {
    const SyncMenuRow choose = row("Choose a folder\u2026", Choice::chooseFolder);
    EXPECT_EQ(SyncRules::placesMenu({}, std::nullopt),
              (std::vector<SyncMenuRow>{row("Off", Choice::pickOff, 0, true),
                                        row("Pick a folder your sync app keeps first", Choice::none, 0, false, false),
                                        separator(), choose}));
    const SyncCloud photos = SyncCloud::inFolder("Syncthing \u00B7 Photos", "/home/ada/Photos");
    // The index is the place's position in the list passed in, not its position in the menu: the
    // second cloud has index 1 although it is the third row. The tick follows the picked cloud.
    EXPECT_EQ(
        SyncRules::placesMenu({kNextcloud, photos}, photos),
        (std::vector<SyncMenuRow>{row("Off", Choice::pickOff), row("Nextcloud", Choice::pickCloud, 0),
                                  row("Syncthing \u00B7 Photos", Choice::pickCloud, 1, true), separator(), choose}));
    EXPECT_EQ(SyncRules::placesMenu({SyncCloud::iCloud(), kDrive}, kDrive),
              (std::vector<SyncMenuRow>{row("Off", Choice::pickOff), row("The sync folder", Choice::pickCloud, 0),
                                        row("Google Drive \u00B7 ada@studio.example", Choice::pickCloud, 1, true),
                                        separator(), choose}));
}

// Libraries are grouped under their place, so menu order can differ from list order. The index
// still refers to the original list: Moods is second in the menu but keeps index 2, and Refs comes
// last with index 1. Using the menu position instead would join the wrong library.
TEST(SyncSettingsRulesTest, JoinMenuGroupsByPlaceInOrderOfFirstAppearance) {
    const SyncMenuRow choose = row("Choose a folder\u2026", Choice::chooseFolder);
    EXPECT_EQ(SyncRules::joinMenu({}),
              (std::vector<SyncMenuRow>{row("No synced library found yet", Choice::none, 0, false, false), separator(),
                                        choose}));
    const std::vector<SyncJoinable> joinable = {
        {"Inspiration", "Air", kNextcloud},
        {"Refs", "Studio", SyncCloud::iCloud()},
        {"Moods", "Studio", kNextcloud},
    };
    EXPECT_EQ(SyncRules::joinMenu(joinable), (std::vector<SyncMenuRow>{
                                                 header("Nextcloud"),
                                                 row("Inspiration", Choice::join, 0, false, true, "Air"),
                                                 row("Moods", Choice::join, 2, false, true, "Studio"),
                                                 header("The sync folder"),
                                                 row("Refs", Choice::join, 1, false, true, "Studio"),
                                                 separator(),
                                                 choose,
                                             }));
}

TEST(SyncSettingsRulesTest, AddAndMacMenus) {
    EXPECT_EQ(SyncRules::addMenu({}),
              (std::vector<SyncMenuRow>{row("No other library on this computer", Choice::none, 0, false, false)}));
    // Two libraries may share a title; both are listed, and only the index tells them apart.
    EXPECT_EQ(SyncRules::addMenu({"Old", "Old"}),
              (std::vector<SyncMenuRow>{row("Old", Choice::add, 0), row("Old", Choice::add, 1)}));
    const std::vector<SyncMenuRow> mac = SyncRules::macMenu();
    ASSERT_EQ(mac.size(), 1u);
    EXPECT_EQ(mac[0].title, "Forget this computer");
    EXPECT_TRUE(mac[0].destructive);
    EXPECT_EQ(mac[0].choice, Choice::forget);
}

// Each named sample is a complete state of the settings. Samples for choosing and for transfers in
// progress have no facts, only a phase; the later ones carry facts that differ in items waiting,
// other computers, problem, pause and held deletes.
TEST(SyncSettingsRulesTest, Samples) {
    const Upload progress{2'140, 10'404, 1'200'000'000, 7'100'000'000};
    const SyncCloud nextcloud = SyncRules::sampleNextcloud();
    const SyncCloud syncthing = SyncRules::sampleSyncthing();
    // Every place is one a person here sees: a folder of a sync app's, or one picked.
    EXPECT_EQ(nextcloud, SyncCloud::inFolder("Nextcloud", "/home/oskel/Nextcloud"));
    EXPECT_EQ(syncthing.kind, SyncCloud::Kind::folder);
    EXPECT_TRUE(syncthing.name.starts_with("Syncthing \u00B7 "));
    EXPECT_EQ(SyncRules::samplePicked().kind, SyncCloud::Kind::folder);
    const struct {
        const char* name;
        std::optional<SyncCloud> cloud;
        SyncPhase phase;
        bool facts;
        std::int64_t waiting;
        std::size_t others;
        std::optional<SyncProblem::Kind> problem;
    } cases[] = {
        {"chosen", nextcloud, SyncPhase::off(), false, 0, 0, std::nullopt},
        {"uploading", nextcloud, SyncPhase::uploading(progress), false, 0, 0, std::nullopt},
        {"downloading", nextcloud, SyncPhase::downloading(progress), false, 0, 0, std::nullopt},
        {"alone", nextcloud, SyncPhase::on(), true, 0, 0, std::nullopt},
        {"synced", nextcloud, SyncPhase::on(), true, 0, 2, std::nullopt},
        {"sending", nextcloud, SyncPhase::on(), true, 3, 2, std::nullopt},
        {"closed", syncthing, SyncPhase::on(), true, 12, 2, SyncProblem::Kind::cloudClosed},
        {"full", nextcloud, SyncPhase::on(), true, 12, 2, SyncProblem::Kind::full},
        {"paused", nextcloud, SyncPhase::on(), true, 4, 2, std::nullopt},
        {"holding", nextcloud, SyncPhase::on(), true, 0, 2, std::nullopt},
        {"gone", syncthing, SyncPhase::on(), true, 0, 2, SyncProblem::Kind::folderGone},
        {"nonsense", std::nullopt, SyncPhase::off(), false, 0, 0, std::nullopt},
    };
    // The time, places, size and library lists are the same for every name, even an unknown one,
    // which otherwise has no cloud and is off.
    for (const auto& c : cases) {
        const SyncRules::Sample made = SyncRules::sample(c.name);
        EXPECT_EQ(made.now, SyncRules::kSampleNow) << c.name;
        EXPECT_EQ(made.stillClouds, (std::vector<SyncCloud>{nextcloud, syncthing, SyncRules::samplePicked()}))
            << c.name;
        EXPECT_EQ(made.size, (SyncUploadSize{10'404, 7'100'000'000})) << c.name;
        ASSERT_EQ(made.joinable.size(), 2u) << c.name;
        EXPECT_EQ(made.joinable[1].id(), "Syncthing \u00B7 Studio \u00B7 Studio refs");
        EXPECT_EQ(made.others, (std::vector<std::string>{"Type specimens", "Old library"})) << c.name;
        EXPECT_EQ(made.cloud, c.cloud) << c.name;
        EXPECT_EQ(made.phase, c.phase) << c.name;
        ASSERT_EQ(made.facts.has_value(), c.facts) << c.name;
        // Everything below reads through facts, and also through c.cloud, which is unset only in
        // the row that expects no facts.
        if (!made.facts) continue;
        EXPECT_TRUE(made.facts->on) << c.name;
        EXPECT_EQ(made.facts->cloud, *c.cloud) << c.name;
        EXPECT_EQ(made.facts->waiting, c.waiting) << c.name;
        EXPECT_EQ(made.facts->others.size(), c.others) << c.name;
        EXPECT_EQ(made.facts->problem ? std::optional(made.facts->problem->kind) : std::nullopt, c.problem) << c.name;
        EXPECT_EQ(made.facts->paused, std::string(c.name) == "paused") << c.name;
        // Only "holding" has deletes waiting for consent, 60 of them; every other sample must say
        // 0.
        EXPECT_EQ(made.facts->holding, std::string(c.name) == "holding" ? 60 : 0) << c.name;
        EXPECT_FALSE(made.facts->upload || made.facts->download) << c.name;
    }
    // The facts are copied out because the sample they belong to is a temporary that ends with
    // this statement.
    const SyncFacts synced = *SyncRules::sample("synced").facts;
    // The first computer was heard from 2 minutes ago and has seen the latest state. The second
    // was last heard from 432,000 seconds ago, which is 5 days, and has no time for seeing it.
    EXPECT_EQ(synced.others[0].lastHeard, SyncRules::kSampleNow - 120);
    EXPECT_EQ(synced.others[0].sawLatest, SyncRules::kSampleNow - 120);
    EXPECT_EQ(synced.others[1].lastHeard, SyncRules::kSampleNow - 432'000);
    EXPECT_EQ(synced.others[1].sawLatest, std::nullopt);
    // The sample computers are known by their names alone.
    EXPECT_EQ(synced.others[0].name, "MacBook Air");
    EXPECT_EQ(synced.others[1].name, "Oskel\u2019s MacBook Pro");
    EXPECT_TRUE(synced.others[0].id.empty() && synced.others[1].id.empty());
    // The words each sample shows, through the status words the sidebar shares.
    EXPECT_EQ(SyncStatusWords::make(*SyncRules::sample("gone").facts, SyncRules::kSampleNow, "en_US").action,
              SyncStatusWords::Action::chooseAfterFolderGone);
    EXPECT_EQ(SyncStatusWords::make(*SyncRules::sample("holding").facts, SyncRules::kSampleNow, "en_US").action,
              SyncStatusWords::Action::sendHeld);
}

// The count decides between "delete" and "deletes", with 0 taking the plural, and larger numbers
// are grouped by locale. The messages are compared only by their opening words, where the place is
// named.
TEST(SyncSettingsRulesTest, TheQuestionsName) {
    const struct {
        std::int64_t count;
        const char* title;
    } held[] = {{1, "Send 1 delete to your other computers?"},
                {60, "Send 60 deletes to your other computers?"},
                {0, "Send 0 deletes to your other computers?"},
                {10404, "Send 10,404 deletes to your other computers?"}};
    for (const auto& c : held) EXPECT_EQ(SyncRules::heldQuestion(c.count, "en_US").title, c.title);
    EXPECT_EQ(SyncRules::forgetQuestion("MacBook Air").title, "Forget MacBook Air?");
    EXPECT_EQ(SyncRules::leaveQuestion().title, "Leave sync on this computer?");

    // Builds facts that hold just a cloud, or none at all, so the wording without any report is
    // covered too. Without facts the message falls back to "the cloud".
    const auto gone = [](std::optional<SyncCloud> cloud) {
        std::optional<SyncFacts> facts;
        if (cloud) {
            facts.emplace();
            facts->cloud = *cloud;
        }
        return SyncRules::folderGoneQuestion(facts).message;
    };
    EXPECT_TRUE(gone(std::nullopt).starts_with("It was deleted from the cloud, so"));
    EXPECT_TRUE(gone(SyncCloud::iCloud()).starts_with("It was deleted from the sync folder, so"));
    EXPECT_TRUE(gone(SyncCloud::googleDrive("a@example.com")).starts_with("It was deleted from Google Drive, so"));
    EXPECT_TRUE(gone(kNextcloud).starts_with("It was deleted from Nextcloud, so"));
    EXPECT_TRUE(gone(SyncCloud::inFolder("", "/srv/x")).starts_with("It was deleted, so this computer"));
}

TEST(SyncSettingsRulesTest, TheFlowsNotices) {
    EXPECT_EQ(SyncRules::turnedOnNotice(SyncCloud::iCloud()), "Sync is on. Your library is in the sync folder.");
    // Google Drive gets the short notice, without saying where the library is; the folder places
    // are named in a second sentence.
    EXPECT_EQ(SyncRules::turnedOnNotice(SyncCloud::googleDrive("a@example.com")), "Sync is on");
    EXPECT_EQ(SyncRules::turnedOnNotice(kNextcloud), "Sync is on. Your library is in Nextcloud.");
    EXPECT_EQ(SyncRules::turnedOnNotice(SyncCloud::inFolder("", "/srv/x")),
              "Sync is on. Your library is in the sync folder.");
    EXPECT_EQ(SyncRules::nothingToJoinNotice(kNextcloud), "There's no synced library in Nextcloud yet");
    // Adding nothing has its own sentence instead of "Added 0 pictures", and only a count of 1 is
    // singular.
    const struct {
        std::size_t count;
        const char* text;
    } added[] = {{0, "Refs has nothing this library lacks"},
                 {1, "Added 1 picture from Refs"},
                 {2, "Added 2 pictures from Refs"},
                 {10404, "Added 10,404 pictures from Refs"}};
    for (const auto& c : added) EXPECT_EQ(SyncRules::addedNotice(c.count, "Refs", "en_US"), c.text);
    // This notice names the place for Google Drive too, unlike the one shown when sync is turned
    // on.
    EXPECT_EQ(SyncRules::uploadAgainNotice(SyncCloud::iCloud()), "Uploading this library to the sync folder again");
    EXPECT_EQ(SyncRules::uploadAgainNotice(SyncCloud::googleDrive("")), "Uploading this library to Google Drive again");
    EXPECT_EQ(SyncRules::uploadAgainNotice(kNextcloud), "Uploading this library to Nextcloud again");
}

} // namespace
