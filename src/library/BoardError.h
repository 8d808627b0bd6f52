#pragma once

// Why a change of the board list or the board groups was refused. The cases carry no user text:
// callers that show a failure use words of their own.

#include <exception>
#include <string>
#include <string_view>

namespace roza {

class BoardError : public std::exception {
public:
    enum class Case { badOrder, needTwoBoards, badGroup, alreadyGrouped, nameTaken, badName, missingGroup };

    explicit BoardError(Case which) : which_(which) {}
    Case which() const { return which_; }
    // The case's name, for logs.
    const char* what() const noexcept override;
    bool operator==(const BoardError& other) const { return which_ == other.which_; }

private:
    Case which_;
};

// The name rule of boards, groups and libraries: white space and line breaks taken off both ends,
// then cut to the first 40 Unicode scalars (not trimmed again, so a cut name may end in a space).
std::string tidyBoardName(std::string_view raw);

} // namespace roza
