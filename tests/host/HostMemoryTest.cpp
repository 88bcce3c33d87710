// The host allocates for what really arrives: a storage read's reply is sized to
// what the file holds, not to the caller's maximum, and a call frame's body grows
// as its bytes come, not to the length its first word announces.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "HostServer.h"
#include "HostStorage.h"
#include "hostcall_protocol.h"

namespace {

TEST(HostMemory, AStorageReadIsSizedToTheFileNotToTheCallersMaximum) {
  char name[] = "/tmp/scm-host-memory-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string dir = name;
  std::ofstream(dir + "/small.bin", std::ios::binary) << "0123456789";
  ScmSim::HostStorage storage;
  storage.Init(dir);
  uint32_t err = 0;
  const int32_t handle = storage.Open("small.bin", 'r', err);
  ASSERT_GE(handle, 0) << err;
  std::vector<uint8_t> out;
  EXPECT_EQ(storage.Read(handle, 256u * 1024u * 1024u, out, err), 10);
  EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
  EXPECT_EQ(out.capacity(), 10u);
  // at the end nothing is left, and nothing is allocated for it
  std::vector<uint8_t> rest;
  EXPECT_EQ(storage.Read(handle, 256u * 1024u * 1024u, rest, err), 0);
  EXPECT_EQ(rest.capacity(), 0u);
  (void)storage.Close(handle, err);
  std::filesystem::remove_all(dir);
}

/// The length word of a frame.
std::vector<uint8_t> Length(uint32_t n) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
          static_cast<uint8_t>(n >> 24)};
}

TEST(HostMemory, AFrameGrowsAsItsBytesArriveNotToItsAnnouncedLength) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // 60 MiB announced, ten bytes sent, then the peer goes
  std::vector<uint8_t> sent = Length(60u * 1024u * 1024u);
  sent.insert(sent.end(), 10, 0xAB);
  ASSERT_TRUE(ScmHostCall::SendAll(fds[1], sent.data(), sent.size()));
  ::close(fds[1]);
  std::vector<uint8_t> body;
  EXPECT_FALSE(ScmSim::ReceiveCallFrame(fds[0], body));
  EXPECT_LE(body.capacity(), ScmSim::kFramePiece);
  ::close(fds[0]);
}

TEST(HostMemory, AWholeFrameLongerThanOnePieceArrivesWhole) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::vector<uint8_t> frame(3 * ScmSim::kFramePiece + 5);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  std::thread writer([&] {
    const std::vector<uint8_t> length = Length(static_cast<uint32_t>(frame.size()));
    (void)ScmHostCall::SendAll(fds[1], length.data(), length.size());
    (void)ScmHostCall::SendAll(fds[1], frame.data(), frame.size());
  });
  std::vector<uint8_t> body;
  EXPECT_TRUE(ScmSim::ReceiveCallFrame(fds[0], body));
  writer.join();
  EXPECT_EQ(body, frame);
  // a length over the limit is refused before any byte of the body is read
  const std::vector<uint8_t> over = Length(ScmHostCall::SCM_HC_MAX_FRAME + 1);
  ASSERT_TRUE(ScmHostCall::SendAll(fds[1], over.data(), over.size()));
  EXPECT_FALSE(ScmSim::ReceiveCallFrame(fds[0], body));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
