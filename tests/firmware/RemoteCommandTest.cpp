// Remote-control commands over the in-memory platform: commands go
// complemented on "~command" and their answers come back from "~status".
// The check table and the password rules as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "FwRemoteSupport.h"
#include "FwUnitSupport.h"
#include "HNFcyc.h"
#include "HNFiff_CmdChnl.h"
#include "HNFstp.h"
#include "MFWQZ.h"
#include "ScmProfile.h"
#include "MFWQZ_Confirm.h"
#include "MFWQZ_Remote.h"
#include "MessageBuilder.h"
#include "ScmSystemCalls.h"

namespace FwTest {
namespace {

using TestFrames::Bytes;
using Password = std::array<u8, 16>;

/// The operator event of remote control.
constexpr uint32_t kEvt = 0x6200C08B;
/// The password the fixture sets.
const Password kSecret = {'s', 'e', 'c', 'r', 'e', 't'};

/// An enter command with the header (identifier 0x0102, echo 0x0077).
Bytes Enter(u16 code, const Password& password = kSecret) {
  TestFrames::CommandSpec fields;
  fields.identifier = 0x0102;
  fields.echo = 0x0077;
  fields.code = code;
  fields.password = password;
  if (code == MFWQZ_kCodePassword) {
    fields.newPassword = Password{'n', 'e', 'w'};
  }
  return TestFrames::BuildCommand(fields);
}

/// A status request with the header.
Bytes Status(u16 code, const Password& password = {}) {
  TestFrames::CommandSpec fields;
  fields.identifier = 0x0102;
  fields.commandClass = TestFrames::kStatusRequest;
  fields.echo = 0x0055;
  fields.code = code;
  fields.password = password;
  return TestFrames::BuildCommand(fields);
}

/// The payload of a message (the header removed).
Bytes Payload(const Bytes& message) { return Bytes(message.begin() + 4, message.end()); }

/// A command message of identifier 9 around a payload.
Bytes Message(const Bytes& payload) {
  Bytes message(4 + payload.size(), 0);
  message[0] = 3;
  message[2] = 9;
  std::copy(payload.begin(), payload.end(), message.begin() + 4);
  return message;
}

/// u16 at a queue offset of an answer.
u16 U16(const Bytes& b, size_t at) { return static_cast<u16>(b.at(at) | (b.at(at + 1) << 8)); }

/// Everything a refused command must leave as it was.
struct Untouched {
  std::array<u8, MFWQZ_kCmdPwdLength> cmd;
  MFWQZ_RemoteState remote;
  Password password;
  u32 active;
  std::array<u8, sizeof(MFWQZ_RemoteCheckTable)> table;
  static Untouched Take() {
    Untouched u{};
    std::memcpy(u.cmd.data(), MFWQZ_RemoteCmd, u.cmd.size());
    u.remote = MFWQZ_Remote;
    std::memcpy(u.password.data(), MFWQZ_gaucPassword, u.password.size());
    u.active = MFWQZ_gbRemoteActive;
    std::memcpy(u.table.data(), MFWQZ_RemoteCheckTable, u.table.size());
    return u;
  }
  bool operator==(const Untouched& o) const {
    return cmd == o.cmd && std::memcmp(&remote, &o.remote, sizeof(remote)) == 0 && password == o.password &&
           active == o.active && table == o.table;
  }
};

class FwRemote : public FwFixture {
 protected:
  void SetUp() override {
    FwFixture::SetUp();
    Ready();
  }
  /// Remote control on, a password set, the confirmation idle, the key-medium identity known, no start-up.
  static void Ready() {
    ResetRemoteControl();
    MFWQZ_gbRemoteActive = 1;
    std::memcpy(MFWQZ_gaucPassword, kSecret.data(), kSecret.size());
    MFWQZ_Confirm.ulState = MFWQZ_k_CNF_IDLE;
    MFWQZ_bCvnFromQorAvailable = 1;
    MFWQZ_gbStartUp = 0;
    HNFstp_bCorvaneEmpty = 0;
  }
  std::vector<Bytes> Exchange(const Bytes& message) { return ExchangeCommand(message); }
  Bytes Answer(const Bytes& message) { return AnswerTo(message); }
  /// Host calls to hold off resets so far.
  long LockResets() const { return std::count(host.calls.begin(), host.calls.end(), SCM_SC_LOCK_RESET); }
};

/// What a row sets before the command.
enum class Pre {
  None,           ///< the code's own preconditions only
  NotActive,      ///< remote control off
  WrongPassword,  ///< the command's password differs in its last byte
  Pending,        ///< an order waits in remote state 1
  PendingWrongPw, ///< an order waits and the password is wrong
  ConfirmBusy,    ///< the confirmation machine is not idle
  Quit,           ///< a quit of UDID mismatches runs
  QuitAndScan,    ///< a quit and a scan run
  Scan,           ///< a scan runs
  ScanAndFormat,  ///< a scan runs and the key medium is being formatted
  KeyBusy,        ///< the key-medium change machine is in state 2
  KeyFormat,      ///< the key-format machine is not idle
  KeyChanged,     ///< the key medium counts as changed
  KeyUnchanged,   ///< the key medium does not count as changed
  Mismatches,     ///< the row's mismatch count
  NoFirmware,     ///< no firmware difference
  NoIdentity,     ///< the key-medium identity of the Qor controller is not available
};

struct CheckCase {
  const char* name;
  u16 code;
  Pre pre;
  u32 mismatches;  ///< mismatch count for Pre::Mismatches
  u16 result;
};

/// The state in which each code passes the table, before the row's precondition.
void CodeBaseline(u16 code) {
  switch (code) {
    case 0x0060: MFWQZ_ulNumberOfUdidMisMatches = 1; break;
    case 0x0050: MFWQZ_ulNumberOfUdidMisMatches = 2; break;
    case 0x0040: MFWQZ_ulNumberOfUdidMisMatches = 3; break;
    case 0x0030: MFWQZ_ulNumberOfUdidMisMatches = 4; break;
    case 0x0020: MFWQZ_ulNumberOfUdidMisMatches = 5; break;
    case 0x0100: MFWQZ_ulNumberOfDiffFirmware = 1; break;
    case 0x0200: MFWQZ_bCorvaneChanged = 1; break;
    default: break;
  }
}

Password Apply(const CheckCase& c) {
  Password password = kSecret;
  CodeBaseline(c.code);
  switch (c.pre) {
    case Pre::None: break;
    case Pre::NotActive: MFWQZ_gbRemoteActive = 0; break;
    case Pre::WrongPassword: password[15] = 1; break;
    case Pre::Pending: MFWQZ_Remote.ulState = MFWQZ_k_RS_ACCEPTED; break;
    case Pre::PendingWrongPw:
      MFWQZ_Remote.ulState = MFWQZ_k_RS_ACCEPTED;
      password[0] = 'S';
      break;
    case Pre::ConfirmBusy: MFWQZ_Confirm.ulState = MFWQZ_k_CNF_WAIT; break;
    case Pre::Quit: MFWQZ_gbQuitAll = 1; break;
    case Pre::QuitAndScan: MFWQZ_gbQuitAll = MFWQZ_gbScanning = 1; break;
    case Pre::Scan: MFWQZ_gbScanning = 1; break;
    case Pre::ScanAndFormat:
      MFWQZ_gbScanning = 1;
      MFWQZ_KeyFormat.ulState = 1;
      break;
    case Pre::KeyBusy: MFWQZ_KeyCnf.ulState = 2; break;
    case Pre::KeyFormat: MFWQZ_KeyFormat.ulState = 1; break;
    case Pre::KeyChanged: MFWQZ_bCorvaneChanged = 1; break;
    case Pre::KeyUnchanged: MFWQZ_bCorvaneChanged = 0; break;
    case Pre::Mismatches: MFWQZ_ulNumberOfUdidMisMatches = c.mismatches; break;
    case Pre::NoFirmware: MFWQZ_ulNumberOfDiffFirmware = 0; break;
    case Pre::NoIdentity: MFWQZ_bCvnFromQorAvailable = 0; break;
  }
  return password;
}

bool NeedsLock(u16 code) {
  return (code >= 0x20 && code <= 0x60 && code % 0x10 == 0) || code == 0x100 || code == 0x200 || code == 0x5000;
}

const CheckCase kCheckCases[] = {
    // Every code passes in its own baseline.
    {"key medium accepted", 0x0200, Pre::None, 0, 0},
    {"one module", 0x0060, Pre::None, 0, 0},
    {"two modules", 0x0050, Pre::None, 0, 0},
    {"three modules", 0x0040, Pre::None, 0, 0},
    {"four modules", 0x0030, Pre::None, 0, 0},
    {"five modules", 0x0020, Pre::None, 0, 0},
    {"firmware", 0x0100, Pre::None, 0, 0},
    {"long hold", 0x1000, Pre::None, 0, 0},
    {"rescan", 0x2000, Pre::None, 0, 0},
    {"no action 3", 0x3000, Pre::None, 0, 0},
    {"no action 4", 0x4000, Pre::None, 0, 0},
    {"password change", 0x5000, Pre::None, 0, 0},
    {"format", 0x8000, Pre::None, 0, 0},
    {"setup on", 0x9000, Pre::None, 0, 0},
    {"setup off", 0x9100, Pre::None, 0, 0},
    {"pass-through", 0xF000, Pre::None, 0, 0},
    // Gate before the table, in order.
    {"remote off", 0x0060, Pre::NotActive, 0, 7},
    {"remote off, pass-through", 0xF000, Pre::NotActive, 0, 0},
    {"wrong password", 0x0060, Pre::WrongPassword, 0, 8},
    {"pending, right password", 0x0060, Pre::Pending, 0, 9},
    {"pending, wrong password", 0x0060, Pre::PendingWrongPw, 0, 8},
    {"confirmation busy", 0x0060, Pre::ConfirmBusy, 0, 10},
    {"not in the table", 0x6000, Pre::None, 0, 6},
    {"unknown code", 0x1234, Pre::None, 0, 6},
    // Columns.
    {"quit, one module", 0x0060, Pre::Quit, 0, 26},
    {"quit, key medium", 0x0200, Pre::Quit, 0, 26},
    {"quit, no action 4", 0x4000, Pre::Quit, 0, 0},
    {"quit, long hold", 0x1000, Pre::Quit, 0, 0},
    {"quit before scan", 0x0060, Pre::QuitAndScan, 0, 26},
    {"scan, one module", 0x0060, Pre::Scan, 0, 27},
    {"scan, setup on", 0x9000, Pre::Scan, 0, 27},
    {"scan, key medium", 0x0200, Pre::Scan, 0, 0},
    {"scan, password change", 0x5000, Pre::Scan, 0, 0},
    {"scan before format", 0x2000, Pre::ScanAndFormat, 0, 27},
    {"key busy, no action 4", 0x4000, Pre::KeyBusy, 0, 21},
    {"key busy, password change", 0x5000, Pre::KeyBusy, 0, 25},
    {"key busy, setup off", 0x9100, Pre::KeyBusy, 0, 25},
    {"key busy, one module", 0x0060, Pre::KeyBusy, 0, 0},
    {"key format, one module", 0x0060, Pre::KeyFormat, 0, 23},
    {"key format, format", 0x8000, Pre::KeyFormat, 0, 23},
    {"key format, no action 4", 0x4000, Pre::KeyFormat, 0, 0},
    {"key changed, one module", 0x0060, Pre::KeyChanged, 0, 22},
    {"key changed, rescan", 0x2000, Pre::KeyChanged, 0, 22},
    {"key changed, no action 3", 0x3000, Pre::KeyChanged, 0, 22},
    {"key changed, password change", 0x5000, Pre::KeyChanged, 0, 0},
    {"key unchanged, key medium", 0x0200, Pre::KeyUnchanged, 0, 14},
    {"no mismatch, one module", 0x0060, Pre::Mismatches, 0, 16},
    {"two mismatches, one module", 0x0060, Pre::Mismatches, 2, 16},
    {"one mismatch, two modules", 0x0050, Pre::Mismatches, 1, 17},
    {"three mismatches, two modules", 0x0050, Pre::Mismatches, 3, 17},
    {"two mismatches, three modules", 0x0040, Pre::Mismatches, 2, 18},
    {"four mismatches, three modules", 0x0040, Pre::Mismatches, 4, 18},
    {"three mismatches, four modules", 0x0030, Pre::Mismatches, 3, 19},
    {"five mismatches, four modules", 0x0030, Pre::Mismatches, 5, 19},
    {"four mismatches, five modules", 0x0020, Pre::Mismatches, 4, 20},
    {"many mismatches, five modules", 0x0020, Pre::Mismatches, 0xFFFFFFFF, 0},
    {"no firmware difference", 0x0100, Pre::NoFirmware, 0, 15},
    {"identity unavailable, one module", 0x0060, Pre::NoIdentity, 0, 33},
    {"identity unavailable, pass-through", 0xF000, Pre::NoIdentity, 0, 33},
    {"identity unavailable, password change", 0x5000, Pre::NoIdentity, 0, 0},
    {"identity unavailable, format", 0x8000, Pre::NoIdentity, 0, 0},
};

TEST_F(FwRemote, CheckTableRowsGiveTheirResultAndOneEvent) {
  for (const CheckCase& cRow : kCheckCases) {
    SCOPED_TRACE(cRow.name);
    // The older release's table has no setup mode and no pass-through: those codes have no row (6).
    CheckCase c = cRow;
    if (SCM_kLegacy && (c.code == 0x9000 || c.code == 0x9100 || c.code == 0xF000)) {
      // Unknown there, 0xF000 also meets the checks before the table.
      c.result = c.pre == Pre::NotActive ? 7 : 6;
    }
    Ready();
    const Password password = Apply(c);
    const Untouched before = Untouched::Take();
    const long locksBefore = LockResets();
    const Bytes command = Enter(c.code, password);
    const Bytes answer = Answer(command);
    ASSERT_EQ(answer.size(), 280u);
    EXPECT_EQ(U16(answer, 0), 4);
    EXPECT_EQ(U16(answer, 2), 0x0102) << "identifier echoed";
    EXPECT_EQ(U16(answer, 4), 0x0100);
    EXPECT_EQ(U16(answer, 6), 0x0077);
    EXPECT_EQ(U16(answer, 8), c.result);
    const std::vector<Event> events = TakeEvents();
    if (c.result == 0) {
      EXPECT_TRUE(events.empty());
      std::array<u8, MFWQZ_kCmdPwdLength> stored{};
      std::copy(command.begin() + 4, command.end(), stored.begin());
      EXPECT_EQ(0, std::memcmp(MFWQZ_RemoteCmd, stored.data(), stored.size()));
      EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0u);
      if (c.code == 0xF000) {
        EXPECT_EQ(MFWQZ_Remote.ulState, before.remote.ulState);
        EXPECT_EQ(MFWQZ_Remote.ulCode, 0xF000u);
      } else {
        EXPECT_EQ(MFWQZ_Remote.ulState, 1u);
      }
      EXPECT_EQ(LockResets() - locksBefore, NeedsLock(c.code) ? 1 : 0);
      // The answer shows the stored command.
      EXPECT_EQ(U16(answer, 12), c.code);
      EXPECT_EQ(U16(answer, 14), 0x0077);
    } else {
      const u8 level = c.result == 33 ? 2 : 1;
      EXPECT_EQ(events, (std::vector<Event>{{level, kEvt, c.result, c.code}}));
      EXPECT_TRUE(Untouched::Take() == before) << "a refusal changes nothing";
      EXPECT_EQ(LockResets(), locksBefore);
    }
  }
}

/// Every cell of the check table, code by code, in the order of a row's 48 bytes: code, authorisation
/// kind, not authorised, quitting, scanning, (unused u16), (unused u16), key busy, key format,
/// (unused u16), key rule, key result, (unused u16), minimum and maximum mismatches, range result,
/// no firmware difference, (unused u16), (unused u16); then the end row.
constexpr std::array<std::array<u32, 19>, 17> kCheckTableCells = {{
    {0x0200, 8, 11, 26, 0, 0, 0, 0, 23, 0, 1, 14, 0, 0, 0, 0, 0, 0, 0},
    {0x0060, 2, 13, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 1, 1, 16, 0, 0, 0},
    {0x0050, 2, 13, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 2, 2, 17, 0, 0, 0},
    {0x0040, 2, 13, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 3, 3, 18, 0, 0, 0},
    {0x0030, 2, 13, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 4, 4, 19, 0, 0, 0},
    {0x0020, 2, 13, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 5, 0xFFFFFFFF, 20, 0, 0, 0},
    {0x0100, 4, 12, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 0, 0, 0, 15, 0, 0},
    {0x2000, 0, 0, 26, 27, 24, 0, 0, 23, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0},
    {0x3000, 8, 11, 26, 0, 24, 0, 0, 23, 0, 0, 22, 0, 0, 0, 0, 0, 31, 0},
    {0x4000, 8, 11, 0, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0},
    {0x5000, 0, 0, 26, 0, 24, 0, 25, 23, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0},
    {0x1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x8000, 8, 11, 26, 0, 24, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0},
    {0x9000, 0, 0, 26, 27, 24, 0, 25, 23, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0},
    {0x9100, 0, 0, 26, 27, 24, 0, 25, 23, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0},
    {0xF000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
}};

TEST_F(FwRemote, CheckTableHoldsEveryCellAsGiven) {
  // Byte offset and width of each cell in a row.
  constexpr std::array<std::pair<size_t, size_t>, 19> kCells = {{{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2},
                                                                 {14, 2}, {16, 2}, {18, 2}, {20, 2}, {22, 2},
                                                                 {24, 4}, {28, 2}, {30, 2}, {32, 4}, {36, 4},
                                                                 {40, 2}, {42, 2}, {44, 2}, {46, 2}}};
  // The older release carries the first 13 rows and the end row.
  std::vector<std::array<u32, 19>> expected(kCheckTableCells.begin(), kCheckTableCells.end());
  if constexpr (SCM_kLegacy) {
    expected.erase(expected.begin() + 13, expected.end() - 1);
  }
  ASSERT_EQ(sizeof(MFWQZ_RemoteCheckTable), expected.size() * 48);
  const auto* table = reinterpret_cast<const u8*>(MFWQZ_RemoteCheckTable);
  for (size_t row = 0; row < expected.size(); ++row) {
    for (size_t cell = 0; cell < kCells.size(); ++cell) {
      const u8* p = table + 48 * row + kCells[cell].first;
      u32 value = 0;
      for (size_t b = 0; b < kCells[cell].second; ++b) {
        value |= static_cast<u32>(p[b]) << (8 * b);
      }
      EXPECT_EQ(value, expected[row][cell]) << "row " << row << " (code 0x" << std::hex << expected[row][0]
                                            << std::dec << "), cell " << cell;
    }
  }
}

TEST_F(FwRemote, CheckWithoutEventsRaisesNothing) {
  MFWQZ_ulNumberOfUdidMisMatches = 0;
  EXPECT_EQ(Check_Remote_Enter_Command(0x0060, 0, 0), 16);
  EXPECT_EQ(Check_Remote_Enter_Command(0x7777, 0, 0), 6);
  MFWQZ_bCorvaneChanged = 1;
  EXPECT_EQ(Check_Remote_Enter_Command(0x2000, 0, 0), 22);
  EXPECT_EQ(Check_Remote_Enter_Command(0x2000, 0x200, 0), 0) << "key acceptance ordered";
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Check_Remote_Enter_Command(0x2000, 0, 1), 22);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, kEvt, 22, 0x2000}}));
}

