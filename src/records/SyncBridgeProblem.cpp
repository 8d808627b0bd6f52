/*
 * Turns each reason a library could not be synced into a fixed English sentence, which the
 * exception carries as its what() text, while the reason itself stays readable through which().
 */
#include "records/SyncBridgeProblem.h"

namespace roza {

namespace {

const char* problemText(SyncBridgeProblem::Case which) {
    switch (which) {
    case SyncBridgeProblem::Case::noIdentity:
        return "This library has no sync identity.";
    case SyncBridgeProblem::Case::noLibrary:
        return "This library has no list.";
    case SyncBridgeProblem::Case::noNameIds:
        return "The ids of this library's boards and tags can't be read.";
    }
    return "This library can't be synced.";
}

} // namespace

SyncBridgeProblem::SyncBridgeProblem(Case which) : std::runtime_error(problemText(which)), which_(which) {}

} // namespace roza
