// Surface 13: the simulated host's socket, as the programs and scmhostctl reach it. Each input
// starts a host in this process (its own namespace, socket and storage directory), talks to it
// over the real Unix socket through the real server, and stops it. Promises:
// - every well-formed call gets one reply laid out as its call's outs say (result, errno 0 or one
//   the host defines, each out in order, an out-buffer no longer than its size word), every
//   control command one reply (status 0, 1 or 2, then exactly its text);
// - a call frame the host must refuse (unknown kind or number, an in-buffer that disagrees with
//   its size word, a name over 255 characters, bytes left over) closes the connection unanswered;
// - the host allocates for what arrives: no single allocation while the input runs exceeds a
//   bound far below what a length word or a read's maximum can announce (a frame's body sized to
//   its length word, or a reply to the caller's maximum, is found at once);
// - the host stops cleanly whatever the connections left behind.
//
// Input: steps until the input ends, each u8 control, by its value modulo 5:
//   0 call:     u8 call (index into the call table), eight words (each: u8 kind, 0 a byte,
//               1 the domain, 2 a u16, 3 a u32), per in-string or in-buffer a field (u16
//               length, bytes); the size word of an in-buffer is set to its length
//   1 raw call: as 0, but the words go as given (the host may have to refuse the frame)
//   2 control:  u8 count (0 to 4 words), the command (u8: a name from the tool's list, or
//               255: a field), then the arguments (fields); "start" never goes out
//   3 frame:    u32 length word, the body (a field); the write side closes after it
//   4 reconnect
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "HostServer.h"
#include "ScmHostSim.h"
#include "hostcall_protocol.h"

#if defined(__SANITIZE_ADDRESS__)
#define SCM_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCM_FUZZ_ASAN 1
#endif
#endif

#ifdef SCM_FUZZ_ASAN
// The sanitizer runtime's allocation hook (its header comes with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

/// The largest single allocation since the last Reset, by any thread.
std::atomic<std::size_t> g_Largest{0};

