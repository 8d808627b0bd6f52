#pragma once

// The stack of a crash on standard error: on a fatal signal (a bad memory access, an illegal
// instruction, an arithmetic fault, an abort) the thread that took it writes one header line and
// its frames there, and the signal then ends the process as it would have (a core where allowed).
// Installed once, early, by each program; a handler installed later (the web engine's) comes first.

namespace roza::FatalTrace {

void install();

} // namespace roza::FatalTrace
