#include "DemoOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ScmDemo {

std::string CheckWritable(const std::string& what, const std::string& path) {
  if (path == kStandardOutput) return "";
  const std::string refused = "cannot write the " + what + " " + path + ": ";
  struct stat st;
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return refused + "it is a directory";
  if (existed && S_ISFIFO(st.st_mode)) {
    return ::access(path.c_str(), W_OK) == 0 ? "" : refused + std::strerror(errno);
  }
  // opened for appending, so an existing file keeps its bytes; a new one is removed again
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return refused + std::strerror(errno);
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return "";
}

std::string CheckOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
  for (const auto& [what, path] : outputs) {
    if (path.empty()) continue;
    std::string refused = CheckWritable(what, path);
    if (!refused.empty()) return refused;
  }
  return "";
}

bool IsRegularFilePath(const std::string& path) {
  if (path.empty() || path == kStandardOutput) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

std::string WriteOutput(const std::string& what, const std::string& path, const std::string& text, int stdoutFd) {
  const std::string refused = "cannot write the " + what + " " + path + ": ";
  const bool toStdout = path == kStandardOutput;
  const int fd = toStdout ? stdoutFd : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return refused + std::strerror(errno);
  std::string failed;
  size_t done = 0;
  while (done < text.size() && failed.empty()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = refused + std::strerror(errno);
    } else if (n == 0) {
      failed = refused + "wrote " + std::to_string(done) + " of " + std::to_string(text.size()) + " bytes";
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (!toStdout && ::close(fd) != 0 && failed.empty()) failed = refused + std::strerror(errno);
  return failed;
}

}  // namespace ScmDemo
