// The mode pages the console knows, as data: the lines MODE SENSE prints for each
// page and the fields MODE SELECT offers for editing. One routine walks a layout
// to print it (page_display) and one to edit it (mode_select).
#pragma once
#include <cstdint>
#include <span>

namespace modepages {

enum class RowForm : uint8_t {
  Field,   // label, the value in hexadecimal, padding, " (", the value in decimal, ")"
  Bit,     // label and one bit as 0 or 1
  Binary,  // label and the byte in eight binary digits, maybe followed by a choice text
  Choice,  // label and a choice text
  Blank,   // an empty line
};

// A text picked by a byte: `yes` when (byte & mask) == value, else `no`, with
// `lead` before it and `trail` after it.
struct ChoiceText {
  const char* Lead;
  uint8_t Mask;
  uint8_t Value;
  const char* Yes;
  const char* No;
  const char* Trail;
};

struct PageRow {
  RowForm Form;
  const char* Label;
  uint8_t Byte;               // the page byte the value starts at
  uint8_t Size;               // Field: bytes (1 to 4); Bit: the bit number
  uint8_t OnlyIfLength;       // the row exists only when the page length is this; 0: always
  const char* EditLabel;      // MODE SELECT's name for this field (a Bit or Binary row: its whole byte); none: not edited
  const ChoiceText* Choice;   // Choice rows, and Binary rows that go on with a text
};

// Whether a row belongs to a page of this length.
inline bool RowApplies(const PageRow& row, uint8_t pageLength) {
  return row.OnlyIfLength == 0 || row.OnlyIfLength == pageLength;
}

// How MODE SELECT shows a page's values in its prompts.
enum class EditBase : uint8_t { Hexadecimal, Decimal };

struct PageLayout {
  uint8_t Code;
  const char* Title;
  uint8_t Dashes;
  std::span<const PageRow> Rows;
  bool FieldEditor;  // MODE SELECT edits it by its fields; other pages byte by byte
  EditBase Base;
};

// The layout of a page, or null for a page printed as a byte dump.
const PageLayout* FindPageLayout(uint8_t code);

// MODE SENSE prints these pages in this order, whatever their order in the data.
constexpr uint8_t kDisplayOrder[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x09, 0x0A, 0x22, 0x23};
// MODE SELECT edits the first of these it finds by its fields.
constexpr uint8_t kFieldEditorOrder[] = {0x01, 0x02, 0x03, 0x04, 0x22, 0x23};

// The manufacturing page (21H): its fixed part, and the rows of each zone
// descriptor (bytes counted from the descriptor's first byte).
constexpr uint8_t kManufacturingPage = 0x21;
std::span<const PageRow> ManufacturingRows();
std::span<const PageRow> ZoneRows();

}  // namespace modepages
