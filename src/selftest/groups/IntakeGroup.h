#pragma once

// The self-test group "intake": one long run of checks in a fixed order over the intake and the
// save enrichment. Its steps live in files of their own (IntakeChecks.cpp holds the group and the
// checks of saving files and pictures); each step takes the group's shared state.

#include "intake/Importer.h"

#include <filesystem>

namespace roza::SelfTest {

struct IntakeRun {
    // The throw-away library "intake" that the link saves, the drops and the later sub-checks share.
    std::filesystem::path library;
    // The notice sink the drops replaced with their recorder; the clean-up puts it back.
    Importer::NoticeSink keptNoticeSink;
};

// Steps of the group, in the group's order (see intake() in IntakeChecks.cpp).
void intakeSizes();          // labels 1-9
void intakePaletteSizes();   // labels 10-11 (EnrichmentChecks.cpp)
void intakeMovingPictures(); // labels 12-13
// Labels 14-18 (EnrichmentChecks.cpp); gives the reds picture file for labels 19-22.
std::filesystem::path intakePalettes();
// Labels 19-22, which save the reds picture again; the file is removed at their end.
void intakeSavedPalettes(const std::filesystem::path& redsFile);
void intakeWords();                  // the words sub-check
void intakeLibraryReads();           // labels 24-26
void intakeLooks();                  // the looks sub-check (EnrichmentChecks.cpp)
void intakeLabels();                 // the labels sub-check
void intakeAsk();                    // the ask sub-check
void intakeFontsVideosAndIconText(); // labels 28-33
void intakeIconPaint();              // the SVG paint sub-check
void intakeDrops(IntakeRun& run);    // dropped files, duplicates and the grid sweep
void intakeTallPictures(IntakeRun& run);
void intakeSeveralFiles(const std::filesystem::path& library); // several files dropped at once (IntakeSeveralFiles.cpp)
void convertChecks();                                          // video conversion
void designChecks();                                           // design files

} // namespace roza::SelfTest
