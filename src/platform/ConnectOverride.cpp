/*
 * Keeps the rows as a stack under one lock; loopbackPort searches them to choose a port.
 */
#include "platform/ConnectOverride.h"

#include <mutex>

namespace roza::ConnectOverride {

namespace {

std::mutex lock;
std::vector<Row>& table() {
    static std::vector<Row> rows;
    return rows;
}

} // namespace

void push(Row row) {
    std::lock_guard guard(lock);
    table().push_back(std::move(row));
}

void pop() {
    std::lock_guard guard(lock);
    if (!table().empty()) table().pop_back();
}

std::vector<Row> rows() {
    std::lock_guard guard(lock);
    return table();
}

std::optional<int> loopbackPort(const std::string& host, int port) {
    std::lock_guard guard(lock);
    if (table().empty()) return port;
    for (const Row& row : table())
        if (row.host == host) return row.port;
    if (host == "127.0.0.1") return port;
    return std::nullopt;
}

} // namespace roza::ConnectOverride