void Note(std::size_t size) {
  std::size_t seen = g_Largest.load(std::memory_order_relaxed);
  while (size > seen && !g_Largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

}  // namespace

#ifdef SCM_FUZZ_ASAN
namespace {
void MallocHook(const volatile void*, std::size_t size) { Note(size); }
void FreeHook(const volatile void*) {}
/// Under the address sanitizer the allocator's own hook sees every allocation.
[[maybe_unused]] const int g_Hooked = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}  // namespace
#else
// Without the sanitizer the target replaces operator new of its own binary to see each size.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  Note(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace ScmFuzz {

namespace {

using namespace ScmHostCall;

constexpr uint16_t kSdn = 3;                      ///< the domain the host serves
constexpr std::size_t kStepLimit = 48;            ///< steps one input may take
constexpr int kReplyPatienceMs = 2000;            ///< longest wait for a reply (a slow machine only)
constexpr int kWaitPatienceMs = 20;               ///< a condition wait may block: abandoned after this
constexpr std::size_t kAllocationFloor = 4u << 20;  ///< allocations below this are never a finding
constexpr std::size_t kAllocationPerInputByte = 64; ///< the bound grows with the input (texts, logs)

/// Commands of the host's control interface, as scmhostctl sends them ("start" left out: it runs
/// a program; "shutdown" is refused by a host without a stop callback, as here).
const char* const kCommands[] = {
    "help", "status", "domain", "queues", "inject", "inject-complement", "collect",
    "collect-complement", "collect-all", "udid", "failsafe", "product-code", "serial", "counter",
    "counter-advance", "flash", "qor-script", "qor-var", "put", "get", "download", "unlock",
    "unlock-response", "damaged-writes", "busy", "busy-for", "fault", "cond", "lock", "reset",
    "resets", "reset-acts", "log", "log-clear", "programs", "output", "stop", "remote", "shutdown"};
constexpr std::size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
constexpr std::size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

/// The errno values the host sets.
bool KnownErrno(uint32_t err) {
  return err == SCM_HOST_ERRNO_BUSY || (err >= SCM_HOST_ERRNO_WRONG_DOMAIN && err <= SCM_HOST_ERRNO_STOPPING);
}

/// The directory of this process's hosts, removed when the process ends.
std::string s_Directory;

void RemoveDirectory() {
  std::error_code ec;
  if (!s_Directory.empty()) std::filesystem::remove_all(s_Directory, ec);
}

/// One host per input, in a directory of this process.
class Host {
 public:
  Host() {
    static const std::string base = [] {
      char tmpl[] = "/tmp/scmfuzzhost.XXXXXX";
      if (::mkdtemp(tmpl) == nullptr) Finding("no temporary directory");
      std::atexit(RemoveDirectory);
      return std::string(tmpl);
    }();
    s_Directory = base;
    ScmSim::HostConfig config;
    config.sdn = kSdn;
    config.socketPath = base + "/host.sock";
    config.storageDir = base + "/storage";
    config.simNamespace = "fuzzhost" + std::to_string(::getpid());
    config.callLogLimit = 256;
    std::error_code ec;
    std::filesystem::remove_all(config.storageDir, ec);
    host_ = std::make_unique<ScmSim::HostSim>(config);
    host_->Start();
    // a file to read from the start, and the one the firmware keeps its parameters in
    (void)host_->PutFile("kel_para.saf", Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
    (void)host_->PutFile("pardata1.bin", Bytes(300, 0xA5));
    socket_ = host_->Config().socketPath;
  }
  ~Host() {
    Close();
    host_->Stop();
    Require(!std::filesystem::exists(socket_), "the host left its socket behind");
  }
  /// The connection, opened when none is.
  int Fd() {
    if (fd_ < 0) {
      fd_ = ConnectUnix(socket_.c_str());
      Require(fd_ >= 0, "the host does not accept a connection");
    }
    return fd_;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string socket_;                       ///< the host's socket
  std::unique_ptr<ScmSim::HostSim> host_;    ///< the host
  int fd_ = -1;                              ///< the connection, -1 none
};

/// What came back on a connection.
enum class Answer { Reply, Closed, Silent };

/// Reads one reply frame; Silent when none came within patienceMs (then the connection is given up).
Answer ReadReply(int fd, int patienceMs, std::size_t limit, Bytes& body) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, patienceMs) <= 0) return Answer::Silent;
  uint8_t len[4];
  if (!ReceiveAll(fd, len, 4)) return Answer::Closed;
  const uint32_t n = static_cast<uint32_t>(len[0]) | (static_cast<uint32_t>(len[1]) << 8) |
                     (static_cast<uint32_t>(len[2]) << 16) | (static_cast<uint32_t>(len[3]) << 24);
  Require(n <= limit, "a reply announces " + std::to_string(n) + " bytes");
  body.assign(n, 0);
  Require(ReceiveAll(fd, body.data(), n), "a reply ends before its length");
  return Answer::Reply;
}

/// A word of a call as the input gives it.
uint32_t Word(InputReader& in) {
  switch (in.U8() & 3) {
    case 0:
      return in.U8();
    case 1:
      return kSdn;
    case 2:
      return in.U16();
    default: {
      const uint32_t low = in.U16();
      return low | (static_cast<uint32_t>(in.U16()) << 16);
    }
  }
}

/// A call frame built from the input; refused tells whether the host must refuse it.
Bytes CallFrame(InputReader& in, bool asGiven, const CallLayout*& layout, uint32_t (&w)[8], bool& refused) {
  layout = &kCalls[in.U8() % kCallCount];
  for (uint32_t& v : w) v = Word(in);
  std::vector<Bytes> blobs;
  refused = false;
  for (const ArgLayout& a : layout->args) {
    if (a.kind == ArgKind::InString) {
      blobs.push_back(in.Field());
      if (blobs.back().size() > SCM_HC_MAX_NAME) refused = true;
    } else if (a.kind == ArgKind::InBuffer) {
      blobs.push_back(in.Field());
      if (!asGiven) w[a.sizeWord] = static_cast<uint32_t>(blobs.back().size());
      if (w[a.sizeWord] != blobs.back().size()) refused = true;
    }
  }
  Bytes frame;
  Put32(frame, SCM_HC_KIND_CALL);
  Put32(frame, layout->number);
  for (uint32_t v : w) Put32(frame, v);
  for (const Bytes& b : blobs) PutBlob(frame, b.data(), b.size());
  return frame;
}

/// The reply to a call keeps the call's layout.
void CheckCallReply(const CallLayout& layout, const uint32_t (&w)[8], const Bytes& body) {
  const std::string name = layout.name;
  Reader r(body.data(), body.size());
  const int32_t result = static_cast<int32_t>(r.Get32());
  const uint32_t err = r.Get32();
  Require(r.Ok(), name + ": reply shorter than its result and errno");
  if (result == -1) {
    Require(KnownErrno(err), name + ": failed with an errno the host does not define");
    Require(r.AtEnd(), name + ": a failure carries outs");
    return;
  }
  Require(err == 0, name + ": a success carries an errno");
  for (const ArgLayout& a : layout.args) {
    switch (a.kind) {
      case ArgKind::OutWord:
        (void)r.Get32();
        break;
      case ArgKind::OutUdid:
        (void)r.GetBytes(SCM_HC_UDID_SIZE);
        break;
      case ArgKind::OutByte:
        (void)r.GetBytes(1);
        break;
      case ArgKind::OutBuffer: {
        const uint32_t n = r.Get32();
        Require(n <= w[a.sizeWord], name + ": an out-buffer longer than its size word");
        (void)r.GetBytes(n);
        if (layout.number == 0x87) Require(static_cast<uint32_t>(result) == n, name + ": result is not the bytes read");
        break;
      }
      default:
        break;
    }
  }
  Require(r.AtEnd(), name + ": reply not laid out as the call's outs");
}

/// A control command from the input.
std::vector<std::string> Command(InputReader& in) {
  const std::size_t count = in.U8() % 5;
  std::vector<std::string> argv;
  if (count == 0) return argv;
  const uint8_t which = in.U8();
  if (which == 255) {
    const Bytes b = in.Field();
    argv.emplace_back(b.begin(), b.end());
  } else {
    argv.emplace_back(kCommands[which % kCommandCount]);
  }
  if (argv[0] == "start") argv[0] = "programs";
  for (std::size_t i = 1; i < count; ++i) {
    const Bytes b = in.Field();
    argv.emplace_back(b.begin(), b.end());
  }
  return argv;
}

void CheckControlReply(const Bytes& body) {
  Reader r(body.data(), body.size());
  const uint32_t status = r.Get32();
  (void)r.GetBlob();
  Require(r.AtEnd(), "control reply not laid out as status and text");
  Require(status <= 2, "control status " + std::to_string(status));
}

/// Sends everything, false when the host already closed.
bool Send(int fd, const Bytes& frame) { return SendFrame(fd, frame); }

}  // namespace

