// The host adapter table of SCSIMGR and the settings read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "scsimgr/adapter_table.h"
#include "scsimgr/manager.h"
#include "transport_test_support.h"

namespace {

using scsimgr::ParseAdapterTable;
using scsimgr::TableEntry;
using transport_test::ScopedEnvironment;

TEST(AdapterTable, ReadsEntriesSeparatedByBlanksAndSemicolons) {
  std::vector<TableEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseAdapterTable(
      "0:0=sim:/srv/drives/a  0:3=iscsi://127.0.0.1:3260/iqn.2026-01.lab:disk1/1;1:2=sg:/dev/sg2\t;;7:7=sim:rel/dir",
      entries, error))
      << error;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Adapter, 0);
  EXPECT_EQ(entries[0].Id, 0);
  EXPECT_EQ(entries[0].Uri, "sim:/srv/drives/a");
  EXPECT_EQ(entries[1].Id, 3);
  EXPECT_EQ(entries[1].Uri, "iscsi://127.0.0.1:3260/iqn.2026-01.lab:disk1/1");
  EXPECT_EQ(entries[2].Adapter, 1);
  EXPECT_EQ(entries[2].Id, 2);
  EXPECT_EQ(entries[2].Uri, "sg:/dev/sg2");
  EXPECT_EQ(entries[3].Adapter, 7);
  EXPECT_EQ(entries[3].Uri, "sim:rel/dir");
}

TEST(AdapterTable, RefusesWhatItCannotUseAndSaysWhy) {
  struct Case {
    const char* Text;
    const char* Reason;   // a part of the error text
  } cases[] = {
      {"none", "\"none\""},
      {" NONE ", "\"none\""},
      {"", "lists no devices"},
      {" ; ", "lists no devices"},
      {"0:0", "HBA:ID=URI"},
      {"0=sim:/a", "HBA:ID=URI"},
      {"x:0=sim:/a", "host adapter number"},
      {"8:0=sim:/a", "host adapter number"},
      {"0:8=sim:/a", "SCSI ID"},
      {"0:-1=sim:/a", "SCSI ID"},
      {"0:0=", "URI after '='"},
      {"0:0=sim:", "DIR is missing"},
      {"0:0=nbd://host/x", "unknown kind of device"},
      {"0:0=sim:/a 0:0=sim:/b", "0:0 twice"},
      {"0:0=sim:/a 0:1=sim:/a/", "simulated drive /a/ twice (0:0 and 0:1)"},
      {"0:0=sim:/a/b 1:0=sim:/a/c/../b", "simulated drive /a/c/../b twice (0:0 and 1:0)"},
      {"0:1=iscsi://host", "iscsi://[user@]host[:port]/IQN/LUN"},
      {"0:1=iscsi:///iqn.x/0", "host is missing"},
      {"0:1=iscsi://host:0/iqn.x/0", "port"},
      {"0:1=iscsi://host:99999/iqn.x/0", "port"},
      {"0:1=iscsi://host:/iqn.x/0", "port"},
      {"0:1=iscsi://host//0", "IQN"},
      {"0:1=iscsi://host/iqn.x/lun", "LUN"},
      {"0:1=iscsi://host/iqn.x/", "LUN"},
      {"0:1=iscsi://user:secret@host/iqn.x/0", "SCSIMGR_CHAP_SECRET"},
      {"0:1=iscsi://[::1/iqn.x/0", "IPv6"},
      {"0:1=sg:/dev/hda", "sg:/dev/sgN"},
      {"0:1=sg:/dev/sg", "sg:/dev/sgN"},
      {"0:1=sg:dev/sg1", "sg:/dev/sgN"},
  };
  for (const Case& c : cases) {
    std::vector<TableEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseAdapterTable(c.Text, entries, error)) << c.Text;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Text << " -> " << error;
  }
}

TEST(AdapterTable, NamesTheEntryItRefuses) {
  std::vector<TableEntry> entries;
  std::string error;
  EXPECT_FALSE(ParseAdapterTable("0:0=sim:/a 0:9=sim:/b", entries, error));
  EXPECT_NE(error.find("\"0:9=sim:/b\""), std::string::npos) << error;
}