TEST_F(FwRemote, WithoutPasswordAnyBytesPassWithOneAllSixteenMustMatch) {
  std::memset(MFWQZ_gaucPassword, 0, 16);
  MFWQZ_ulNumberOfUdidMisMatches = 1;
  EXPECT_EQ(U16(Answer(Enter(0x0060, Password{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})), 8), 0);
  for (size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    Ready();
    MFWQZ_ulNumberOfUdidMisMatches = 1;
    Password wrong = kSecret;
    wrong[i] ^= 0x01;
    EXPECT_EQ(U16(Answer(Enter(0x0060, wrong)), 8), 8);
    EXPECT_EQ(U16(Answer(Enter(0x0060, kSecret)), 8), 0);
  }
}

TEST_F(FwRemote, PassThroughIsStoredOnlyWhileNoOrderIsPending) {
  if constexpr (SCM_kLegacy) {
    GTEST_SKIP() << "the older release has no pass-through code (its check table answers 6)";
  }
  EXPECT_EQ(U16(Answer(Enter(0xF000)), 8), 0);
  EXPECT_EQ(MFWQZ_Remote.ulState, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulCode, 0xF000u);
  for (u32 state : {1u, 2u, 3u}) {
    SCOPED_TRACE(state);
    Ready();
    MFWQZ_Remote.ulState = state;
    MFWQZ_Remote.ulCode = 0x0060;
    const Untouched before = Untouched::Take();
    EXPECT_EQ(U16(Answer(Enter(0xF000)), 8), 9);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, kEvt, 9, 0xF000}}));
    EXPECT_TRUE(Untouched::Take() == before);
  }
  // A final order no longer counts as pending.
  Ready();
  MFWQZ_Remote.ulState = MFWQZ_k_RS_FINAL;
  EXPECT_EQ(U16(Answer(Enter(0xF000)), 8), 0);
}

