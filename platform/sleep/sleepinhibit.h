#pragma once

#include <memory>

class IdleSleepBlocker;

// The real way of holding off the automatic sleep on the running OS.
std::unique_ptr<IdleSleepBlocker> makeIdleSleepBlocker();
