// Splitting iscsi:// entries of the host adapter table into what libiscsi is given.
#include <gtest/gtest.h>

#include "scsimgr/iscsi/iscsi_address.h"

namespace {

using scsimgr::iscsi::IscsiAddress;
using scsimgr::iscsi::ParseIscsiUri;

struct UriCase {
  const char* Uri;
  const char* User;
  const char* Portal;
  const char* Target;
  uint32_t Lun;
};

TEST(IscsiAddress, SplitsUserPortalTargetAndLun) {
  const UriCase cases[] = {
      {"iscsi://127.0.0.1:3261/iqn.2026-01.lab:disk1/1", "", "127.0.0.1:3261", "iqn.2026-01.lab:disk1", 1},
      // Without a port the iSCSI port is used.
      {"iscsi://storage.lab/iqn.2026-01.lab:disk1/0", "", "storage.lab:3260", "iqn.2026-01.lab:disk1", 0},
      {"iscsi://[::1]/iqn.x:y/16383", "", "[::1]:3260", "iqn.x:y", 16383},
      {"iscsi://[fe80::1]:860/iqn.x:y/7", "", "[fe80::1]:860", "iqn.x:y", 7},
      {"iscsi://bench@10.1.2.3/iqn.x:y/2", "bench", "10.1.2.3:3260", "iqn.x:y", 2},
      // A target name with a slash keeps it: the LUN is what follows the last one.
      {"iscsi://h:1/iqn.x:a/b/3", "", "h:1", "iqn.x:a/b", 3},
  };
  for (const UriCase& c : cases) {
    std::string error;
    std::optional<IscsiAddress> address = ParseIscsiUri(c.Uri, error);
    ASSERT_TRUE(address.has_value()) << c.Uri << ": " << error;
    EXPECT_EQ(address->User, c.User) << c.Uri;
    EXPECT_EQ(address->Portal, c.Portal) << c.Uri;
    EXPECT_EQ(address->Target, c.Target) << c.Uri;
    EXPECT_EQ(address->Lun, c.Lun) << c.Uri;
  }
}

TEST(IscsiAddress, RefusesWhatTheTableRefusesWithItsReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"iscsi://host/iqn.x:y", "an iSCSI device is iscsi://[user@]host[:port]/IQN/LUN"},
      {"iscsi://user:secret@host/iqn.x:y/1", "a CHAP secret does not belong in the URI (set SCSIMGR_CHAP_SECRET)"},
      {"iscsi://host:0/iqn.x:y/1", "the port must be a number from 1 to 65535"},
      {"iscsi://host/iqn.x:y/16384", "the LUN must be a number from 0 to 16383"},
      {"sim:/tmp/a", "not an iSCSI device"},
  };
  for (const auto& [uri, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParseIscsiUri(uri, error).has_value()) << uri;
    EXPECT_EQ(error, reason) << uri;
  }
}

}  // namespace