TEST_F(FwRemote, FirstPasswordChangeSwitchesRemoteOnAndRelaxesItsRow) {
  std::memset(MFWQZ_gaucPassword, 0, 16);
  MFWQZ_gbRemoteActive = 0;
  MFWQZ_KeyCnf.ulState = 2;  // would answer 25
  EXPECT_EQ(U16(Answer(Enter(0x5000, Password{})), 8), 0);
  EXPECT_EQ(MFWQZ_gbRemoteActive, 1u);
  EXPECT_EQ(MFWQZ_Remote.ulState, 1u);
  MFWQZ_RemoteCheckRow relaxed{};
  relaxed.ulCode = 0x5000;
  EXPECT_EQ(0, std::memcmp(&MFWQZ_RemoteCheckTable[10], &relaxed, sizeof(relaxed)));
  // The relaxation lasts: a later change is not refused for a running quit.
  MFWQZ_Remote.ulState = 0;
  MFWQZ_gbQuitAll = 1;
  EXPECT_EQ(U16(Answer(Enter(0x5000, Password{})), 8), 0);
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(FwRemote, ARefusedFirstPasswordChangeLeavesItsRowAndRemoteControlAsTheyWere) {
  const struct {
    const char* what;
    Pre pre;
    u16 result;
  } rows[] = {{"another order pending", Pre::Pending, 9}, {"the confirmation busy", Pre::ConfirmBusy, 10}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Ready();
    std::memset(MFWQZ_gaucPassword, 0, 16);
    MFWQZ_gbRemoteActive = 0;
    (void)Apply(CheckCase{r.what, 0x5000, r.pre, 0, r.result});
    const Untouched before = Untouched::Take();
    EXPECT_EQ(U16(Answer(Enter(0x5000, Password{})), 8), r.result);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, kEvt, r.result, 0x5000}}));
    EXPECT_EQ(MFWQZ_gbRemoteActive, 0u);
    EXPECT_EQ(MFWQZ_RemoteCheckTable[10].usKeyBusy, 25);
    EXPECT_EQ(MFWQZ_RemoteCheckTable[10].usQuitting, 26);
    EXPECT_TRUE(Untouched::Take() == before) << "a refusal changes nothing";
  }
}

