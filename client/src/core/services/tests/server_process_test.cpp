// The test servers themselves: a server started for a test answers on its own
// port, even when another process takes the port it found free first.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "test_support.h"

using namespace rv::test;

TEST(TestServers, AServerThatLosesItsPortStartsAgainOnAFreshOne) {
  // Another server of the same build holds the port first: it answers
  // healthy there, yet the new server must not take it for its own.
  ServerProcess first;
  tryPortForNextServer(first.port());
  ServerProcess second;
  EXPECT_NE(second.port(), first.port());
  EXPECT_TRUE(listensOn(second.pid(), second.port()));
  EXPECT_TRUE(listensOn(first.pid(), first.port()));
  EXPECT_FALSE(listensOn(second.pid(), first.port()));

  // A program that is no server holds the port: the same.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  tryPortForNextServer(int(other.serverPort()));
  ServerProcess third;
  EXPECT_NE(third.port(), int(other.serverPort()));
  EXPECT_TRUE(listensOn(third.pid(), third.port()));
}
