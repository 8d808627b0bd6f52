#pragma once

// Facts of this machine: its hardware id (the systemd machine id, "/etc/machine-id") and its name as
// people see it (the pretty host name, else the host name).

#include <optional>
#include <string>

namespace roza::MachineFacts {

// The machine id, read once per process; nothing when it can't be read or is empty.
std::optional<std::string> hardwareId();
// Stands another id in for the machine's for the rest of the process: a run that plays two machines
// as two processes on one gives each its own. Set it before any library identity is made.
void setHardwareId(std::string id);
// The pretty host name (PRETTY_HOSTNAME of /etc/machine-info), else the host name; may be empty.
std::string computerName();

} // namespace roza::MachineFacts