// A secret typed into an iSCSI URI by mistake is refused, and the refusal, which
// quotes the entry, does not print it: not even when the secret holds a '/' or an '@'.
TEST(AdapterTable, NeverPrintsASecretTypedIntoAnIscsiUri) {
  struct Case {
    const char* Text;
    const char* Secret;
    const char* Shown;   // how the entry is quoted
  } cases[] = {
      {"0:1=iscsi://tester:hush@host/iqn.x:y/1", "hush", "\"0:1=iscsi://tester:***@host/iqn.x:y/1\""},
      {"0:1=iscsi://tester:pa/ss@host/iqn.x:y/1", "pa/ss", "\"0:1=iscsi://tester:***@host/iqn.x:y/1\""},
      {"0:1=iscsi://tester:p@ss@host:3260/iqn.x:y/1", "p@ss", "\"0:1=iscsi://tester:***@host:3260/iqn.x:y/1\""},
      {"0:0=sim:/a 2:5=iscsi://u:s3cr3t@[::1]/iqn.x/0", "s3cr3t", "\"2:5=iscsi://u:***@[::1]/iqn.x/0\""},
  };
  for (const Case& c : cases) {
    std::vector<TableEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseAdapterTable(c.Text, entries, error)) << c.Text;
    EXPECT_EQ(error.find(c.Secret), std::string::npos) << c.Text << " -> " << error;
    EXPECT_NE(error.find(c.Shown), std::string::npos) << c.Text << " -> " << error;
    EXPECT_NE(error.find("a CHAP secret does not belong in the URI (set SCSIMGR_CHAP_SECRET)"), std::string::npos)
        << c.Text << " -> " << error;
  }
  // A user name alone is no secret and is quoted as it is.
  std::vector<TableEntry> entries;
  std::string error;
  EXPECT_FALSE(ParseAdapterTable("0:1=iscsi://tester@host:0/iqn.x/1", entries, error));
  EXPECT_NE(error.find("\"0:1=iscsi://tester@host:0/iqn.x/1\": the port"), std::string::npos) << error;
}

// The table is cut at blanks and ';', so a secret holding one is cut too, and the
// entry refused is its first piece. Nothing after the ':' of such a piece is quoted;
// a port is, where the entry is whole.
TEST(AdapterTable, NeverPrintsAPieceOfASecretCutAtABlank) {
  struct Case {
    const char* Text;
    const char* Piece;   // of the secret, the part in the refused entry
    const char* Shown;
  } cases[] = {
      {"0:0=iscsi://bench:Se cret@127.0.0.1:1/iqn.x:y/0", "Se", "\"0:0=iscsi://bench:***\""},
      {"0:0=iscsi://bench:Se;cret@127.0.0.1:1/iqn.x:y/0", "Se", "\"0:0=iscsi://bench:***\""},
      {"0:0=iscsi://bench:1234 5@host/iqn.x/0", "1234", "\"0:0=iscsi://bench:***\""},
      {"0:0=iscsi://bench:Se/c ret@host/iqn.x/0", "Se/c", "\"0:0=iscsi://bench:***\""},
      {"0:0=iscsi://bench:p@ss word@host/iqn.x/0", "p@ss", "\"0:0=iscsi://bench:***\""},
      {"0:0=iscsi://bench:p@s/s w@host/iqn.x/0", "s/s", "\"0:0=iscsi://bench:***\""},
      {"0:0=sim:/a;1:1=iscsi://[::1]:Sec ret@h/iqn.x/0", "Sec", "\"1:1=iscsi://[::1]:***\""},
  };
  for (const Case& c : cases) {
    std::vector<TableEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseAdapterTable(c.Text, entries, error)) << c.Text;
    EXPECT_EQ(error.find(c.Piece), std::string::npos) << c.Text << " -> " << error;
    EXPECT_NE(error.find(c.Shown), std::string::npos) << c.Text << " -> " << error;
  }
  // Whole entries refused for something else keep their host, port, IQN and LUN.
  struct Whole {
    const char* Text;
    const char* Shown;
  } whole[] = {
      {"0:0=iscsi://host:3260/iqn.x/99999", "\"0:0=iscsi://host:3260/iqn.x/99999\": the LUN"},
      {"0:0=iscsi://[::1]:3260//0", "\"0:0=iscsi://[::1]:3260//0\": the target name"},
      {"0:0=iscsi://host/iqn.x", "\"0:0=iscsi://host/iqn.x\": an iSCSI device"},
  };
  for (const Whole& w : whole) {
    std::vector<TableEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseAdapterTable(w.Text, entries, error)) << w.Text;
    EXPECT_NE(error.find(w.Shown), std::string::npos) << w.Text << " -> " << error;
  }
}

