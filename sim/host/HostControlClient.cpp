#include "HostControlClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostcall_protocol.h"

namespace ScmSim {

using namespace ScmHostCall;

std::pair<int, std::string> SendControl(const std::string& socket, const std::vector<std::string>& argv) {
  const int fd = ConnectUnix(socket.c_str());
  if (fd < 0) return {kControlUnreachable, "cannot reach the host at " + socket + "\n"};
  std::vector<uint8_t> body;
  Put32(body, SCM_HC_KIND_CONTROL);
  Put32(body, static_cast<uint32_t>(argv.size()));
  for (const std::string& a : argv) PutBlob(body, a.data(), a.size());
  std::vector<uint8_t> reply;
  const bool ok = SendFrame(fd, body) && ReceiveFrame(fd, reply);
  ::close(fd);
  if (!ok) return {kControlUnreachable, "the host closed the connection\n"};
  Reader r(reply.data(), reply.size());
  const uint32_t status = r.Get32();
  std::string text = r.GetString();
  if (!r.AtEnd()) return {kControlUnreachable, "malformed reply from the host\n"};
  return {static_cast<int>(status), text};
}

std::string RunDirectoryParent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::vector<std::string> FindRunningDomains() {
  std::vector<std::string> found;
  std::error_code ec;
  const std::string prefix = kRunDirectoryPrefix;
  for (const auto& entry : std::filesystem::directory_iterator(RunDirectoryParent(), ec)) {
    if (entry.path().filename().string().compare(0, prefix.size(), prefix) != 0) continue;
    const std::filesystem::path socket = entry.path() / kRunSocketName;
    struct stat st;
    if (::lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) continue;
    // a socket whose host is gone does not answer
    if (SendControl(socket.string(), {"domain"}).first == 0) found.push_back(socket.string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<RunningDomain> ListRunningDomains() {
  std::vector<RunningDomain> list;
  for (const std::string& socket : FindRunningDomains()) {
    RunningDomain d;
    d.socket = socket;
    const auto [status, answer] = SendControl(socket, {"domain"});
    if (status == 0) {
      if (const std::optional<DomainIdentity> id = ParseDomainIdentity(answer)) d.sdn = id->sdn;
    }
    // the run directory's owner file holds the run's pid and was written at its start
    const std::filesystem::path owner = std::filesystem::path(socket).parent_path() / "owner";
    std::ifstream in(owner);
    if (in >> d.pid) {
      struct stat st;
      if (::stat(owner.c_str(), &st) == 0) {
        std::tm local{};
        char text[32];
        if (::localtime_r(&st.st_mtime, &local) != nullptr &&
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0) {
          d.started = text;
        }
      }
    } else {
      d.pid = 0;
    }
    list.push_back(d);
  }
  return list;
}

std::string RunningDomainText(const RunningDomain& d) {
  return "domain " + (d.sdn != 0 ? std::to_string(d.sdn) : std::string("?")) + ", pid " +
         (d.pid != 0 ? std::to_string(d.pid) : std::string("?")) + ", started " +
         (d.started.empty() ? std::string("?") : d.started) + ": " + d.socket;
}

const char* const kRemoteHelp =
    "remote commands (through the run's operator; numbers decimal or hex with 0x):\n"
    "  remote enter CODE [NEW-PASSWORD]   an order, with the held password\n"
    "  remote status [CODE [PAGE]]        a status request\n"
    "  remote read INDEX/SUB...           an object read of one to five objects (diagnosis 0x2410..0x245F)\n"
    "  remote raw HEX                     any payload as given\n"
    "  remote password [TEXT|hex:HEX]     the password held from now on\n"
    "  remote log                         every command with its answer\n"
    "  --password TEXT                    that password for one command\n"
    "order codes (remote enter):\n"
    "  0x0060  accept 1 exchanged module (a UDID mismatch): quit the mismatches, scan, store the SADR-UDID list\n"
    "  0x0050  accept 2 exchanged modules;  0x0040  3;  0x0030  4;  0x0020  5 or more\n"
    "  0x0100  accept the modules' firmware (revision differences)\n"
    "  0x0200  accept the key medium (flash area 16 of another controller)\n"
    "  0x2000  rescan\n"
    "  0x5000  change the password (NEW-PASSWORD)\n"
    "  0x8000  format user data (empty pardata1.bin and autocnf.bin), reset after 5 s\n"
    "  0x9000  setup mode on;  0x9100  setup mode off (reset after 5 s)\n"
    "  older release: parts combined in one code, e.g. 0x0160 (firmware and one module), 0x0260 (key medium and one module)\n"
    "status request codes (remote status):\n"
    "  0       the status record          0x1000  password information   0x2000  password check\n"
    "  0x3000  the controller's UDID      0x5000  the new status record\n"
    "  0x6000 PAGE  address list of PAGE (0 to 15)     0x7000 PAGE  module flags of PAGE\n";

std::optional<DomainIdentity> ParseDomainIdentity(const std::string& answer) {
  DomainIdentity id;
  std::istringstream words(answer);
  bool sdn = false, ns = false, socket = false;
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    if (key == "sdn") {
      char* end = nullptr;
      const unsigned long v = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || v < 1 || v > 1023) return std::nullopt;
      id.sdn = static_cast<unsigned>(v);
      sdn = true;
    } else if (key == "namespace") {
      id.simNamespace = value;
      ns = true;
    } else if (key == "socket") {
      id.socket = value;
      socket = true;
    }
  }
  if (!sdn || !ns || !socket) return std::nullopt;
  return id;
}

}  // namespace ScmSim
