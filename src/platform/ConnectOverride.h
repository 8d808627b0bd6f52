#pragma once

// Where connections go while a test keeps the program on this machine: a table of made-up hosts,
// each sent to a port on 127.0.0.1. While the table holds a row, a connection to a host it maps goes
// to that port, one to 127.0.0.1 goes where it was meant, and every other one is refused; the HTTP
// client and the web page's guard proxy both read it. Thread-safe.

#include <optional>
#include <string>
#include <vector>

namespace roza::ConnectOverride {

struct Row {
    std::string host;
    int port = 0;
};

void push(Row row);
// Removes the row pushed last.
void pop();
// The rows in force, in the order they were pushed; empty when no test holds one.
std::vector<Row> rows();

// Under an override, the 127.0.0.1 port a connection to `host` at `port` goes to, or none when it is
// refused. Without one: `port`, unchanged.
std::optional<int> loopbackPort(const std::string& host, int port);

} // namespace roza::ConnectOverride
