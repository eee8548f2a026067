#include "scsimgr/adapter_table.h"
#include "scsimgr/device.h"
#include "scsimgr/sim/sim_device.h"

namespace scsimgr {

std::unique_ptr<Device> OpenDevice(std::string_view uri, std::string& error) {
  std::optional<UriKind> kind = CheckUri(uri, error);
  if (!kind) return nullptr;
  switch (*kind) {
    case UriKind::Sim:
      return sim::OpenSimDevice(std::filesystem::path(std::string(uri.substr(4))), error);
    case UriKind::Iscsi:
      error = "iSCSI devices are not available in this build";
      return nullptr;
    case UriKind::Sg:
      error = "Linux SCSI devices (sg) are not available in this build";
      return nullptr;
  }
  return nullptr;
}

}  // namespace scsimgr
