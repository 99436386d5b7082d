#pragma once
// Ports for the servers the tests and benchmarks start beside many others on one machine.
#include <sys/types.h>

namespace pos::test {

// A free TCP port (bound once, then released), below the kernel's ephemeral range when it can,
// which no other test program picks while this one runs.
int FreePort();
// Whether the process pid itself listens on the local port: another server may have taken the
// port first and answer there, while the one started ends for want of it.
bool ListensOn(pid_t pid, int port);
// Many test programs run at once and each picks its ports at random: two may pick the same one
// in the moment between a probe and the server's own bind, and one test then talks to the
// other's server. So a port is leased for the life of the process that picked it, with a lock
// on a file of the port's name in one folder all of them share (whatever TMPDIR each has); the
// kernel lets the lock go when the process ends, however it ends. False when another process,
// or an earlier lease in this one, holds the port.
bool LeasePort(int port);

}  // namespace pos::test
