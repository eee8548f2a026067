/*
 * Opens the device a URI names by checking its kind, then handing it to the matching backend.
 */
#include "scsimgr/adapter_table.h"
#include "scsimgr/device.h"
#include "scsimgr/iscsi/iscsi_device.h"
#include "scsimgr/sg/sg_device.h"
#include "scsimgr/sim/sim_device.h"

namespace scsimgr {

// Sim and sg get the bare path (sg:/dev/sg0 becomes /dev/sg0), iSCSI the whole URI.
std::unique_ptr<Device> OpenDevice(std::string_view uri, std::string& error) {
  std::optional<UriKind> kind = CheckUri(uri, error);
  if (!kind) return nullptr;
  switch (*kind) {
    case UriKind::Sim:
      return sim::OpenSimDevice(std::filesystem::path(std::string(uri.substr(4))), error);
    case UriKind::Iscsi:
      return iscsi::OpenIscsiDevice(uri, error);
    case UriKind::Sg:
      return sg::OpenSgDevice(std::string(uri.substr(3)), error);
  }
  // Reached only for a kind with no case above.
  return nullptr;
}

}  // namespace scsimgr
