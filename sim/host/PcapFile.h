// The frame trace as a classic pcap capture that standard capture tools open:
// each frame is the payload of a UDP datagram in an Ethernet frame (link type
// 1), with valid IPv4 header and UDP checksums. The firmware side is 127.0.0.1,
// each node has an address of its own, 127.1.H.L with H.L its SADR position
// (node 3 is 127.1.0.3), so a node's frames can be followed by address. The
// direction is in the ports too: a frame of the firmware goes from the
// firmware port to the network port, a node's frame back. Timestamps are the
// wall-clock time of the frame: the run's start plus the host's microseconds
// since then; packet N of the capture is line N of the trace. The file header and record
// headers are little-endian (magic 0xA1B2C3D4, microsecond resolution); the
// packet headers are in network byte order, as every capture tool expects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ScmSim {

/// UDP port of the firmware side unless another is given; the network side is the next port.
inline constexpr uint16_t kDefaultPcapPort = 30500;

/// One frame of a capture.
struct PcapFrame {
  uint64_t timeUs = 0;           ///< host microseconds since the run began
  bool fromFirmware = true;      ///< firmware towards the network (else a node's frame back)
  std::vector<uint8_t> payload;  ///< the frame as it crossed the host-side queue
  uint16_t node = 0;             ///< the node's SADR position (a request's ADR when no node has it)
};

/// The IPv4 address of the firmware side, 127.0.0.1.
inline constexpr uint32_t kPcapFirmwareAddress = 0x7F000001u;
/// The IPv4 address of the node at a SADR position: 127.1.H.L.
constexpr uint32_t PcapNodeAddress(uint16_t node) { return 0x7F010000u | node; }

/// The whole capture record of one frame: record header and packet (its time as written).
std::vector<uint8_t> PcapRecord(const PcapFrame& frame, uint16_t firmwarePort);
/// The capture's file header.
std::vector<uint8_t> PcapFileHeader();

/// Writes a capture as frames come.
class PcapWriter {
 public:
  /// firmwarePort: the firmware side's UDP port (the network side is firmwarePort + 1).
  explicit PcapWriter(uint16_t firmwarePort = kDefaultPcapPort) : port_(firmwarePort) {}
  /// The wall-clock time (microseconds since 1970) at which the frames' times begin.
  void SetStartUs(uint64_t startUs) { startUs_ = startUs; }
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;
  /// Creates the file and writes its header; empty or the failure with the path.
  std::string Open(const std::string& path);
  /// Appends one frame (a failed write is kept for Close to report).
  void Write(const PcapFrame& frame);
  /// Flushes and closes; empty or the failure with the path.
  std::string Close();
  bool IsOpen() const { return file_ != nullptr; }  ///< open and not closed

 private:
  std::FILE* file_ = nullptr;  ///< the capture
  std::string path_;           ///< its path
  uint16_t port_;              ///< the firmware side's UDP port
  uint64_t startUs_ = 0;       ///< wall-clock microseconds the frames' times count from
  int error_ = 0;              ///< errno of the first failed write, 0 while none
};

/// What a capture holds, read back with every header and checksum checked.
struct PcapContents {
  std::vector<PcapFrame> frames;  ///< the frames, in order
  std::string error;              ///< empty when read and sound, else what is wrong and where
};
/// Reads a capture written by PcapWriter (any UDP ports; fromFirmware when the source port is firmwarePort;
/// node from the node's address; timeUs as recorded, wall-clock).
PcapContents ReadPcap(const std::string& path, uint16_t firmwarePort = kDefaultPcapPort);

}  // namespace ScmSim
