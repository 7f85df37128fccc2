// Ctrl-C (SIGINT) and SIGTERM end the demo cleanly from any point, a prompt included: one line, the
// reference server stopped, the scratch folder (keychain, the server's CA) removed, exit 130.
//
// `install` must run first in main, before any thread exists: it blocks both signals in every thread
// the process makes, and one thread of its own waits for them. Children are spawned with the
// signals unblocked (see ReferenceServer). The registrations are thread-safe.
#pragma once

#include <sys/types.h>

#include <string>

namespace demo::interrupt {

inline constexpr int kExitStatus = 130;

void install();
// What an interrupt cleans up; an empty folder or a pid of -1 forgets it.
void setScratchFolder(const std::string& folder);
void setServerPid(pid_t pid);

}  // namespace demo::interrupt
