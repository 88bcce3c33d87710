// The operator's numbers on the command line: decimal, or hex with 0x, each
// within its field; nothing is cut to fit, and the refusal names the range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostOperator.h"
#include "RemoteMessages.h"
#include "RemoteNames.h"
#include "ToolNumbers.h"

namespace {

struct Case {
  std::vector<std::string> argv;  ///< the remote command
  std::string error;              ///< the refusal's first line; empty when accepted
  uint16_t code = 0;              ///< the code sent when accepted
};

TEST(RemoteOrderNumbers, EveryNumberIsRangeCheckedNeverCut) {
  const Case cases[] = {
      {{"remote", "enter", "0x0060"}, "", 0x0060},
      {{"remote", "enter", "96"}, "", 0x0060},
      {{"remote", "enter", "0x10060"}, "CODE 0x10060: out of range 0x0000 to 0xFFFF"},
      {{"remote", "enter", "0x12345"}, "CODE 0x12345: out of range 0x0000 to 0xFFFF"},
      {{"remote", "enter", "65536"}, "CODE 65536: out of range 0x0000 to 0xFFFF"},
      {{"remote", "enter", "0060"}, "CODE 0060: a leading 0 is ambiguous (write hex with 0x, or decimal without the 0)"},
      {{"remote", "enter", "60A"}, "CODE 60A: not a number (decimal, or hex with 0x)"},
      {{"remote", "enter", "-1"}, "CODE -1: not a number (decimal, or hex with 0x)"},
      {{"remote", "status", "0x6000", "3"}, "", 0x6003},
      {{"remote", "status", "0x6000", "16"}, "PAGE 16: out of range 0 to 15"},
      {{"remote", "status", "0x6001", "2"}, "CODE 0x6001 carries a page already: give its low digit 0 with a PAGE"},
      {{"remote", "read", "0x12410/1"}, "INDEX 0x12410: out of range 0x0000 to 0xFFFF"},
      {{"remote", "read", "0x2410/0x100"}, "SUB 0x100: out of range 0x00 to 0xFF"},
      {{"remote", "read", "0x2410/256"}, "SUB 256: out of range 0x00 to 0xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1] + " " + c.argv[2]);
    std::string error;
    const std::optional<ScmSim::RemoteOrder> order = ScmSim::ParseRemoteOrder(c.argv, error);
    if (c.error.empty()) {
      ASSERT_TRUE(order.has_value()) << error;
      EXPECT_EQ(order->code, c.code);
    } else {
      EXPECT_FALSE(order.has_value());
      EXPECT_EQ(error.substr(0, error.find('\n')), c.error);
    }
  }
  std::string error;
  const std::optional<ScmSim::RemoteOrder> read = ScmSim::ParseRemoteOrder({"remote", "read", "0x2410/10", "0x2411/0xFF"}, error);
  ASSERT_TRUE(read.has_value()) << error;
  ASSERT_EQ(read->objects.size(), 2u);
  EXPECT_EQ(read->objects[0].index, 0x2410);
  EXPECT_EQ(read->objects[0].sub, 10);
  EXPECT_EQ(read->objects[1].index, 0x2411);
  EXPECT_EQ(read->objects[1].sub, 0xFF);
}

TEST(RemoteOrderNumbers, ParseNumberTakesDecimalAndHexWithinTheRange) {
  EXPECT_EQ(ScmSim::ParseNumber("0", 0, 10, "N"), 0u);
  EXPECT_EQ(ScmSim::ParseNumber("0xFFFFFFFF", 0, 0xFFFFFFFFu, "N", true), 0xFFFFFFFFu);
  EXPECT_THROW(ScmSim::ParseNumber("0x100000000", 0, 0xFFFFFFFFu, "N", true), ScmSim::NumberError);
  EXPECT_THROW(ScmSim::ParseNumber("99999999999999999999999", 0, UINT64_MAX, "N"), ScmSim::NumberError);
  EXPECT_THROW(ScmSim::ParseNumber("0x", 0, 10, "N"), ScmSim::NumberError);
  EXPECT_THROW(ScmSim::ParseNumber("", 0, 10, "N"), ScmSim::NumberError);
  EXPECT_THROW(ScmSim::ParseNumber("1", 2, 10, "N"), ScmSim::NumberError);
}

}  // namespace

namespace {

// A diagnosis read is printed with each entry's name beside its numbers.
TEST(RemoteAnswerNames, DiagnosisReadsNameEachEntry) {
  TestFrames::ObjectReadAnswerSpec a;
  a.entries = {{0x2410, 10, 0, 1}, {0x2410, 12, 0, 4}, {0x2410, 33, 0, 0}, {0x2424, 3, 0, 0}, {0x2450, 1, 1, 3}};
  EXPECT_EQ(ScmSim::DescribeAnswer(TestFrames::kObjectReadClass, 0, TestFrames::BuildObjectReadAnswer(a)),
            "object read: result 0x0000 0x2410/10 (UDID mismatches)=1 0x2410/12 (modules)=4 "
            "0x2410/33 (stack error counter 1)=0 0x2424/3 (autocnf.bin length)=0 0x2450/1=error 1 reason 3");
}

}  // namespace
