// Linked into every benchmark: the run keeps what the code it measures writes beside the libraries
// (journal bases, logs, settings) in a home of its own, removed when the benchmark ends, as a test
// does (support/TestMain.cpp).

#include "support/PrivateHome.h"

namespace {

const roza::PrivateHome benchHome;

} // namespace
