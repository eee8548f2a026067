// The standard vital product data pages of a disk, decoded into display lines:
// device identification (83h), block limits (B0h), block device
// characteristics (B1h) and logical block provisioning (B2h); any other page
// is dumped in hex. The pages are the drive's answer: every length in them is
// checked against the bytes actually returned.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace target {

// The page an INQUIRY /V value names: one of sg_vpd's abbreviations of the
// pages (SV, SN, DI, EI, BL, BDC, LBPV, any case) or the page code in hex,
// with or without a trailing H ("83", "B0H"). Nothing for anything else.
std::optional<uint8_t> VpdPageCode(const std::string& value);

// The page's name as SPC and SBC give it; "" for a page not named here.
const char* VpdPageName(uint8_t code);

// The lines of the page in answer (the whole INQUIRY answer, header included).
// The page ends where its length bytes say or where answer ends, whichever
// comes first; a field beyond that end is not shown.
std::vector<std::string> DecodeVpdPage(std::span<const uint8_t> answer);

}  // namespace target