TEST_F(FwRemote, FirstPasswordChangeOfWrongLengthChangesNothing) {
  std::memset(MFWQZ_gaucPassword, 0, 16);
  MFWQZ_gbRemoteActive = 0;
  Bytes shortChange = Enter(0x5000, Password{});
  shortChange.resize(26);
  const Untouched before = Untouched::Take();
  EXPECT_EQ(U16(Answer(shortChange), 8), 29);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, kEvt, 29, 22}}));
  EXPECT_TRUE(Untouched::Take() == before);
}

TEST_F(FwRemote, StatusRequestsNeedNoPasswordNorRemoteControl) {
  MFWQZ_gbRemoteActive = 0;
  const Bytes answer = Answer(Status(0, Password{9, 9}));
  ASSERT_EQ(answer.size(), 280u);
  EXPECT_EQ(U16(answer, 8), 0);
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(FwRemote, PasswordCheckAnswersWhetherTheBytesMatch) {
  const struct {
    const char* name;
    bool set;
    Password given;
    u8 answer;
  } cases[] = {
      {"right", true, kSecret, 1},
      {"wrong", true, Password{'s'}, 0},
      {"none set", false, Password{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ready();
    if (!c.set) {
      std::memset(MFWQZ_gaucPassword, 0, 16);
    }
    const Bytes answer = Answer(Status(0x2000, c.given));
    EXPECT_EQ(answer, (Bytes{4, 0, 2, 1, 0, 2, 0x55, 0, 0, 0, 0, 0x20, c.answer}));
    EXPECT_TRUE(TakeEvents().empty()) << "the check leaves no trace";
  }
}

TEST_F(FwRemote, PasswordChangeCommitsOnlyAWrittenFile) {
  const Bytes change = Enter(0x5000);
  std::memcpy(MFWQZ_RemoteCmd, change.data() + 4, MFWQZ_kCmdPwdLength);
  MFWQZ_Remote.ulState = MFWQZ_k_RS_CONFIRMING;
  MFWQZ_Remote.ulCode = 0x5000;

  // "fwrevcnf.bin" holds the old password; a refused write leaves it so.
  ASSERT_EQ(MFWQZ_FwRevStore(0), 1u);
  // The host names a file it created in lower case; look it up as the host does.
  ASSERT_NE(host.Find("FWREVCNF.BIN"), nullptr);
  const Bytes before = *host.Find("FWREVCNF.BIN");
  ASSERT_EQ(before.size(), 53u);
  MFWQZ_gbLockPostFw = 0;
  host.failWrites = 1;
  EXPECT_EQ(MFWQZ_CnfPasswordChange(), 0u);
  EXPECT_EQ(*host.Find("FWREVCNF.BIN"), before);
  EXPECT_EQ(MFWQZ_gbLockPostFw, 0u);
  EXPECT_EQ(0, std::memcmp(MFWQZ_gaucPassword, kSecret.data(), 16)) << "old password kept";
  EXPECT_EQ(HNFcyc_TriggerSendPasswordToQorInBgTask, 0u);
  EXPECT_EQ(MFWQZ_ValidFiles, 1u);
  EXPECT_EQ(MFWQZ_gbTriggerReloadRev, 0u);

  EXPECT_EQ(MFWQZ_CnfPasswordChange(), 1u);
  EXPECT_EQ(0, std::memcmp(MFWQZ_gaucPassword, "new\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(HNFcyc_TriggerSendPasswordToQorInBgTask, 1u);
  // The older release reloads nothing after a password change and releases the revision hold-off itself.
  EXPECT_EQ(MFWQZ_ValidFiles, SCM_kLegacy ? 1u : 0u);
  EXPECT_EQ(MFWQZ_gbTriggerReloadRev, SCM_kLegacy ? 0u : 1u);
  EXPECT_EQ(MFWQZ_gbScanAfterReloadRev, 0u);
  EXPECT_EQ(MFWQZ_gbLockPostFw, SCM_kLegacy ? 0u : 1u);
  EXPECT_EQ(MFWQZ_Remote.ulState, 0u);
  const Bytes& file = *host.Find("FWREVCNF.BIN");
  ASSERT_EQ(file.size(), 53u);  // no entry: header, CRC, second section
  EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 49), (Bytes{'n', 'e', 'w', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "the new password and its terminating 0 are in the file";
  // The older release keeps the terminating 0 with the password and writes the field from all 17 bytes.
  EXPECT_EQ(sizeof(MFWQZ_gaucPassword), SCM_kLegacy ? 17u : 16u);
  EXPECT_EQ(MFWQZ_gaucPassword[sizeof(MFWQZ_gaucPassword) - 1], 0u);
  // Each write allows resets again, failed or not.
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), SCM_SC_UNLOCK_RESET), 3);
}

TEST_F(FwRemote, EveryPayloadLengthOfEveryClassGetsOneAnswer) {
  struct Kind {
    const char* name;
    Bytes full;           // payload of the full command
    size_t goodLength;    // the length that passes the length rules
    u16 goodResult;       // result at that length
  };
  TestFrames::CommandSpec status;
  status.commandClass = TestFrames::kStatusRequest;
  TestFrames::CommandSpec unknown;
  unknown.commandClass = 0x0300;
  // An object read of five objects: 36 bytes.
  Bytes objectRead = {0x00, 0x84, 38, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    objectRead.insert(objectRead.end(), {0x10, 0x24, 10, 0});
  }
  objectRead.resize(38);
  const Kind kinds[] = {
      {"enter", Payload(Enter(0x0060)), 22, 16},
      {"password change", Payload(Enter(0x5000)), 38, 0},
      {"status", Payload(TestFrames::BuildCommand(status)), 22, 0},
      {"unknown class", Payload(TestFrames::BuildCommand(unknown)), 22, 5},
      {"object read", objectRead, 36, 0},
  };
  for (const Kind& kind : kinds) {
    for (size_t length = 0; length <= 38; ++length) {
      SCOPED_TRACE(std::string(kind.name) + " length " + std::to_string(length));
      Ready();
      Bytes payload = kind.full;
      payload.resize(38, 0);
      payload.resize(length);
      const std::vector<Bytes> answers = Exchange(Message(payload));
      ASSERT_EQ(answers.size(), 1u);
      const Bytes& a = answers[0];
      EXPECT_EQ(U16(a, 0), 4);
      EXPECT_EQ(U16(a, 2), 9);
      const std::vector<Event> events = TakeEvents();
      // The older release has only fixed-size commands: a variable-size class is refused by length or class.
      const bool variable = !SCM_kLegacy && kind.full[1] == 0x84 && length >= 2;
      if (variable) {
        const size_t expected = length == kind.goodLength ? 4 + 18 + 8 * 5 : 4 + 14;
        EXPECT_EQ(a.size(), expected);
        const u16 result = length < 12 ? 1 : (length == kind.goodLength ? 0 : 2);
        EXPECT_EQ(U16(a, 4 + 10), result);
        EXPECT_TRUE(events.empty());
        continue;
      }
      EXPECT_EQ(a.size(), 280u);
      if (SCM_kLegacy && kind.full[1] == 0x84 && length == 22) {
        // A variable-size class at the fixed length: an unknown class.
        EXPECT_EQ(U16(a, 8), 5);
        EXPECT_EQ(events, (std::vector<Event>{{1, kEvt, 5, 0x8400}}));
        continue;
      }
      // A password change whose code bytes are present answers 29, every other wrong length 30.
      const bool change = kind.full[4] == 0x00 && kind.full[5] == 0x50 && kind.full[1] == 0x01 && length >= 6;
      if (length == kind.goodLength && (change || kind.goodLength == 22)) {
        EXPECT_EQ(U16(a, 8), kind.goodResult);
        continue;
      }
      const u16 result = change ? 29 : 30;
      EXPECT_EQ(U16(a, 8), result);
      EXPECT_EQ(events, (std::vector<Event>{{1, kEvt, result, static_cast<u32>(length)}}));
      // Only class, echo and result, and the module state.
      Bytes expected(276, 0);
      std::copy(payload.begin(), payload.begin() + std::min<size_t>(length, 4), expected.begin());
      expected[4] = static_cast<u8>(result);
      expected[19] = 0x55;
      EXPECT_EQ(Bytes(a.begin() + 4, a.end()), expected);
    }
  }
}

TEST_F(FwRemote, ConfirmationTakesTheOrderRunsItAndTheScanCompletesIt) {
  MFWQZ_ulNumberOfUdidMisMatches = 1;
  EXPECT_EQ(U16(Answer(Enter(0x0060)), 8), 0);
  host.counter = 1000000;
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);  // takes the order
  EXPECT_EQ(MFWQZ_Remote.ulState, 3u);
  EXPECT_EQ(MFWQZ_Remote.ulCode, 0x60u);
  EXPECT_EQ(U16(Answer(Enter(0x0060)), 8), 9) << "pending";
  TakeEvents();
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);  // on to the wait
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);  // the wait starts at 1 s
  host.counter += 499999;
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);
  EXPECT_EQ(MFWQZ_Confirm.ulState, MFWQZ_k_CNF_WAIT) << "not before half a second";
  host.counter += 1;
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);  // the action: the exchange machine is told to quit
  EXPECT_EQ(MFWQZ_ModChg.ulState, MFWQZ_k_XCHG_QUIT);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{1, kEvt, 3, 0x60}}));
  EXPECT_EQ(MFWQZ_ModuleXChg(), 1u);
  EXPECT_EQ(MFWQZ_gbStartQuit, 1u);
  host.counter += 800000;
  MFWQZ_Confirmation();
  MFWQZ_Confirmation();
  // The older release's confirmation waits in state 4 until the part's action has ended.
  EXPECT_EQ(MFWQZ_Confirm.ulState, SCM_kLegacy ? MFWQZ_k_CNF_HOLD : MFWQZ_k_CNF_IDLE);
  EXPECT_EQ(MFWQZ_Remote.ulState, 3u) << "the order ends with its scan";
  MFWQZ_gbStartUp = 0;
  MFWQZ_ulScansAtStartup = 0;
  MFWQZ_EndOfScan(1);
  EXPECT_EQ(MFWQZ_Remote.ulState, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0x60u);
  MFWQZ_Confirmation();
  MFWQZ_Confirmation();
  EXPECT_EQ(MFWQZ_Confirm.ulState, MFWQZ_k_CNF_IDLE);
  EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0x60u);
}

