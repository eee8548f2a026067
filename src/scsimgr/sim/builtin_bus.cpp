#include "scsimgr/sim/builtin_bus.h"

#include "simdrive/drive.h"

namespace scsimgr::sim {

namespace {

constexpr uint8_t kBuiltinIds[] = {0, 1};

}  // namespace

bool PrepareBuiltinBus(const std::filesystem::path& dir, std::vector<TableEntry>& entries, std::string& notice,
                       std::string& error) {
  if (dir.empty()) {
    error = "SCSIMGR is not set, and the built-in simulated drives have no place to live "
            "(neither XDG_DATA_HOME nor HOME is set); set SCSIMGR to choose drives";
    return false;
  }
  entries.clear();
  for (uint8_t id : kBuiltinIds) {
    std::filesystem::path drive = dir / ("id" + std::to_string(id));
    std::string why;
    // A drive exists once its drive.ini does: a directory without one is a drive
    // whose making was interrupted, and is made again. Programs started at once on
    // a fresh data directory make each drive once between them.
    if (!simdrive::MakeDriveOnce(drive, simdrive::CreateOptions{}, why)) {
      error = "the built-in simulated drive " + drive.string() + " cannot be made: " + why;
      return false;
    }
    entries.push_back(TableEntry{0, id, "sim:" + drive.string()});
  }
  notice = "Using the built-in simulated drives in " + dir.string() + " (set SCSIMGR to choose drives)";
  return true;
}

}  // namespace scsimgr::sim
