// The ports the tests pick: many test programs run at once, and no two of them may be handed the
// same port, or one test's client talks to another test's server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "ports.h"

using namespace pos::test;

TEST(TestPorts, APortPickedByOneProgramIsNotHandedToAnotherUntilTheFirstHasEnded) {
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another test program: it picks a port, tells which, and holds it until told to end.
    const int port = FreePort();
    (void)!::write(toParent[1], &port, sizeof port);
    char go;
    (void)!::read(toChild[0], &go, 1);
    ::_exit(0);
  }
  int theirs = 0;
  ASSERT_EQ(::read(toParent[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  EXPECT_FALSE(LeasePort(theirs)) << "port " << theirs << " was handed out twice";

  std::set<int> ours;
  for (int i = 0; i < 50; ++i) ours.insert(FreePort());
  EXPECT_EQ(ours.size(), 50u) << "one program was handed a port twice";
  EXPECT_FALSE(ours.count(theirs));
  for (int port : ours) EXPECT_FALSE(LeasePort(port));

  (void)!::write(toChild[1], "x", 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(LeasePort(theirs)) << "the port stays leased after its program ended";
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}