void RunOne(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::size_t bound = std::max(kAllocationFloor, kAllocationPerInputByte * size);
  {
    Host host;
    g_Largest.store(0);
    for (std::size_t step = 0; step < kStepLimit && !in.AtEnd(); ++step) {
      const uint8_t control = in.U8() % 5;
      Bytes reply;
      if (control == 0 || control == 1) {
        const CallLayout* layout = nullptr;
        uint32_t w[8];
        bool refused = false;
        const Bytes frame = CallFrame(in, control == 1, layout, w, refused);
        const int fd = host.Fd();
        if (!Send(fd, frame)) {
          host.Close();
          continue;
        }
        const bool mayBlock = layout->number == SCM_HC_WAIT_FOR_CONDITION;
        const Answer a = ReadReply(fd, mayBlock ? kWaitPatienceMs : kReplyPatienceMs, bound, reply);
        if (a == Answer::Reply) {
          Require(!refused, std::string(layout->name) + ": a frame the host must refuse was answered");
          CheckCallReply(*layout, w, reply);
        } else {
          Require(a != Answer::Closed || refused, std::string(layout->name) + ": the host closed on a well-formed call");
          host.Close();
        }
      } else if (control == 2) {
        const std::vector<std::string> argv = Command(in);
        Bytes frame;
        Put32(frame, SCM_HC_KIND_CONTROL);
        Put32(frame, static_cast<uint32_t>(argv.size()));
        for (const std::string& s : argv) PutBlob(frame, s.data(), s.size());
        const int fd = host.Fd();
        if (!Send(fd, frame)) {
          host.Close();
          continue;
        }
        const Answer a = ReadReply(fd, kReplyPatienceMs, bound, reply);
        if (a == Answer::Reply) {
          CheckControlReply(reply);
        } else {
          Require(a != Answer::Closed, "the host closed on a control command");
          host.Close();
        }
      } else if (control == 3) {
        const uint32_t low = in.U16();
        const uint32_t length = low | (static_cast<uint32_t>(in.U16()) << 16);
        const Bytes body = in.Field();
        Bytes frame;
        Put32(frame, length);
        frame.insert(frame.end(), body.begin(), body.end());
        const int fd = host.Fd();
        (void)SendAll(fd, frame.data(), frame.size());
        ::shutdown(fd, SHUT_WR);
        // whatever comes back (a reply when the bytes made a frame) is drained until the host closes
        for (int i = 0; i < 64; ++i) {
          const Answer a = ReadReply(fd, kWaitPatienceMs, bound, reply);
          if (a != Answer::Reply) break;
        }
        host.Close();
      } else {
        host.Close();
      }
      Require(g_Largest.load() <= bound,
              "an allocation of " + std::to_string(g_Largest.load()) + " bytes for an input of " + std::to_string(size));
    }
  }
  Require(g_Largest.load() <= bound,
          "an allocation of " + std::to_string(g_Largest.load()) + " bytes for an input of " + std::to_string(size));
}

