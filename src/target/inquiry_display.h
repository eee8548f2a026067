// INQUIRY [target] [/D] [/H] [/M] [/P] [/S] [/V:page]: what a target says about itself,
// one display per option in the order typed (no option: /D).
#pragma once
#include <cstdint>
#include <span>

namespace drvbench {
struct Bench;
}

namespace target {

void InquiryCommand(drvbench::Bench& bench);

// The displays, each from the INQUIRY answer at the start of DataBuffer. The
// answer is at most 255 bytes (the allocation length every INQUIRY here uses):
// nothing beyond it is read, whatever the drive's length bytes say.
// False when an INQUIRY the display sent itself failed (it has been reported).
// Standard data: also copied into TargetState (InquiryData, VendorId, ...).
bool ShowStandardInquiry(drvbench::Bench& bench);
bool ShowSupportedPages(drvbench::Bench& bench);
bool ShowManufacturingPage(drvbench::Bench& bench);
// Any vital product data page decoded (see vpd_pages.h), headed by its name.
bool ShowDecodedPage(drvbench::Bench& bench);
// Page 80h read once more by the serial number step, with its message when the
// page is not the 10 characters of a serial number.
bool ShowSerialNumberPage(drvbench::Bench& bench);

}  // namespace target
