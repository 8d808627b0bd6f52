#pragma once

// The memory probe (ROZA_SPEED_REPORT=<file> with ROZA_MEMORY_PROBE=1): the real window walked
// through seven steps (after launch, after an idle of ROZA_MEMORY_IDLE seconds, scrolled through the
// whole grid, settled, after opening and shutting the settings window and the Ask AI rail, hidden,
// and back), the memory taken at each. At each step it names the step in "<report>.step" and waits
// up to 120 s for an outside tool to answer with "<report>.go" (scripts/memory-probe-tool measures
// the process meanwhile). The report holds the saves, the headroom, a row per step (the footprint
// and the live heap in MiB) and the peak footprint of every sample.

#include "base/JSONValue.h"
#include "selftest/probes/WindowCheck.h"

#include <QPointer>

#include <optional>
#include <string>

namespace roza {

class MainWindow;

namespace MemoryProbe {

// ROZA_MEMORY_PROBE is exactly "1".
bool isOn();
// ROZA_MEMORY_IDLE in seconds: a decimal number read whole, 120 when missing or not one.
double idleSeconds(const std::optional<std::string>& value);

Checks::CheckTask<JSONObject> run(QPointer<MainWindow> window, std::string path);

} // namespace MemoryProbe

} // namespace roza
