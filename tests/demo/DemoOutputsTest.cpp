// What scmdemo writes lands where it was named: a device, a FIFO or a symlink's
// target receives the bytes in place and stays what it was; a write that fails
// or falls short ends the run with status 1 and the reason; "-" is standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "DemoOptions.h"

namespace {

namespace Exit = ScmDemo::ExitStatus;
namespace fs = std::filesystem;

/// How one run ended and what it printed on each stream.
struct Ran {
  int status = -1;   ///< exit status, -1 when it did not exit
  std::string out;   ///< standard output
  std::string err;   ///< standard error
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DemoOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/scmdemo-outputs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  /// Runs scmdemo on one ideal node with the summary at path; standard output and error apart.
  Ran Run(const std::string& summary) const {
    const std::string out = dir_ + "/stdout.txt";
    const std::string err = dir_ + "/stderr.txt";
    const std::string command = std::string("'") + SCM_DEMO_PATH + "' --nodes 1 --summary '" + summary + "' >'" + out +
                                "' 2>'" + err + "'";
    Ran ran;
    const int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw)) ran.status = WEXITSTATUS(raw);
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    fs::remove(out);
    fs::remove(err);
    return ran;
  }

  std::string dir_;  ///< this test's own folder
};

// A device node that refuses every byte (the one /dev/full is, made here): the summary is
// written to it, not put in its place, and the failure ends the run with status 1.
TEST_F(DemoOutputsTest, ADeviceIsWrittenInPlaceAndItsFailureEndsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string full = dir_ + "/full";
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  const Ran ran = Run(full);
  EXPECT_EQ(ran.status, Exit::SetupFailed) << ran.out << ran.err;
  EXPECT_NE(ran.err.find("scmdemo: cannot write the summary " + full + ": No space left on device"), std::string::npos)
      << ran.err;
  EXPECT_EQ(ran.out.find("summary written"), std::string::npos) << ran.out;
  struct stat st;
  ASSERT_EQ(::lstat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 7));
  // the timeline takes its name only from a regular file's, and nothing was left beside
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"full"});
}

// The trace and the capture are written in place as well: a device that refuses their bytes
// ends the run with status 1 and the reason, and stays a device.
TEST_F(DemoOutputsTest, ATraceOrCaptureOnAFullDeviceEndsTheRunWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string full = dir_ + "/full";
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  for (const char* option : {"--trace", "--pcap"}) {
    SCOPED_TRACE(option);
    const std::string summary = dir_ + "/summary.json";
    const std::string command = std::string("'") + SCM_DEMO_PATH + "' --nodes 1 --summary '" + summary + "' " +
                                option + " '" + full + "' >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), Exit::SetupFailed);
    const nlohmann::json j = nlohmann::json::parse(ReadAll(summary));
    EXPECT_EQ(j["outcome"], "output-failed");
    const std::string what = std::string(option) == "--trace" ? "trace" : "pcap";
    EXPECT_EQ(j["reason"], "cannot write the " + what + " " + full + ": No space left on device");
    struct stat st;
    ASSERT_EQ(::lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// A FIFO gets the JSON through itself and stays a FIFO; no timeline is derived from it.
TEST_F(DemoOutputsTest, AFifoPassesTheSummaryOnAndStaysAFifo) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // the reader waits for the writer as a person's `cat FIFO` would
  std::future<std::string> read = std::async(std::launch::async, [fifo] { return ReadAll(fifo); });
  const Ran ran = Run(fifo);
  EXPECT_EQ(ran.status, Exit::Success) << ran.out << ran.err;
  const nlohmann::json j = nlohmann::json::parse(read.get());
  EXPECT_EQ(j["outcome"], "success");
  EXPECT_EQ(j["timeline"], "");
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"fifo"});
}

// A symlink stays a symlink; its target holds the summary; the timeline goes beside the link.
TEST_F(DemoOutputsTest, ASymlinksTargetIsWrittenAndTheLinkStays) {
  const std::string target = dir_ + "/kept/target.json";
  fs::create_directories(dir_ + "/kept");
  std::ofstream(target) << "old";
  const std::string link = dir_ + "/link.json";
  fs::create_symlink(target, link);
  const Ran ran = Run(link);
  EXPECT_EQ(ran.status, Exit::Success) << ran.out << ran.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  const nlohmann::json j = nlohmann::json::parse(ReadAll(target));
  EXPECT_EQ(j["outcome"], "success");
  EXPECT_EQ(j["timeline"], dir_ + "/link.svg");
  EXPECT_TRUE(fs::is_regular_file(dir_ + "/link.svg"));
  EXPECT_FALSE(fs::exists(link + ".tmp"));
}

// "--summary -": the JSON alone on standard output, the rest on standard error, no file "-".
TEST_F(DemoOutputsTest, DashWritesTheJsonToStandardOutput) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const Ran ran = Run("-");
  fs::current_path(before);
  EXPECT_EQ(ran.status, Exit::Success) << ran.out << ran.err;
  const nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["outcome"], "success");
  EXPECT_EQ(j["timeline"], "");
  EXPECT_NE(ran.err.find("\nsummary: success (exit status 0): "), std::string::npos) << ran.err;
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
