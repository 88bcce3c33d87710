// A faulty firmware's frames end to end: scmdemo runs the real programs, and
// frames are put on the firmware-side "frame-receive" queue with scmhostctl,
// exactly as the firmware would send them. The checker must fail the domain
// safe at the forged frame with the exact record, the forged frame must never
// reach the network, and the same frames from the real node (the network side)
// or after an operator's acknowledgement must leave every node operational.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ConversationFrames.h"
#include "DemoProcess.h"
#include "DemoSpawn.h"
#include "FrameBuilder.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ScmDemoTest::TraceFields;

constexpr u16 kSdn = 1;             ///< the default domain's number
constexpr u16 kScmSadr = 1023;      ///< the SCM's SADR in its requests
constexpr u16 kNode = 2;            ///< the node the firmware forges answers for
/// The default domain's UDID of node 2, as the node list and "corvane.dat" give it.
const TestFrames::Udid kListedUdid{0x02, 0x5C, 0x3E, 0xA0, 0x00, 0x02};
/// Every node's first answer corrupted on the wire: four CRC warnings of the checker.
const std::vector<std::string> kFourCorruptedAnswers = {"-w", "1:from:1:corrupt", "-w", "2:from:1:corrupt",
                                                        "-w", "3:from:1:corrupt", "-w", "4:from:1:corrupt"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Upper-case hex of bytes, as the trace writes them.
std::string Hex(const TestFrames::Bytes& bytes) {
  std::string text;
  for (const u8 b : bytes) {
    char part[3];
    std::snprintf(part, sizeof part, "%02X", b);
    text += part;
  }
  return text;
}

const ScmTest::ConversationFrames kFrames(kSdn, kScmSadr, TestFrames::Udid{});

/// What one run left.
struct RunResult {
  int status = -1;                 ///< scmdemo's exit status
  std::string output;              ///< its output
  json summary;                    ///< its summary
  std::vector<TraceFields> trace;  ///< its frame trace
};

/// One frame to put on a queue once the run's output shows a text.
struct Injection {
  std::string after;               ///< output text to wait for
  std::vector<std::string> queue;  ///< scmhostctl command and queue, e.g. {"inject-complement", "~frame-receive"}
  TestFrames::Bytes frame;         ///< the plain frame
};

/// As the firmware sends it: on the firmware-side "frame-receive" queue, complemented.
std::vector<std::string> FromTheFirmware() { return {"inject-complement", "~frame-receive"}; }
/// As the network delivers it: on the host-side "frame-send" queue.
std::vector<std::string> FromTheNetwork() { return {"inject", "frame-send"}; }

class FaultyFirmware : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    runs_ = process_.Directory() + "/runs";
    std::filesystem::create_directories(runs_);
  }
  void TearDown() override {
    if (demo_ > 0) {
      ::kill(demo_, SIGTERM);
      int status = 0;
      ::waitpid(demo_, &status, 0);
    }
  }

  /// Runs scmdemo (the older pair when the parameter says so) with the arguments,
  /// putting each frame on its queue once its text shows.
  RunResult RunWith(std::vector<std::string> args, const std::vector<Injection>& injections) {
    const std::string dir = process_.Directory();
    const std::string log = dir + "/demo.txt";
    const std::string summary = dir + "/s.json";
    const std::string trace = dir + "/trace.txt";
    std::filesystem::remove(summary);
    std::vector<std::string> argv = {SCM_DEMO_PATH, "--summary", summary, "--trace", trace};
    if (GetParam()) argv.push_back("--legacy");
    argv.insert(argv.end(), args.begin(), args.end());
    const std::map<std::string, std::string> env{{"TMPDIR", runs_}};
    demo_ = ScmDemo::SpawnLogged(argv, log, env);
    EXPECT_GT(demo_, 0);
    for (const Injection& i : injections) {
      bool shown = false;
      for (auto waited = 0ms; waited < 60s && !shown; waited += 20ms) {
        shown = ReadAll(log).find(i.after) != std::string::npos;
        if (!shown) std::this_thread::sleep_for(20ms);
      }
      EXPECT_TRUE(shown) << "never shown: " << i.after << "\n" << ReadAll(log);
      if (!shown) break;
      std::vector<std::string> tool = {SCM_HOSTCTL_PATH};
      tool.insert(tool.end(), i.queue.begin(), i.queue.end());
      tool.push_back(Hex(i.frame));
      const pid_t pid = ScmDemo::SpawnLogged(tool, dir + "/hostctl.txt", env);
      int status = 0;
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir + "/hostctl.txt");
    }
    RunResult run;
    int status = 0;
    EXPECT_EQ(::waitpid(demo_, &status, 0), demo_);
    demo_ = 0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadAll(log);
    std::ifstream in(summary);
    if (in) run.summary = json::parse(in, nullptr, false);
    run.trace = ScmDemoTest::DemoProcess::ReadTrace(trace);
    return run;
  }

  ScmDemoTest::DemoProcess process_{SCM_DEMO_PATH, "faulty-firmware"};  ///< this test's directory
  std::string runs_;                                                     ///< $TMPDIR of the runs
  pid_t demo_ = 0;                                                       ///< the running scmdemo
};

