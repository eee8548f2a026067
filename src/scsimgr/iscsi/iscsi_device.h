// An iSCSI logical unit behind an iscsi://[user@]host[:port]/IQN/LUN entry of the
// host adapter table, reached through libiscsi.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "scsimgr/device.h"

namespace scsimgr::iscsi {

// The environment variable that holds the CHAP secret of every iSCSI entry that names a user.
constexpr char kChapSecretVariable[] = "SCSIMGR_CHAP_SECRET";

// Makes the device of an entry; nothing is connected until its first request. Null
// with the reason in error when the entry is malformed or names a CHAP user while
// no secret is set.
std::unique_ptr<Device> OpenIscsiDevice(std::string_view uri, std::string& error);

}  // namespace scsimgr::iscsi
