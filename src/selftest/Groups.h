#pragma once

// The entries of the self-test groups, each under its group's name. Every entry takes nothing,
// returns nothing, does not throw and reports its checks through SelfTest::check.

namespace roza::SelfTest {

void prefs();
void diagnostics();
void update();
void updateFile(); // the "update-file" group
void updateLive(); // the "update-live" group
void shell();
void handover();
void betamerge();
void chat();
void boardScreenChecks(); // the "boardscreens" group
void chatUI();            // the "chatui" group
void grid();
// The grid autoplay checks the runner starts after the "grid" group: its preference, rules and
// headroom, stand-alone cards playing a GIF and a short film, and their motion previews. Off the
// main thread; moves there itself.
void gridAutoplay();
void settings();
void sounds();
void hotkeys();
void intake();
void linkPreviews();
void kit();
void menuKeys();
void toolbar();
void exportFiles(); // the "export" group
void videoTiming();
void fullView(); // the "fullview" group
void empty();
void sidebar();
void screens();
void tags();
void typeToPick();  // the "picks" group, its type-to-pick half
void moveToBoard(); // ...and its Move to board half
void inspector();
void canvas();
// The canvas group's steps on the main thread: the canvas model, the view memory, saves while drawing.
void canvasOnMain();
void bridge();
void capture();
void drag();
// The notch drop target, the menu-bar drop, the drop box and the save notices.
void notch();
// The drop shelf: the shake detector and the drag watch's decision.
void shelf();
void shelfTiming(); // the "shelf-timing" group
void boards();
void mcp();
void boardLive();   // the "board-live" group
void captureLive(); // the "capture-live" group
void glass();
void clicks();
void launch();
void liveIcons(); // the "liveicons" group
void loops();
void cloudPlace(); // the "cloudplace" group
// The "webpage" group, in its order: the address rules, the guard, a live page.
void webPageAddresses();
void webPageGuards();
void webPageLive();
void webPageCaptions();
void notHere();      // the "nothere" group
void libraryEnter(); // the "libraryenter" group
void firstLibrary(); // the "firstlibrary" group
void screenThread(); // the "screenthread" group
void syncGroup();    // the "sync" group: the rule book, the clock and notes
void syncFolder();   // the "syncfolder" group: the shared-folder engine through a real folder
void syncWake();     // the "syncwake" group: the sync loop's wake-ups and when the card is written
void syncBridge();   // the "syncbridge" group: two computers sharing a folder-kept record database
void syncCloudKit(); // the "synccloudkit" group: the record-database engine over the pretend cloud
void syncStatus();   // the "syncstatus" group: the status words and the folder engine's facts
void syncLive();     // the "synclive" run: one side of two processes asking and answering through a folder
void twoMac();       // the "twomac" run: the asking or the answering computer of two through one shared folder
void bridgeLive();   // the "bridgelive" run: side A or side B of two processes syncing libraries through real bridges
void sharedLive();   // the "sharedlive" run: Mac A or Mac B of two processes sharing one library folder
void cardLive();     // the "cardlive" run: computer A or B turning sync on and joining through the sync card
void runIdentity();  // the "identity" group
void libraryWatch(); // the "librarywatch" group
// The syncbridge group's second half: two libraries' bridges, turned on and joined, over both clouds.
void syncBridgeChecks();
// The writeline group's move section: a change made during a move, and the folder left behind.
void writeLineMove();
void writeLine();  // the "writeline" group
void saveTiming(); // the "save-timing" group

// The "cloudbackup" group: its backup runs, folders and words, then its Google Drive, upload and
// backup button sections.
void cloudBackup();
void cloudBackupDrive();
void cloudBackupUpload();
void cloudBackupButton();
void cloudBackupReal(); // the "cloudbackup-real" group
void cloudReal();       // the "cloudreal" group
void keepOnMac();       // the "keeponmac" group
void keepOnMacReal();   // the "keeponmac-real" group
void restoreGroup();    // the "restore" group
void restoreTiming();   // the "restore-timing" group

// The "canvas-journal" group.
void canvasJournal();

// The "journal" group.
void runJournal();

} // namespace roza::SelfTest
