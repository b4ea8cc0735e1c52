#pragma once

#include <string>
#include <vector>

namespace nrvn::commands {

// Starts `program` (looked up on PATH) with `args`, standard streams on the
// null device, and returns at once without waiting. A program that cannot be
// started is reported as "❌ Command failed: ..." on standard output.
void run(const std::string& program, const std::vector<std::string>& args);

// Collects every child that has finished, so that power commands leave no
// zombies behind. Call it when SIGCHLD arrives.
void reapFinished();

void powerOff();
void reboot();
void suspend();

}  // namespace nrvn::commands
