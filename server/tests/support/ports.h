#pragma once
// Ports for the servers the tests and benchmarks start beside many others on one machine.
#include <sys/types.h>

namespace pos::test {

// A free TCP port (bound once, then released), below the kernel's ephemeral range when it can.
int FreePort();
// Whether the process pid itself listens on the local port: another server may have taken the
// port first and answer there, while the one started ends for want of it.
bool ListensOn(pid_t pid, int port);

}  // namespace pos::test
