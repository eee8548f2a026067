/*
 * Turns a device path into an open sg descriptor, then passes commands and resets through it.
 * Submitting and collecting are separate: SubmitSgCommand writes a header that points into the
 * caller's buffers, and ReadSgOutcome later reads one back with the result. The caller's Data and
 * Sense memory must therefore stay alive and in place until that read. No state is kept here
 * between calls.
 */
#include "platform/sg_driver.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// The C library's copy of the driver's header is older than the target reset.
#ifndef SG_SCSI_RESET_TARGET
#define SG_SCSI_RESET_TARGET 4
#endif

// Version 3 of the driver brought the sg_io_hdr interface.
constexpr int kFirstSgIoVersion = 30000;

// /dev/sdX is a block device; its sg node is listed in sysfs beside it.
bool SgNodeOfDisk(const std::string& path, std::string& node, std::string& error) {
  std::string name = std::filesystem::path(path).filename().string();
  // /dev/sda leads to /sys/block/sda/device/scsi_generic/sg0 and so to /dev/sg0. A partition such
  // as /dev/sda1 has no entry directly under /sys/block and is refused as no disk.
  std::filesystem::path disk = std::filesystem::path("/sys/block") / name;
  std::error_code ec;
  if (!std::filesystem::exists(disk, ec)) {
    error = "there is no disk " + path;
    return false;
  }
  // A directory that cannot be read sets ec and gives an empty loop, so it ends in the error below
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(disk / "device" / "scsi_generic", ec)) {
    node = "/dev/" + entry.path().filename().string();
    return true;
  }
  error = path + " has no SCSI generic node (is the sg driver loaded?)";
  return false;
}

}  // namespace

Descriptor OpenSgNode(const std::string& path, std::string& error) {
  std::string node = path;
  if (path.rfind("/dev/sd", 0) == 0 && !SgNodeOfDisk(path, node, error)) return {};
  // O_NONBLOCK makes a read with no finished command fail with EAGAIN; without it ReadSgOutcome
  // would block.
  Descriptor fd = Descriptor::Open(node, O_RDWR | O_NONBLOCK);
  if (!fd) {
    error = "cannot open " + node + ": " + std::strerror(errno);
    return {};
  }
  int version = 0;
  if (ioctl(fd.Get(), SG_GET_VERSION_NUM, &version) != 0 || version < kFirstSgIoVersion) {
    error = node + " is not a SCSI generic device";
    return {};
  }
  return fd;
}

bool SubmitSgCommand(int fd, const SgCommand& command, int& error) {
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  switch (command.Direction) {
    case SgDirection::ToDevice:
      header.dxfer_direction = SG_DXFER_TO_DEV;
      break;
    case SgDirection::FromDevice:
      header.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
    case SgDirection::None:
      header.dxfer_direction = SG_DXFER_NONE;
      break;
  }
  // With direction None, whatever Data holds is ignored: length 0 and a null pointer go to the
  // driver.
  bool moves = command.Direction != SgDirection::None;
  // This length and mx_sb_len are one-byte fields, so Cdb and Sense must stay within 255 bytes.
  header.cmd_len = static_cast<unsigned char>(command.Cdb.size());
  header.cmdp = const_cast<unsigned char*>(command.Cdb.data());
  header.dxfer_len = moves ? static_cast<unsigned int>(command.Data.size()) : 0;
  header.dxferp = moves ? command.Data.data() : nullptr;
  header.mx_sb_len = static_cast<unsigned char>(command.Sense.size());
  header.sbp = command.Sense.data();
  header.timeout = command.TimeoutMs;
  header.pack_id = command.PackId;
  ssize_t written;
  do {
    written = write(fd, &header, sizeof header);
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    error = errno;
    return false;
  }
  return true;
}

// True means only that an answer was read; whether the command succeeded is in the three status
// fields. PackId tells which submitted command it belongs to.
bool ReadSgOutcome(int fd, SgOutcome& outcome, int& error) {
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  ssize_t count;
  do {
    count = read(fd, &header, sizeof header);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    error = errno;
    return false;
  }
  outcome.PackId = header.pack_id;
  outcome.Status = header.status;
  outcome.HostStatus = header.host_status;
  outcome.DriverStatus = header.driver_status;
  outcome.SenseWritten = header.sb_len_wr;
  outcome.Resid = header.resid;
  return true;
}

bool ResetSg(int fd, SgReset kind) {
  int what = kind == SgReset::Bus ? SG_SCSI_RESET_BUS : kind == SgReset::Target ? SG_SCSI_RESET_TARGET
                                                                                 : SG_SCSI_RESET_DEVICE;
  // The ioctl reads the reset kind through a pointer, and an interrupted call is repeated. After
  // false, errno still holds the reason.
  int result;
  do {
    result = ioctl(fd, SG_SCSI_RESET, &what);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace platform
