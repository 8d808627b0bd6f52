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

SyncDecoded<ChangeID> readChangeID(const JSONElement& element);
SyncDecoded<Stamp> readStamp(const JSONElement& element);
SyncDecoded<SyncTarget> readSyncTarget(const JSONElement& element);
SyncDecoded<SyncValue> readSyncValue(const JSONElement& element);
SyncDecoded<SyncOp> readSyncOp(const JSONElement& element);
SyncDecoded<SyncChange> readSyncChange(const JSONElement& element);

} // namespace roza
