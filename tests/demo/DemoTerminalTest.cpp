// scmdemo as a person sees it in an 80x24 terminal (a tmux pane of that size):
// after the run the verdict is the last line on the screen, with each node out
// and its whole reason just above it; during the run the live view gives a
// node's reason whole, however narrow the table's column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// Output of a shell command.
std::string Capture(const std::string& command) {
  std::string text;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    ::pclose(p);
  }
  return text;
}

/// One scmdemo in a detached tmux pane of 80x24 on a tmux server of its own.
class Pane {
 public:
  explicit Pane(const std::string& arguments) {
    static int counter = 0;
    char name[] = "/tmp/scmdemo-terminal-XXXXXX";
    dir_ = ::mkdtemp(name) != nullptr ? name : "/tmp";
    server_ = "scmdemo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // when scmdemo ends the shell signals it and keeps the pane (and so its last screen) open
    const std::string inner = "cd " + dir_ + " && '" + SCM_DEMO_PATH + "' " + arguments + "; tmux -L " + server_ +
                              " wait-for -S ended; exec sleep 600";
    ok_ = std::system(("tmux -L " + server_ + " -f /dev/null new-session -d -x 80 -y 24 \"" + inner + "\"").c_str()) == 0;
  }
  ~Pane() {
    (void)std::system(("tmux -L " + server_ + " kill-server 2>/dev/null").c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool Started() const { return ok_; }
  /// The screen as it stands, one string per line (joined: a line the terminal wrapped is one line).
  std::vector<std::string> Screen(bool joined) const {
    std::istringstream in(Capture("tmux -L " + server_ + " capture-pane -p" + (joined ? " -J" : "")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    return lines;
  }
  /// Waits for scmdemo to end (the backstop only for a run that hangs).
  bool AwaitEnd() const {
    return std::system(("timeout 120 tmux -L " + server_ + " wait-for ended").c_str()) == 0;
  }
  /// Waits until the screen holds what; false at the backstop.
  bool AwaitScreen(const std::function<bool(const std::vector<std::string>&)>& what) const {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (what(Screen(false))) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  /// Ctrl-C to scmdemo.
  void Interrupt() const { (void)std::system(("tmux -L " + server_ + " send-keys C-c").c_str()); }

 private:
  std::string dir_;     ///< the run's working folder
  std::string server_;  ///< the tmux server's socket name
  bool ok_ = false;     ///< the pane started
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A run that succeeds: its verdict is the last line on the screen.
TEST(DemoTerminalTest, TheVerdictIsTheLastLineOnTheScreen) {
  Pane pane("--nodes 4");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.AwaitEnd());
  const std::vector<std::string> screen = pane.Screen(true);
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back().rfind("summary: success (exit status 0): every node operational", 0), 0u) << Join(screen);
}

// A run where a node stays out: the node's reason, unabridged, then the verdict, last on the screen.
TEST(DemoTerminalTest, ANodeOutShowsItsWholeReasonAboveTheVerdict) {
  Pane pane("--nodes 2 --fault 2:wrong-vendor --time-limit 5");
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.AwaitEnd());
  const std::vector<std::string> screen = pane.Screen(true);
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], "  node 2 out: vendor id read 0xFFDA3C1F expected 0x0025C3E0; firmware: module invalid")
      << Join(screen);
  EXPECT_EQ(screen.back().rfind("summary: time-limit (exit status 2): not operational in time: node 2 (", 0), 0u)
      << Join(screen);
}

// The live view in 80 columns: the table cuts the UDID mismatch's reason, the lines below it give it whole.
TEST(DemoTerminalTest, TheLiveViewGivesANodesReasonWhole) {
  Pane pane("--nodes 2 --fault 2:udid-mismatch --time-limit 120");
  ASSERT_TRUE(pane.Started());
  // the reason is there once the firmware's requests reached the node and found the mismatch
  const auto showsReason = [](const std::vector<std::string>& screen) {
    bool start = false;
    bool end = false;
    for (const std::string& l : screen) {
      start = start || l.rfind("SADR 2: UDID mismatch", 0) == 0;
      end = end || (start && l.find("scmhostctl help remote)") != std::string::npos);
    }
    return end;
  };
  ASSERT_TRUE(pane.AwaitScreen(showsReason)) << Join(pane.Screen(false));
  const std::vector<std::string> screen = pane.Screen(false);
  pane.Interrupt();
  // the reason's lines, joined where the view wrapped them
  std::string reason;
  bool in = false;
  for (const std::string& l : screen) {
    EXPECT_LE(l.size(), 80u) << l;
    if (l.rfind("SADR 2: ", 0) == 0) {
      in = true;
      reason = l.substr(8);
    } else if (in && l.rfind("    ", 0) == 0) {
      reason += " " + l.substr(4);
    } else {
      in = false;
    }
  }
  EXPECT_EQ(reason.rfind("UDID mismatch: the device is 02-5C-3E-", 0), 0u) << Join(screen);
  EXPECT_NE(reason.find(", the node list expects 02-5C-3E-"), std::string::npos) << Join(screen);
  EXPECT_NE(reason.find("(accept the exchange: scmhostctl remote enter 0x0060 for one exchanged module"),
            std::string::npos)
      << Join(screen);
  EXPECT_NE(reason.find("0x0020 for five or more; scmhostctl help remote)"), std::string::npos) << Join(screen);
  EXPECT_TRUE(pane.AwaitEnd());
}

}  // namespace