TEST(AdapterTable, AcceptsEveryFormOfTheDeviceUris) {
  const char* good[] = {
      "sim:/a",
      "sim:drive",
      "iscsi://host/iqn.2026-01.lab:disk1/0",
      "iscsi://host:3260/iqn.x/16383",
      "iscsi://admin@10.0.0.1:860/iqn.x/3",
      "iscsi://[::1]:3260/iqn.x/1",
      "iscsi://[fe80::1]/iqn.x/1",
      "sg:/dev/sg0",
      "sg:/dev/sg12",
      "sg:/dev/sdb",
      "sg:/dev/sdaa",
  };
  for (const char* uri : good) {
    std::string error;
    EXPECT_TRUE(scsimgr::CheckUri(uri, error).has_value()) << uri << ": " << error;
  }
  std::string error;
  EXPECT_EQ(scsimgr::CheckUri("iscsi://h/i/1", error), scsimgr::UriKind::Iscsi);
  EXPECT_EQ(scsimgr::CheckUri("sg:/dev/sg1", error), scsimgr::UriKind::Sg);
  EXPECT_EQ(scsimgr::CheckUri("sim:x", error), scsimgr::UriKind::Sim);
  EXPECT_FALSE(scsimgr::CheckUri("iscsi://h/i/16384", error).has_value());
}

TEST(Settings, UnsetScsimgrMeansTheBuiltInBusInTheDataHome) {
  ScopedEnvironment env;
  env.Set("SCSIMGR", nullptr);
  env.Set("XDG_DATA_HOME", "/data/home");
  env.Set("HOME", "/home/user");
  env.Set("DRVBENCH_TRACE", nullptr);
  env.Set("DRVBENCH_TRACE_DATA", nullptr);
  scsimgr::Settings s = scsimgr::SettingsFromEnvironment();
  EXPECT_FALSE(s.Table.has_value());
  EXPECT_EQ(s.BuiltinDir, "/data/home/drvbench/sim");
  EXPECT_EQ(s.TraceFile, "");
  EXPECT_FALSE(s.TraceData.has_value());
}

TEST(Settings, FallsBackToHomeWhenTheDataHomeIsUnsetOrRelative) {
  ScopedEnvironment env;
  env.Set("HOME", "/home/user");
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(scsimgr::SettingsFromEnvironment().BuiltinDir, "/home/user/.local/share/drvbench/sim");
  env.Set("XDG_DATA_HOME", "relative/dir");
  EXPECT_EQ(scsimgr::SettingsFromEnvironment().BuiltinDir, "/home/user/.local/share/drvbench/sim");
  env.Set("HOME", nullptr);
  EXPECT_TRUE(scsimgr::SettingsFromEnvironment().BuiltinDir.empty());
}

TEST(Settings, TakesTheTableAndTheTraceAsGiven) {
  ScopedEnvironment env;
  env.Set("SCSIMGR", "0:0=sim:/x");
  env.Set("DRVBENCH_TRACE", "/tmp/t.txt");
  env.Set("DRVBENCH_TRACE_DATA", "16");
  scsimgr::Settings s = scsimgr::SettingsFromEnvironment();
  ASSERT_TRUE(s.Table.has_value());
  EXPECT_EQ(*s.Table, "0:0=sim:/x");
  EXPECT_EQ(s.TraceFile, "/tmp/t.txt");
  EXPECT_EQ(s.TraceData, "16");
  env.Set("SCSIMGR", "");
  EXPECT_EQ(scsimgr::SettingsFromEnvironment().Table, "") << "set but empty is not unset";
}

}  // namespace
