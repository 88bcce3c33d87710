// Every program of sim/ and tools/ behaves alike on its command line: --help
// prints the usage to standard output with status 0; an unknown option is
// refused with the usage on standard error and the program's documented status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

/// One program and the status it documents for a refused command line.
struct Tool {
  const char* name;  ///< program name
  const char* path;  ///< the built executable
  int badStatus;     ///< status for an unknown option
  bool native;       ///< built for the build machine (runs without the emulator in a cross build)
};

/// The programs of this build (the list comes from the build, which knows which are built).
const Tool kTools[] = {SCM_TOOL_TABLE};

/// What one run printed and how it ended.
struct Ran {
  int status = -1;   ///< exit status, -1 when it did not exit
  std::string out;   ///< standard output
  std::string err;   ///< standard error
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Ran RunTool(const Tool& tool, const std::string& argument, int backstopSeconds = 0) {
  const std::string base = "/tmp/scm-tools-test-" + std::to_string(::getpid());
  // In a cross build the programs are the target's: run them under the emulator the tests are given.
  const char* emulator = std::getenv("SCM_SIM_EMULATOR");
  const std::string prefix =
      emulator != nullptr && *emulator != '\0' && !tool.native ? std::string(emulator) + " " : std::string();
  const std::string backstop = backstopSeconds > 0 ? "timeout " + std::to_string(backstopSeconds) + " " : "";
  const std::string command =
      backstop + prefix + "'" + tool.path + "' " + argument + " >" + base + ".out 2>" + base + ".err";
  const int raw = std::system(command.c_str());
  Ran ran;
  if (raw != -1 && WIFEXITED(raw)) ran.status = WEXITSTATUS(raw);
  ran.out = ReadAll(base + ".out");
  ran.err = ReadAll(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return ran;
}

TEST(ToolsCommandLine, HelpPrintsTheUsageWithStatusZero) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const Ran ran = RunTool(tool, "--help");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const bool usage = ran.out.find("usage: ") != std::string::npos || ran.out.find("Usage: ") != std::string::npos;
    EXPECT_TRUE(usage) << ran.out;
  }
}

TEST(ToolsCommandLine, UnknownOptionIsRefusedWithTheUsage) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const Ran ran = RunTool(tool, "--no-such-option");
    EXPECT_EQ(ran.status, tool.badStatus) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("usage: "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("--no-such-option"), std::string::npos) << ran.err;
  }
}

TEST(ToolsCommandLine, UnknownOptionWithAValueIsRefusedAsUnknown) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const Ran ran = RunTool(tool, "--no-such-option 1");
    EXPECT_EQ(ran.status, tool.badStatus) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("--no-such-option"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("missing value"), std::string::npos) << ran.err;
  }
}

TEST(ToolsCommandLine, EveryToolRefusesAnUnknownOptionWithFiveAndSaysSoInItsHelp) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    EXPECT_EQ(tool.badStatus, 5);
    const Ran ran = RunTool(tool, "--help");
    EXPECT_NE(ran.out.find(std::to_string(tool.badStatus) + " bad options"), std::string::npos) << ran.out;
  }
}

// A number out of its field's range is refused with the range and status 5, never cut to fit.
TEST(ToolsCommandLine, NumbersOutOfTheirRangeAreRefusedWithTheRange) {
  struct Case {
    const char* tool;       ///< program
    const char* arguments;  ///< its command line
    const char* message;    ///< the refusal's first line
  };
  const Case cases[] = {
      {"scmhost", "--sdn 1 --socket /nonexistent/s --storage /nonexistent/d --capacity command=0x100000001",
       "scmhost: --capacity command 0x100000001: out of range 1 to 1048576\n"},
      {"scmhost", "--sdn 0x10001 --socket /nonexistent/s --storage /nonexistent/d",
       "scmhost: --sdn 0x10001: out of range 1 to 1023\n"},
      {"scmhost", "--sdn 1 --failsafe 256 --socket /nonexistent/s --storage /nonexistent/d",
       "scmhost: --failsafe 256: out of range 0x00 to 0xFF\n"},
      {"scmhost", "--sdn 010 --socket /nonexistent/s --storage /nonexistent/d",
       "scmhost: --sdn 010: a leading 0 is ambiguous (write hex with 0x, or decimal without the 0)\n"},
      {"scmhostctl", "--socket /nonexistent/s probe --sdn 5000",
       "scmhostctl: --sdn 5000: out of range 1 to 1023\n"},
      {"scmhostctl", "--socket /nonexistent/s probe --timeout 1x", "scmhostctl: --timeout 1x: not a number (decimal, or hex with 0x)\n"},
      {"scmlockstep", "--nodes 1 --limit -1", "scmlockstep: --limit: a positive number of cycles\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    const Tool* tool = nullptr;
    for (const Tool& t : kTools) {
      if (std::string(t.name) == c.tool) tool = &t;
    }
    ASSERT_NE(tool, nullptr);
    // a number taken as given would start the host: the backstop ends it
    const Ran ran = RunTool(*tool, c.arguments, 10);
    EXPECT_EQ(ran.status, 5) << ran.out << ran.err;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), c.message) << ran.err;
  }
}

TEST(ToolsCommandLine, EveryProgramOfTheBuildIsListed) {
  // scmdemo and the host's tools are always built with the tests
  std::string names;
  for (const Tool& tool : kTools) names += std::string(tool.name) + " ";
  for (const char* expected : {"scmhost ", "scmhostctl ", "scm_vxegen "}) {
    EXPECT_NE(names.find(expected), std::string::npos) << names;
  }
}

}  // namespace
