#pragma once

// The process environment. glibc's getenv and setenv are not safe to use from several threads at
// once, so every read and change of the environment in the program goes through this one
// lock-guarded layer. Libraries read it too, with getenv past the lock (libvips asks gettext for its
// language on every decode thread), so the environment is changed only while the program has one
// thread (at its start); a check that hands the code under it another value while threads run gives
// it a stand-in instead, which changes nothing in the process environment.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

using EnvironmentTable = std::map<std::string, std::string>;

namespace Environment {

// The variable's current value (its stand-in's while it has one); the empty text when set to it;
// nothing when unset.
std::optional<std::string> value(std::string_view name);
// A fresh copy of the whole environment, with the stand-ins in place of what they stand in for.
EnvironmentTable snapshot();
// Changes the process environment: only while no other thread runs.
void set(std::string_view name, std::string_view value);
void unset(std::string_view name);

// Gives the program's own reads (value, snapshot) `value` for the variable, nothing as unset, in
// place of the process's, until another stand-in or end replaces it. The process environment, which
// libraries and the children started from it read, stays as it is.
void standIn(std::string_view name, std::optional<std::string> value);

// A stand-in for a scope, which puts back the stand-in (or none) that was there.
class StandIn {
public:
    StandIn(std::string name, std::optional<std::string> value);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    std::string name_;
    std::optional<std::optional<std::string>> previous_; // nothing when no stand-in was there
};

// Sets (or unsets) a variable for a scope and puts back what was there: only while no other thread
// runs (a test's own).
class Override {
public:
    Override(std::string name, std::optional<std::string> value);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace Environment

// A variable's value read whole, with nothing around it: a finite decimal number, or a whole number
// (one leading sign, "+" or "-"); nothing for any other text or none.
std::optional<double> numberIn(const std::optional<std::string>& text);
std::optional<long long> integerIn(const std::optional<std::string>& text);
// A size written as "<width>x<height>": the value split at every lower-case "x", empty pieces
// dropped, then each piece read as numberIn does, the pieces that are no number dropped; exactly two
// numbers left are the width and the height, anything else is nothing ("1280x800" and "1280xx800"
// are 1280 by 800; "1280X800", "1280x" and "1280x800x2" are nothing).
std::optional<std::pair<double, double>> sizeIn(const std::optional<std::string>& text);
// A span of seconds read as numberIn reads it, whose count of nanoseconds fits in 64 bits; nothing
// for any other (a span past that is no number, as any number past 64 bits read from outside).
std::optional<double> secondsIn(const std::optional<std::string>& text);
// A wait in seconds read as numberIn reads it, else `fallback`: a negative wait is no wait, and one
// longer than a timer's milliseconds can count is the longest they count.
double delayIn(const std::optional<std::string>& text, double fallback);

// The value stored under `name` in `environment`, or nothing.
std::optional<std::string> processEnvironmentValue(std::string_view name, const EnvironmentTable& environment);

} // namespace roza
