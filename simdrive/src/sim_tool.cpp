#include "sim_tool.h"

#include "config.h"
#include "ini.h"
#include "simdrive/drive.h"

namespace simdrive {

namespace {

constexpr const char* kUsage =
    "usage: drvbench-sim create DIR [--model PRODUCTID] [--vendor VENDORID] [--blocks N]\n"
    "                               [--block-length N] [--serial TEXT]\n"
    "       drvbench-sim show DIR\n"
    "\n"
    "create makes a simulated drive in DIR; show prints what DIR holds.\n"
    "Product ids ZQ10..ZQ32 pick the model class (A to H), T or P as sixth character\n"
    "the T/P variant; ZQ50 the modern model (512-byte blocks on 4096-byte sectors),\n"
    "N as seventh character its variant of 4096-byte blocks (ZQ5012N). Without\n"
    "--blocks the drive gets its model's full capacity.\n";

// Returns the exit status as well as printing, so a caller can reject its arguments in a single
// return statement.
int Usage(std::ostream& err, const std::string& why) {
  err << "drvbench-sim: " << why << "\n" << kUsage;
  return 2;
}

// One option of create: its name and where its value goes.
struct OptionRule {
  const char* Name;
  bool (*Apply)(const std::string& value, CreateOptions& options);
};

constexpr OptionRule kCreateOptions[] = {
    {"--model", [](const std::string& v, CreateOptions& o) { o.ProductId = v; return true; }},
    {"--vendor", [](const std::string& v, CreateOptions& o) { o.VendorId = v; return true; }},
    {"--serial", [](const std::string& v, CreateOptions& o) { o.Serial = v; return true; }},
    {"--blocks",
     [](const std::string& v, CreateOptions& o) {
       const auto n = ParseNumber(v, 1, kMaxBlocks);
       if (n) o.Blocks = *n;
       return n.has_value();
     }},
    {"--block-length",
     [](const std::string& v, CreateOptions& o) {
       const auto n = ParseNumber(v, 1, 0xFFFF);
       if (n) o.BlockLength = static_cast<uint16_t>(*n);
       return n.has_value();
     }},
};

int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args[1].empty() || args[1].front() == '-') return Usage(err, "create needs a directory");
  CreateOptions options;
  for (size_t i = 2; i < args.size(); ++i) {
    std::string name = args[i], value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Usage(err, name + " needs a value");
    }
    const OptionRule* rule = nullptr;
    for (const auto& r : kCreateOptions) {
      if (name == r.Name) rule = &r;
    }
    if (rule == nullptr) return Usage(err, "unknown option " + name);
    if (!rule->Apply(value, options)) return Usage(err, "bad value for " + name + ": " + value);
  }
  std::string error;
  if (!CreateDrive(args[1], options, error)) {
    err << "drvbench-sim: " << error << "\n";
    return 1;
  }
  auto drive = Drive::Open(args[1], error);
  if (!drive) {
    err << "drvbench-sim: " << error << "\n";
    return 1;
  }
  out << drive->Summary();
  return 0;
}

int Show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The count includes the command word itself, so two means one directory.
  if (args.size() != 2) return Usage(err, "show needs exactly one directory");
  std::string error;
  auto drive = Drive::Open(args[1], error);
  if (!drive) {
    err << "drvbench-sim: " << error << "\n";
    return 1;
  }
  out << drive->Summary();
  return 0;
}

}  // namespace

int RunSimTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given");
  if (args[0] == "create") return Create(args, out, err);
  if (args[0] == "show") return Show(args, out, err);
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kUsage;
    return 0;
  }
  return Usage(err, "unknown command " + args[0]);
}

}  // namespace simdrive
