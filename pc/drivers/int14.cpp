#include "pc/drivers/int14.h"

#include <cctype>
#include <cstdio>

#include "pc/drivers/digiboard.h"
#include "pc/drivers/fossil.h"

namespace pc::drivers {

std::optional<Int14Kind> ParseInt14Kind(const std::string& text) {
  std::string t;
  for (char c : text) t.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (t == "fossil") return Int14Kind::kFossil;
  if (t == "digiboard") return Int14Kind::kDigiboard;
  if (t == "none") return Int14Kind::kNone;
  return std::nullopt;
}

std::unique_ptr<Int14Driver> MakeInt14Driver(Machine& m, Int14Kind kind,
                                             const std::vector<devices::ComAddress>& ports) {
  switch (kind) {
    case Int14Kind::kFossil:
      return std::make_unique<Fossil>(m, ports);
    case Int14Kind::kDigiboard:
      return std::make_unique<Digiboard>(m, ports);
    case Int14Kind::kNone:
      break;
  }
  return nullptr;
}

bool InstallInt14FromSetting(Machine& m, const std::vector<devices::ComAddress>& ports) {
  std::string value = m.Setting("KRPC_INT14").value_or("fossil");
  auto kind = ParseInt14Kind(value);
  if (!kind) {
    std::fprintf(stderr, "KRPC_INT14: unknown driver \"%s\" (fossil, digiboard or none)\n", value.c_str());
    return false;
  }
  if (auto d = MakeInt14Driver(m, *kind, ports)) m.Own(std::move(d));
  return true;
}

}  // namespace pc::drivers