namespace {

void Step(Bytes& out, uint8_t control) { out.push_back(control); }

/// A call with the given words (each sent as a u32), then its fields.
void Call(Bytes& out, uint32_t number, std::vector<uint32_t> words, const std::vector<Bytes>& fields = {}) {
  std::size_t index = 0;
  while (index < kCallCount && kCalls[index].number != number) ++index;
  Step(out, 0);
  out.push_back(static_cast<uint8_t>(index));
  words.resize(8, 0);
  for (uint32_t v : words) {
    out.push_back(3);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  for (const Bytes& f : fields) AppendField(out, f);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// A control command by its name in the tool's list.
void Control(Bytes& out, const std::string& command, const std::vector<std::string>& args = {}) {
  Step(out, 2);
  out.push_back(static_cast<uint8_t>(args.size() + 1));
  std::size_t which = 0;
  while (which < kCommandCount && command != kCommands[which]) ++which;
  out.push_back(static_cast<uint8_t>(which));
  for (const std::string& a : args) AppendField(out, Text(a));
}

}  // namespace

std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  {  // the firmware's start: counter, product code, serial, UDID, condition 0, fail-safe state
    Bytes s;
    Call(s, 0x80, {});
    Call(s, 0x81, {});
    Call(s, 0x82, {});
    Call(s, 0x83, {kSdn});
    Call(s, 0x90, {kSdn, 0});
    Call(s, 0x92, {kSdn});
    seeds.push_back(s);
  }
  {  // a stored file read whole, as the parameter load does; then with a maximum far over its length
    Bytes s;
    Call(s, 0x84, {kSdn, 0, 'r'}, {Text("kel_para.saf")});
    Call(s, 0x86, {1});
    Call(s, 0x87, {1, 8});
    Call(s, 0x85, {1});
    Call(s, 0x84, {kSdn, 0, 'r'}, {Text("PARDATA1.BIN")});
    Call(s, 0x87, {1, 256u << 20});
    Call(s, 0x87, {1, 256u << 20});
    Call(s, 0x85, {1});
    seeds.push_back(s);
  }
  {  // a file written and read back, under the reset lock
    Bytes s;
    Call(s, 0x8D, {kSdn});
    Call(s, 0x84, {kSdn, 0, 'w'}, {Text("@@temp.szp")});
    Call(s, 0x88, {1, 0}, {Bytes{1, 2, 3, 4, 5, 6}});
    Call(s, 0x86, {1});
    Call(s, 0x85, {1});
    Call(s, 0x8E, {kSdn});
    Control(s, "get", {"@@temp.szp"});
    seeds.push_back(s);
  }
  {  // the Qor variable channel: a write and a read of variable 2, and the flash area
    Bytes s;
    Call(s, 0x89, {kSdn, 6, 200, 200});
    Call(s, 0x8C, {1, 0}, {Bytes{0x22, 3, 0xAA, 0xBB, 0xCC}});
    Call(s, 0x8B, {1, 200});
    Call(s, 0x8C, {1, 0}, {Bytes{0x02}});
    Call(s, 0x8B, {1, 200});
    Call(s, 0x8A, {1});
    Call(s, 0x95, {kSdn, 16, 0, 0, 4}, {Bytes{9, 8, 7, 6}});
    Call(s, 0x94, {kSdn, 16, 0, 18});
    seeds.push_back(s);
  }
  {  // the tool's commands: status, a file put and read, faults, conditions, the log
    Bytes s;
    Control(s, "status");
    Control(s, "put", {"autocnf.bin", "01-02-03-04"});
    Control(s, "fault", {"0x87", "1", "2"});
    Call(s, 0x84, {kSdn, 0, 'r'}, {Text("autocnf.bin")});
    Call(s, 0x87, {1, 4});
    Control(s, "busy", {"1"});
    Call(s, 0x84, {kSdn, 0, 'r'}, {Text("autocnf.bin")});
    Control(s, "cond", {"1", "7"});
    Call(s, 0x90, {kSdn, 1});
    Control(s, "qor-script", {"raw", "C1-00"});
    Control(s, "download", {"pardata1.bin", "01020304", "0x12345678"});
    Control(s, "log");
    Control(s, "reset");
    Control(s, "resets");
    seeds.push_back(s);
  }
  {  // frames a garbage client sends: a length far over what follows, an unknown kind, the limit plus one
    Bytes s;
    Step(s, 3);
    for (uint32_t v : {60u << 20}) {
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    AppendField(s, Bytes(10, 0xAB));
    Step(s, 3);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(12u >> (8 * i)));
    AppendField(s, Bytes{0x43, 0x54, 0x52, 0x4C, 1, 0, 0, 0, 9, 0, 0, 0});
    Step(s, 3);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>((SCM_HC_MAX_FRAME + 1) >> (8 * i)));
    AppendField(s, Bytes{});
    // an in-buffer whose size word disagrees: the host closes unanswered
    Step(s, 1);
    s.push_back(8);  // 0x88
    for (uint32_t v : {1u, 100u, 0u, 0u, 0u, 0u, 0u, 0u}) {
      s.push_back(3);
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    AppendField(s, Bytes{1, 2, 3});
    Step(s, 4);
    Control(s, "status");
    seeds.push_back(s);
  }
  return seeds;
}

}  // namespace ScmFuzz
