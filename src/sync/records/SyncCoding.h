#pragma once

// The JSON form of sync changes and their parts, the same wherever a change is stored or sent: every
// type is one object (a kind is a string); an op or a value is an object whose one key names its case.

#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "sync/records/SyncChange.h"

#include <string>
#include <variant>
#include <vector>

namespace roza {

// Why a change did not read: the path of keys to the fault, and what was wrong there.
struct SyncDecodeError {
    std::vector<std::string> path;
    std::string message;
    std::string description() const;
};

template <class T> using SyncDecoded = std::variant<T, SyncDecodeError>;

JSONValue toJSON(const ChangeID& id);
JSONValue toJSON(const Stamp& stamp);
JSONValue toJSON(const SyncTarget& target);
// A number value that is not finite has no JSON form: writing it throws std::invalid_argument.
JSONValue toJSON(const SyncValue& value);
JSONValue toJSON(const SyncOp& op);
JSONValue toJSON(const SyncChange& change);
// An unsigned 64-bit number as a JSON value that writes its exact digits.
JSONValue unsignedJSON(std::uint64_t value);

// The shortest text that reads back as the same double, in the form the sync peers print numbers:
// plain decimals with at least one fraction digit ("5.0", "0.0001") from 10^-4 up to 2^54, an
// exponent of at least two digits outside that range ("1e-05", "1.8014398509481984e+16").
std::string shortestNumberText(double value);

// The peers' text of a change and of its parts, written straight into `out`: the bytes
// `Journal::appendPeerJSON` gives for their JSON forms (keys in order, no spaces, "/" escaped, whole
// numbers without a fraction), with no value built on the way. A number value that is not finite throws
// std::invalid_argument, leaving part of the text in `out`.
namespace PeerText {
void number(std::string& out, double value);
void text(std::string& out, std::string_view text);
void id(std::string& out, const ChangeID& id);
void stamp(std::string& out, const Stamp& stamp);
void target(std::string& out, const SyncTarget& target);
void value(std::string& out, const SyncValue& value);
void fields(std::string& out, const SyncFields& fields);
void op(std::string& out, const SyncOp& op);
void change(std::string& out, const SyncChange& change);
} // namespace PeerText

SyncDecoded<ChangeID> readChangeID(const JSONElement& element);
SyncDecoded<Stamp> readStamp(const JSONElement& element);
SyncDecoded<SyncTarget> readSyncTarget(const JSONElement& element);
SyncDecoded<SyncValue> readSyncValue(const JSONElement& element);
SyncDecoded<SyncOp> readSyncOp(const JSONElement& element);
SyncDecoded<SyncChange> readSyncChange(const JSONElement& element);

} // namespace roza