/// Records of a code that reached the host, from the summary.
unsigned Records(const json& summary, const std::string& code) {
  for (const json& e : summary["events"]["byCode"]) {
    if (e["code"] == code) return e["count"].get<unsigned>();
  }
  return 0;
}

/// The frame crossed the host-side queue from the firmware's side towards the network (a trace
/// line of a frame the checker forwarded carries its bytes; a node's own answer does not count).
bool ReachedTheNetwork(const RunResult& run, const TestFrames::Bytes& frame) {
  for (const TraceFields& l : run.trace) {
    if (l.count("bytes") != 0 && l.at("dir").rfind("fw>", 0) == 0 && l.at("bytes") == Hex(frame)) return true;
  }
  return false;
}

/// The domain failed safe, and the checker's one error record, as the host printed it, carries
/// the code and both information fields.
void FailedSafeWith(const RunResult& run, const std::string& code, unsigned information0, unsigned information1) {
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(Records(run.summary, code), 1u) << run.summary["events"].dump();
  const size_t at = run.output.find("level 3 " + code);
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  char text[64];
  std::snprintf(text, sizeof text, ": information0 0x%04X information1 0x%08X", information0, information1);
  EXPECT_NE(line.find(text), std::string::npos) << line;
  // scmdemo's verdict names that error record, not a warning logged before it.
  const json& named = run.summary["failSafeRecord"];
  EXPECT_EQ(named["code"], code) << named.dump();
  EXPECT_EQ(named["information0"], information0) << named.dump();
  EXPECT_EQ(named["information1"], information1) << named.dump();
}

/// Every node operational, never fail-safe.
void EveryNodeOperational(const RunResult& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  for (const json& n : run.summary["nodes"]) EXPECT_EQ(n["state"], "operational") << n.dump();
  EXPECT_TRUE(run.summary["failSafe"].empty()) << run.summary["failSafe"].dump();
}

// Node 2's device carries another UDID, so the firmware's SCM waits for the
// operator. A faulty firmware answers in node 2's name itself, with the UDID
// the node list wants: refused at that frame (0xE2EE, SADR 2, id 0x2B).
TEST_P(FaultyFirmware, AnAnswerSentInANodesNameFailsTheDomainSafe) {
  const TestFrames::Bytes forged = TestFrames::BuildFrame(kFrames.SadrAssigned(kNode, kListedUdid));
  const RunResult run = RunWith({"-f", "2:udid-mismatch", "--time-limit", "30"},
                          {{"node 1: operational (guard)", FromTheFirmware(), forged}});
  FailedSafeWith(run, "0x0000E2EE", kNode, 0x2B);
  EXPECT_FALSE(ReachedTheNetwork(run, forged));
}

// The same answer from the network (node 2 answering with its listed UDID) is the
// node's own: the checker takes it and the domain stays up.
TEST_P(FaultyFirmware, TheSameAnswerFromTheNetworkLeavesEveryNodeOperational) {
  const TestFrames::Bytes answer = TestFrames::BuildFrame(kFrames.SadrAssigned(kNode, kListedUdid));
  const RunResult run = RunWith({"--duration", "2", "--time-limit", "30"},
                          {{"node 4: operational (guard)", FromTheNetwork(), answer}});
  EveryNodeOperational(run);
  EXPECT_EQ(Records(run.summary, "0x0000E2EE"), 0u);
}

