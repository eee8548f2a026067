// A process that holds a CHAP secret dumps no core. Each case runs in a child
// process, since the flag stays with the process once cleared.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "scsimgr/iscsi/iscsi_device.h"

namespace {

// The dumpable flag of a child after it opened the device of uri (-1: not opened).
int DumpableAfterOpening(const std::string& uri) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv(scsimgr::iscsi::kChapSecretVariable, "Unit-Test-Secret-1", 1);
    std::string error;
    auto device = scsimgr::iscsi::OpenIscsiDevice(uri, error);
    _exit(device ? prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) : 100);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}

TEST(IscsiSecret, AnEntryWithACHAPUserMakesTheProcessNotDumpable) {
  ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  EXPECT_EQ(DumpableAfterOpening("iscsi://bench@127.0.0.1:3260/iqn.2026-01.lab:disk/1"), 0);
}

TEST(IscsiSecret, AnEntryWithoutOneLeavesItDumpable) {
  EXPECT_EQ(DumpableAfterOpening("iscsi://127.0.0.1:3260/iqn.2026-01.lab:disk/1"), 1);
}

}  // namespace
