// The parts of an iscsi://[user@]host[:port]/IQN/LUN entry of the host adapter table.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scsimgr::iscsi {

constexpr char kDefaultPort[] = "3260";

struct IscsiAddress {
  std::string User;     // the CHAP user name; empty: the target asks for no CHAP
  std::string Portal;   // host:port the way libiscsi takes it, the port always given
  std::string Target;   // the target's IQN
  uint32_t Lun = 0;
};

// The address an entry names; nullopt with the reason in error when its syntax is wrong.
std::optional<IscsiAddress> ParseIscsiUri(std::string_view uri, std::string& error);

}  // namespace scsimgr::iscsi