// Four corrupted answers from the network bring four CRC warnings; the error that
// then fails the domain safe still gets the last record, so the host learns the cause.
TEST_P(FaultyFirmware, TheCauseOfTheFailSafeIsLoggedAfterFourWarnings) {
  const TestFrames::Bytes forged = TestFrames::BuildFrame(kFrames.SadrAssigned(kNode, kListedUdid));
  std::vector<std::string> args = kFourCorruptedAnswers;
  args.insert(args.end(), {"--duration", "30", "--time-limit", "30"});
  const RunResult run = RunWith(args, {{"node 4: operational (guard)", FromTheFirmware(), forged}});
  EXPECT_EQ(Records(run.summary, "0x0000E2C0"), 3u) << run.summary["events"].dump();
  FailedSafeWith(run, "0x0000E2EE", kNode, 0x2B);
  EXPECT_FALSE(ReachedTheNetwork(run, forged));
}

// The same four corrupted answers without a fault of the firmware: the requests are
// repeated, every node operational, three of the warnings logged.
TEST_P(FaultyFirmware, FourCorruptedAnswersAloneLeaveEveryNodeOperational) {
  std::vector<std::string> args = kFourCorruptedAnswers;
  args.insert(args.end(), {"--duration", "1", "--time-limit", "30"});
  const RunResult run = RunWith(args, {});
  EveryNodeOperational(run);
  EXPECT_EQ(Records(run.summary, "0x0000E2C0"), 3u) << run.summary["events"].dump();
}

// Node 2 reports an inconsistent module (SN FAIL group 3, code 2). A faulty
// firmware acknowledges the report itself, with no operator, and sets node 2
// operational: the acknowledgement passes on (a request), but the report stays,
// and the set-to-operational is refused (0xE2D8, SADR 2, flags without 0x10
// consistent) before it reaches the network.
TEST_P(FaultyFirmware, AnInconsistencyTheFirmwareAloneClearsKeepsTheNodeOut) {
  const TestFrames::Bytes ack = TestFrames::BuildFrame(kFrames.SnAck(kNode, 3, 2));
  const TestFrames::Bytes op = TestFrames::BuildFrame(kFrames.SetToOp(kNode));
  const RunResult run = RunWith({"-f", "2:sn-fail=3/2", "--time-limit", "30"},
                          {{"SN FAIL: SADR 2 group 3 code 2", FromTheFirmware(), ack},
                           {"node 2: pre-operational (error-ack)", FromTheFirmware(), op}});
  FailedSafeWith(run, "0x0000E2D8", kNode, 0x2F);
  EXPECT_TRUE(ReachedTheNetwork(run, ack));
  EXPECT_FALSE(ReachedTheNetwork(run, op));
}

// The honest road: the operator accepts the module (0x60, one module) with the
// right password; the firmware then acknowledges the report and node 2 becomes
// operational with the others.
TEST_P(FaultyFirmware, AnInconsistencyTheOperatorAcknowledgesLeavesEveryNodeOperational) {
  const std::string script = process_.Directory() + "/operator.txt";
  std::ofstream(script) << "wait startup-over within 60\n"
                           "send enter 0x5000 secret expect 0\n"
                           "wait last-completed=0x5000\n"
                           "pause 1\n"
                           "password secret\n"
                           "wait mismatches=1 within 30\n"
                           "send enter 0x0060 expect 0\n"
                           "wait last-completed=0x0060 within 30\n";
  const RunResult run = RunWith({"-f", "2:sn-fail=3/2", "--operator", script, "--duration", "1", "--time-limit", "60"}, {});
  EveryNodeOperational(run);
  EXPECT_EQ(run.summary["operator"]["failedStep"], "") << run.summary["operator"].dump();
  EXPECT_EQ(Records(run.summary, "0x0000E2D8"), 0u);
}

std::string PairName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "OlderPair" : "CurrentPair"; }

INSTANTIATE_TEST_SUITE_P(BothPairs, FaultyFirmware, ::testing::Values(false, true), PairName);

}  // namespace
