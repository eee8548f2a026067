// Printing mode parameter data on the report, line by line: the block
// descriptor, the pages of the layout table, the manufacturing page with its
// zones, and the byte dump of every other page.
//
// The data comes from the drive: each routine takes the mode data from a page's
// first byte to the end of what MODE SENSE asked for, and a field that lies
// beyond it reads as 0, whatever lengths and counts the page claims.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "modepages/page_layouts.h"

namespace drvbench {
struct Bench;
}

namespace modepages {

// "Current", "Changeable", "Default" or "Saved"; empty for any other page control.
std::string PageControlName(int32_t control);

// The field line: label, hexadecimal, padding to 8 digits, " (" decimal ")". The
// value is read into a signed 32-bit number, so a 4-byte field with its top bit
// set shows a negative decimal value.
std::string FieldLine(const char* label, std::span<const uint8_t> page, size_t byte, int width);

// "Block Descriptor" and its two fields, from the buffer bytes given (0-based).
void PrintBlockDescriptor(drvbench::Bench& bench, std::span<const uint8_t> data, size_t blocksAt, size_t lengthAt);
// The same for a long LBA block descriptor of MODE SENSE(10) (16 bytes: the
// number of blocks in bytes 0-7, the block length in bytes 12-15).
void PrintLongBlockDescriptor(drvbench::Bench& bench, std::span<const uint8_t> descriptor);
void PrintPage(drvbench::Bench& bench, const PageLayout& layout, std::span<const uint8_t> page, int32_t control);
void PrintVendorPage(drvbench::Bench& bench, std::span<const uint8_t> page, int32_t control);
// A page in the subpage format, as bytes: "Page 0AH/01H - Vendor Unique", then its
// bytes from 4 on, as far as its 2-byte page length goes within the data given.
void PrintSubpage(drvbench::Bench& bench, std::span<const uint8_t> page, int32_t control);
// Every page MODE SENSE(6) data holds: the pages with a layout in their fixed
// order, then as byte dumps, in code order, every other page from 05H up and
// every subpage (after the page of its code, in subpage order). A page or subpage
// the drive sends twice is shown once, as the first of them.
void PrintModePages(drvbench::Bench& bench, std::span<const uint8_t> modeData, int32_t control);
void PrintManufacturingPage(drvbench::Bench& bench, std::span<const uint8_t> page);

}  // namespace modepages
