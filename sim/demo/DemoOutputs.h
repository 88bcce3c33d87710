// The files a run was asked to write: checked before anything starts, so a
// run never goes its whole length only to lose its results at the end, and
// written in place, so that a device, a FIFO or a symlink's target named as an
// output receives the bytes and is never replaced by a file of its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ScmDemo {

/// The output name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

/// Checks that path can be written (created, or appended to when it exists) without changing
/// it; empty when it can, else "cannot write the WHAT PATH: REASON". A FIFO is only checked
/// for write permission (opening it would wait for its reader); "-" always can.
std::string CheckWritable(const std::string& what, const std::string& path);

/// Checks every (what, path) pair; the first refusal, or empty.
std::string CheckOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);

/// True when path names a regular file or nothing yet (a symlink counts as what it points to):
/// only then do other files get their names from it.
bool IsRegularFilePath(const std::string& path);

/// Writes text to path in place: opened for writing (created when missing, emptied when a
/// regular file), never renamed over; "-" writes to stdoutFd. A failed or short write or close
/// is "cannot write the WHAT PATH: REASON"; empty when every byte was written.
std::string WriteOutput(const std::string& what, const std::string& path, const std::string& text, int stdoutFd);

}  // namespace ScmDemo
