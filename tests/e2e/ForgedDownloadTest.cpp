// Downloads forged on the firmware's side, end to end: scmdemo runs the default
// domain with the real programs; once every node is operational and guarded the
// test puts download frames on the firmware-side "frame-receive" queue, as a
// faulty firmware would send them (scmhostctl inject-complement). Each run must
// fail safe with the checker's record of the refusal (exact code and both
// information fields), and the refused frame must never reach the network. The
// honest counterparts: the CI scenario all-good (the same downloads from the
// real firmware) and a domain whose node list holds a set numbered 16.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "DemoProcess.h"
#include "DemoSpawn.h"
#include "FrameBuilder.h"

namespace {

using ScmDemoTest::DemoProcess;
using TestFrames::Bytes;
using nlohmann::json;
namespace Exit = ScmDemo::ExitStatus;

/// The default domain: number 1, the Qor UDID 02-5C-3E-10-20-30, so the SCM's UDID is that plus one.
constexpr u16 kSdn = 1;
constexpr TestFrames::Udid kScmUdid = {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x31};
/// The SCM's SADR, the requester of every download.
constexpr u16 kScmSadr = 1;
/// The node the forged downloads go to: operational, with a required checksum and no additional set.
constexpr u16 kNode = 2;
/// Nodes of the default domain.
constexpr unsigned kNodes = 4;
/// A checksum the node list does not hold for the node.
const Bytes kWrongChecksum = {0xDE, 0xAD, 0xBE, 0xEF};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char two[3];
  for (u8 b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  return text;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// A parameter record: u16 index, u8 sub-index, u32 length, data.
Bytes Record(u16 index, u8 sub, const Bytes& data) {
  const u32 n = static_cast<u32>(data.size());
  return Cat({static_cast<u8>(index), static_cast<u8>(index >> 8), sub, static_cast<u8>(n), static_cast<u8>(n >> 8),
              static_cast<u8>(n >> 16), static_cast<u8>(n >> 24)},
             data);
}

/// An additional-parameter header of the node: number, version 1, SADR, length, CRC, timestamp.
Bytes Header(u8 number) {
  return {number, 1, static_cast<u8>(kNode), 0, 24, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0};
}

/// An SSDO request to the node in a slim frame (as the SCM sends sets), coded with the SCM's UDID.
Bytes Request(u16 ct, const Bytes& payload) {
  TestFrames::FrameSpec frame;
  frame.id = 0x3A;
  frame.adr = kNode;
  frame.sdn = kSdn;
  frame.ct = ct;
  frame.tadr = kScmSadr;
  frame.payload = payload;
  return TestFrames::BuildFrame(TestFrames::WithFirmwareCoding(frame, kScmUdid));
}
Bytes Expedited(u16 ct, const Bytes& data) { return Request(ct, Cat({0x21, 0x1A, 0x10, 0x00}, data)); }
Bytes Initiate(u16 ct, const Bytes& data) { return Request(ct, Cat({0x29, 0x1A, 0x10, 0x00, 0, 0, 0, 0}, data)); }
Bytes Middle(u16 ct, u8 toggle, const Bytes& data) { return Request(ct, Cat({static_cast<u8>(0x09 | toggle << 4)}, data)); }

/// Frames forged in order; the last one is refused with the record.
struct ForgedCase {
  const char* name;     ///< test name
  std::vector<Bytes> frames;
  unsigned code;        ///< the checker's record
  unsigned i0;          ///< its information0
  unsigned i1;          ///< its information1
};

void PrintTo(const ForgedCase& c, std::ostream* os) { *os << c.name; }

std::vector<ForgedCase> Cases() {
  const Bytes wrongSet = Record(0x1018, 6, kWrongChecksum);  // 11 bytes
  const Bytes longFrame = Cat(Expedited(0x4000, Header(1)), {0});
  return {
      // the second segment carries the CT of the first but the toggle the node expects: the node
      // takes it, and with it the checksum record ends
      {"segment_under_the_ct_of_the_one_before",
       {Initiate(0x4000, Bytes(wrongSet.begin(), wrongSet.begin() + 4)),
        Middle(0x4001, 1, Bytes(wrongSet.begin() + 4, wrongSet.begin() + 8)),
        Middle(0x4001, 0, Bytes(wrongSet.begin() + 8, wrongSet.end()))},
       0xE2F1, kNode, 0x03},
      {"download_longer_than_its_le", {longFrame}, 0xE2EF, kNode, static_cast<unsigned>(longFrame.size())},
      {"segment_without_data", {Initiate(0x4000, {1, 2, 3, 4}), Middle(0x4001, 1, {})}, 0xE2F0, kNode, 1},
      {"checksum_record_to_an_operational_node", {Expedited(0x4000, wrongSet)}, 0xE2F1, kNode, 0x03},
      {"additional_header_nobody_asked_for", {Expedited(0x4000, Header(3))}, 0xE2EC, kNode, 3},
      {"download_shorter_than_a_header", {Expedited(0x4000, Record(0x2000, 1, {0x55}))}, 0xE2F2, kNode, 8},
      {"header_number_0", {Expedited(0x4000, Header(0))}, 0xE2EB, kNode, 0},
      {"header_number_16_not_in_the_catalog", {Expedited(0x4000, Header(16))}, 0xE2EC, kNode, 16},
      {"header_number_17", {Expedited(0x4000, Header(17))}, 0xE2EB, kNode, 17},
  };
}

/// Requests of a service a node received, from its record.
unsigned Received(const json& node, const std::string& service) {
  const json& r = node["record"]["requests"];
  return r.contains(service) ? r[service]["received"].get<unsigned>() : 0u;
}

/// Checker records (codes 0xE2xx) among the events that reached the host.
unsigned CheckerRecords(const json& summary) {
  unsigned n = 0;
  for (const json& e : summary["events"]["byCode"]) {
    if (e["code"].get<std::string>().rfind("0x0000E2", 0) == 0) n += e["count"].get<unsigned>();
  }
  return n;
}

/// Runs a tool to its end with the environment; its exit status, -1 when it did not exit.
int RunTool(const std::string& log, const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  const pid_t pid = ScmDemo::SpawnLogged(argv, log, env);
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ForgedDownload : public ::testing::TestWithParam<std::tuple<ForgedCase, bool>> {};

TEST_P(ForgedDownload, FailsSafeWithTheRecordAndTheFrameNeverReachesTheNetwork) {
  const ForgedCase& c = std::get<0>(GetParam());
  const bool older = std::get<1>(GetParam());
  DemoProcess demo(SCM_DEMO_PATH, std::string("forged-") + c.name + (older ? "-older" : ""));
  // a directory of runs of its own, so that scmhostctl finds this run alone
  const std::string runs = demo.Directory() + "/runs";
  std::filesystem::create_directories(runs);
  const std::map<std::string, std::string> env{{"TMPDIR", runs}};
  std::vector<std::string> args{"--duration", "30", "--time-limit", "60", "--keep-storage"};
  if (older) args.push_back("--legacy");
  bool injected = false;
  int injectStatus = 0;
  const auto injectWhenOperational = [&](pid_t) {
    const std::string output = ReadAll(demo.Directory() + "/output.txt");
    for (unsigned n = 1; n <= kNodes; ++n) {
      if (output.find("node " + std::to_string(n) + ": operational (guard)") == std::string::npos) return false;
    }
    for (const Bytes& frame : c.frames) {
      injectStatus |= RunTool(demo.Directory() + "/inject.txt",
                              {SCM_HOSTCTL_PATH, "inject-complement", "~frame-receive", Hex(frame)}, env);
    }
    injected = true;
    return true;
  };
  const ScmDemoTest::Ended e = demo.Run(args, env, SIGCONT, injectWhenOperational);
  ASSERT_TRUE(injected) << e.output;
  EXPECT_EQ(injectStatus, 0) << ReadAll(demo.Directory() + "/inject.txt");
  EXPECT_EQ(e.status, Exit::FailSafe) << e.output;
  const json s = demo.Summary();
  // the checker's one record, as the host's operator received it, and the fail-safe it caused
  char code[32];
  char information[64];
  std::snprintf(code, sizeof code, "level 3 0x%08X ", c.code);
  std::snprintf(information, sizeof information, ": information0 0x%04X information1 0x%08X", c.i0, c.i1);
  const size_t at = e.output.find(code);
  ASSERT_NE(at, std::string::npos) << e.output;
  const std::string line = e.output.substr(at, e.output.find('\n', at) - at);
  EXPECT_EQ(line.substr(line.size() - std::string(information).size()), information) << line;
  EXPECT_EQ(CheckerRecords(s), 1u) << s["events"].dump();
  // the checker's fail-safe deleted the frame queues (the firmware's follow-on errors may show too)
  unsigned deleted = 0;
  for (const json& f : s["failSafe"]) deleted += f["cause"] == "frame queue deleted" ? 1u : 0u;
  EXPECT_EQ(deleted, 1u) << s["failSafe"].dump();
  // the refused frame never reached the node (the frames before it went out in the same cycle; the
  // fail-safe may delete the host's queue before the host took them)
  for (const json& n : s["nodes"]) {
    if (n["sadr"] != kNode) continue;
    EXPECT_LE(Received(n, "ssdo-download") + Received(n, "ssdo-segment"), c.frames.size() - 1) << n.dump();
  }
  if (s.contains("runDirectory")) std::filesystem::remove_all(s["runDirectory"].get<std::string>());
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ForgedCase, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_older" : "");
}

INSTANTIATE_TEST_SUITE_P(Findings, ForgedDownload, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         CaseName);

// The honest counterpart of the parameter numbers: a node list holding a set numbered 16 starts
// both pairs, and every node becomes operational without a checker record.
class SetSixteen : public ::testing::TestWithParam<bool> {};

TEST_P(SetSixteen, TheDomainStartsAndEveryNodeBecomesOperational) {
  const bool older = GetParam();
  DemoProcess demo(SCM_DEMO_PATH, older ? "set-sixteen-older" : "set-sixteen");
  std::vector<std::string> args{"--duration", "1", "--time-limit", "30", "--description", SCM_SET_SIXTEEN_DOMAIN};
  if (older) args.push_back("--legacy");
  const ScmDemoTest::Ended e = demo.Run(args);
  EXPECT_EQ(e.status, Exit::Success) << e.output;
  const json s = demo.Summary();
  EXPECT_TRUE(s["failSafe"].empty()) << s["failSafe"].dump();
  EXPECT_EQ(CheckerRecords(s), 0u) << s["events"].dump();
  ASSERT_EQ(s["nodes"].size(), kNodes);
  for (const json& n : s["nodes"]) EXPECT_EQ(n["state"], "operational") << n.dump();
}

INSTANTIATE_TEST_SUITE_P(Pairs, SetSixteen, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "older" : "current"; });

}  // namespace