TEST_F(FwRemote, AnOrderAcceptedDuringAScanIsNotEndedByThatScan) {
  // The previous order was a rescan, confirmed and completed; a scan runs (start-up is over).
  MFWQZ_Remote.ulCode = 0x2000;
  MFWQZ_Remote.ulLastCompleted = 0x2000;
  MFWQZ_gbScanning = 1;
  MFWQZ_ulScansAtStartup = 0;
  EXPECT_EQ(U16(Answer(Enter(0x5000)), 8), 0);
  EXPECT_EQ(MFWQZ_Remote.ulState, 1u);
  EXPECT_EQ(MFWQZ_Remote.ulCode, 0u) << "nothing is being confirmed yet";
  // The scan ends in the cyclic task before the next background pass: it completes its own orders only.
  MFWQZ_EndOfScan(0);
  EXPECT_EQ(MFWQZ_gbScanning, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulState, 1u);
  EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulCode, 0u);
  // The password change is carried out and releases its reset hold.
  host.counter = 1000000;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MFWQZ_Confirmation(), 1u);
  }
  EXPECT_EQ(MFWQZ_Remote.ulCode, 0x5000u);
  host.counter += 500000;
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);
  EXPECT_EQ(MFWQZ_Confirmation(), 1u);  // the action writes "fwrevcnf.bin"
  EXPECT_EQ(MFWQZ_Remote.ulState, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0x5000u);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), SCM_SC_LOCK_RESET), 1);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), SCM_SC_UNLOCK_RESET), 1);
  EXPECT_EQ(std::memcmp(MFWQZ_gaucPassword, Password{'n', 'e', 'w'}.data(), 16), 0);
}

TEST_F(FwRemote, LongConfirmationHoldsFiveSeconds) {
  EXPECT_EQ(U16(Answer(Enter(0x1000)), 8), 0);
  for (int i = 0; i < 3; ++i) {
    MFWQZ_Confirmation();
  }
  host.counter += 500000;
  MFWQZ_Confirmation();
  MFWQZ_Confirmation();
  EXPECT_EQ(MFWQZ_Remote.ulState, 2u);
  EXPECT_EQ(MFWQZ_Remote.ulLongHold, 1u);
  host.counter += 4999999;
  MFWQZ_Confirmation();
  EXPECT_EQ(MFWQZ_Remote.ulState, 2u);
  host.counter += 1;
  MFWQZ_Confirmation();
  EXPECT_EQ(MFWQZ_Remote.ulState, 0u);
  EXPECT_EQ(MFWQZ_Remote.ulLastCompleted, 0x1000u);
}

}  // namespace
}  // namespace FwTest
