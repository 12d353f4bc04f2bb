/*
 * Builds a window of diagnostics pages and fills it from the program's global state, and holds the
 * commands that open the window and switch the surface light. The constructor makes the controls
 * of all pages, and FormCreate must follow it to hide or remove what does not apply and to return
 * to the page last shown. GetValues copies current readings into the captions and grids, while
 * QFProcess samples the queue fills into the traces and BackgroundProcess draws them. The global
 * DiagnosticsForm is null while no panel is open, so the commands and hooks test it first.
 * Controls of a removed page are null as well, and code that runs later has to allow for that.
 */
#include "network/diagnostics/DiagnosticsPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/SystemStatusForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/BoardLibraries.h"
#include "core/lib/Dates.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleResources.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RackTypes.h"
#include "core/model/IODevices.h"
#include "core/model/MeterLists.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "links/devices/HestorHost.h"
#include "links/devices/RackVoltages.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/devices/KCICore.h"
#include "links/io/IODeviceManager.h"
#include "links/io/SystemStatus.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/metering/LinkHooks.h"
#include "network/ConsoleNetwork.h"
#include "network/NetConnections.h"
#include "platform/ui/Grids.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/DirectDraw.h"
#include "ui/kit/PageControl32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

TDiagnosticsForm* DiagnosticsForm = nullptr;
// Lives outside the form, so a panel that is closed and opened again comes back at the same page.
std::string DiagnosticsPageShown;

namespace {

// Serves as the group of the panel's commands and as the upper half of the logging buttons'
// message headers.
constexpr uint16_t kDiagnosticsGroup = 700;
constexpr gfx::TColor kDiagPanelColour = 5263440;
constexpr gfx::TColor kDiagCaptionText = 12632256;
constexpr gfx::TColor kDiagValueText = gfx::clWhite;

// The order must match the values gathered in StoreTraces, since name, trace and value share one
// index.
const char* const kTraceNames[TDiagnosticsForm::kTraceCount] = {
    "From Surface", "To Surface", "Engine", "Tallies", "Automation", "From Network", "To Network", "Processing"};

// Each figure is followed by a comma and a blank, the last one too: 3 and 12 give "3, 12, ".
std::string FillList(const std::vector<uint8_t>& fills) {
  std::string s;
  for (uint8_t f : fills) s += std::to_string(f) + ", ";
  return s;
}

// With no ports the list is empty, and max_element would return the end, which must not be read;
// hence the 0.
uint8_t Highest(const std::vector<uint8_t>& fills) {
  return fills.empty() ? 0 : *std::max_element(fills.begin(), fills.end());
}

constexpr gfx::TColor kGridBack = gfx::TColor(0x202020);
constexpr gfx::TColor kGridFixed = gfx::TColor(0x404040);
constexpr gfx::TColor kOKColour = gfx::clLime;
constexpr gfx::TColor kErrColour = gfx::clRed;
constexpr uint16_t kEngineResendID = 22;

// Starts out empty; GetValues or another update writes the text later.
tKXLabel32* Readout(ui::TWinControl* parent, const std::string& name, int left, int top, int width) {
  return NewPanelCaption(parent, name, "", left, top, width, kDiagValueText);
}

tKXLabel32* PanelText(ui::TWinControl* parent, const std::string& name, const std::string& text, int left, int top,
                    int width, bool bold = false) {
  return NewPanelCaption(parent, name, text, left, top, width, kDiagCaptionText, bold);
}

// The button joins its parent last, when its bounds, font and caption are already set.
tKXButton32* PageButton(ui::TWinControl* parent, const std::string& name, const std::string& caption, int left,
                        int top, int width, int height, bool latching) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(left, top, width, height);
  b->SetLatching(latching);
  b->Font.Size = 8;
  b->SetCaption(caption);
  b->SetParent(parent);
  return b;
}

// An editable label used as an entry field; what was typed is read back through its Caption.
tKXLabel32* FieldLabel(ui::TWinControl* parent, const std::string& name, int left, int top, int width) {
  auto* f = new tKXLabel32(parent);
  f->Name = name;
  f->SetBounds(left, top, width, 20);
  f->SetColor(gfx::clBlack);
  f->SetBorderSize(1);
  f->Font.Color = kDiagValueText;
  f->Font.Size = 8;
  f->SetEditable(true);
  f->SetParent(parent);
  return f;
}

// A running wheel at the left of its readout's row.
tIndicator32* WheelIndicator(ui::TWinControl* parent, const std::string& name, int left, int top) {
  auto* w = new tIndicator32(parent);
  w->Name = name;
  w->SetBounds(left, top + 1, kWheelGlyphSize, kWheelGlyphSize);
  // The wheels use one bitmap between them, so it is marked as shared in the next line. The const
  // is cast away only to fit the setter.
  w->SetGlyphs(const_cast<gfx::TBitmap32*>(&WheelGlyphs()));
  w->SetGlyphShared(true);
  w->SetNumGlyphs(kWheelGlyphs);
  w->SetColor(kDiagPanelColour);  // the spokes on the page's own colour
  // An empty rectangle leaves no area that could take a touch.
  w->TouchRect = {};
  w->SetParent(parent);
  return w;
}

// A grid drawn in the panel's colours: headers on grey, values on black.
ui::TStringGrid* PageGrid(ui::TWinControl* parent, const std::string& name, gfx::TRect bounds,
                          const std::vector<std::pair<std::string, int>>& columns, int rows) {
  auto* g = new ui::TStringGrid(parent);
  g->Name = name;
  g->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  g->SetColor(kGridBack);
  g->Font.Size = 8;
  g->Font.Color = kDiagValueText;
  g->SetColCount(int(columns.size()));
  // One row more than asked for, for the headers, and never below two: 8 rows make 9, and 0 rows
  // make 2.
  g->SetRowCount(std::max(2, rows + 1));
  g->SetDefaultRowHeight(16);
  for (size_t c = 0; c < columns.size(); ++c) {
    g->SetColWidths(int(c), columns[c].second);
    g->Cells(int(c), 0) = columns[c].first;
  }
  g->OnDrawCell = [g](ui::TObject*, int col, int row, gfx::TRect rect, ui::TGridDrawState state) {
    gfx::TCanvas& c = g->Canvas;
    c.Brush.Style = gfx::TBrushStyle::bsSolid;
    c.Brush.Color = (state & ui::gdFixed) ? kGridFixed : kGridBack;
    c.FillRect(rect);
    c.Font = g->Font;
    // Set after the font is copied, because copying the grid's font also brings its colour.
    c.Font.Color = (state & ui::gdFixed) ? kDiagCaptionText : kDiagValueText;
    // The text is drawn without a background of its own, so the cell colour filled in above stays
    // visible around the letters.
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    c.TextOut(rect.Left + 2, rect.Top + 1, g->Cells(col, row));
  };
  g->SetParent(parent);
  return g;
}

// Each FX SHARC's resource listing to the messages, under its number
// (the engine's SHARCs 2 and 3).
void ListSharcFXResources() {
  if (!MessageProc) return;
  for (int sharc = 0; sharc < 2; ++sharc) {
    MessageProc("SHARC " + std::to_string(sharc + 2));
    std::vector<std::string> lines;
    SharcFXResourceManager(sharc).ListResources(lines);
    for (const std::string& l : lines) MessageProc(l);
  }
}

// The rows a grid shows under its headers.
int GridPage(const ui::TStringGrid* g) {
  // Takes the header rows off the height and divides the rest by a row with its line. With height
  // 146, rows of 16 and lines of 1, 146 - 17 = 129 leaves 7 whole rows. The result is at least 1,
  // so callers can rely on a usable page.
  int h = g->Height();
  for (int r = 0; r < g->FixedRows && r < g->RowCount(); ++r) h -= g->RowHeights(r) + g->GridLineWidth;
  return std::max(1, h / (g->DefaultRowHeight() + g->GridLineWidth));
}

// A scroller just right of the grid, bound both ways: its value picks the
// first row shown under the headers, and the grid scrolled by itself moves
// it.
tVScroller32* GridScroller(ui::TWinControl* parent, ui::TStringGrid* g, const std::string& name) {
  auto* s = new tVScroller32(parent);
  s->Name = name;
  s->SetBounds(g->Left() + g->Width() + 1, g->Top(), 4, g->Height());
  s->SetParent(parent);
  s->SetPageSize(GridPage(g));
  s->SetCurveMax(float(std::max(g->RowCount() - 1, GridPage(g)) - 1));
  s->OnValueChange = [g, s](ui::TObject*) {
    // The last top row still fills the page: 21 rows with one header and a page of 8 give 13, so
    // rows 13 to 20 are shown. A larger scroller value is held there.
    const int lastTop = std::max(g->FixedRows, g->RowCount() - GridPage(g));
    g->SetTopRow(std::clamp(g->FixedRows + s->Value(), g->FixedRows, lastTop));
  };
  g->OnTopLeftChanged = [g, s](ui::TObject*) {
    // Scroller and grid set each other, so the value is written only when it differs; otherwise
    // the two handlers could keep calling one another.
    if (s->Value() != g->TopRow() - g->FixedRows) s->SetValue(g->TopRow() - g->FixedRows);
  };
  return s;
}

// The range follows the grid's rows (never fewer than a page); the row
// shown at the top stays where it was while it can.
void FitScroller(ui::TStringGrid* g, tVScroller32* s) {
  const int page = GridPage(g);
  s->SetPageSize(page);
  s->SetCurveMax(float(std::max(g->RowCount() - 1, page) - 1));
  // Set after page size and range, so that it is measured against the new limits and not the old
  // ones.
  s->SetValue(g->TopRow() - g->FixedRows);
}

void SetCell(ui::TStringGrid* g, int col, int row, const std::string& text) {
  std::string& cell = g->Cells(col, row);
  if (cell == text) return;  // unchanged cells are not written, so the list does not flicker
  cell = text;
  g->Invalidate();
}

std::string Fixed1(double v) {
  char text[24];
  std::snprintf(text, sizeof text, "%2.1f", v);
  return text;
}

}  // namespace

// Reads a number only behind "$" or "0x"; without a prefix the result is 0. Reading stops at the
// first character that is not a hex digit, so "$1G" gives 1, and "0x1F" gives 1 * 16 + 15 = 31.
// With more than eight digits only the last eight count, as the value wraps at 32 bits.
uint32_t HexFieldValue(const std::string& Text) {
  size_t from = 0;
  if (Text.rfind("$", 0) == 0)
    from = 1;
  else if (Text.rfind("0x", 0) == 0 || Text.rfind("0X", 0) == 0)
    from = 2;
  else
    return 0;
  uint32_t v = 0;
  for (size_t i = from; i < Text.size(); ++i) {
    const char ch = Text[i];
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      break;
    v = v * 16 + uint32_t(d);
  }
  return v;
}

tEngineFilterWords EngineFilterFromFields(const std::string& First, const std::string& Second) {
  tEngineFilterWords w;
  w.First = HexFieldValue(First);
  // A first word that fits in 16 bits is taken as the upper half alone: "0x2BC" becomes
  // 0x02BC0000. The second word is used as typed.
  if (w.First < 0x10000) w.First <<= 16;
  w.Second = HexFieldValue(Second);
  return w;
}

// Written with the prefix that HexFieldValue requires, so an unchanged field reads back as the
// same value.
std::string FilterFieldText(uint32_t Value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", Value);
  return text;
}

// Only the letter L counts as good; any other status is shown as two hex digits, so 0x4F gives
// "ERR 4F".
std::string AuroraText(uint8_t Status) {
  if (Status == 'L') return "OK";
  char text[16];
  std::snprintf(text, sizeof text, "ERR %02X", Status);
  return text;
}

// Both low bits must be set; one alone, as in flags 1, still reads "err".
std::string OptocoreLoopText(uint8_t Flags) { return (Flags & 3) == 3 ? "OK" : "err"; }

// Bit 4 is tested first, so a device with both bits set shows "aslp". With neither the cell stays
// blank.
std::string OptocoreActivityText(uint8_t Flags) {
  if (Flags & 4) return "aslp";
  if (Flags & 8) return "act";
  return "";
}

// The lowest byte is written first and the highest last. All bits clear or all bits set count as
// no address and give an empty text.
std::string HostAddressText(uint32_t Address) {
  if (Address == 0 || Address == 0xFFFFFFFFu) return "";
  return std::to_string(Address & 0xFF) + "." + std::to_string((Address >> 8) & 0xFF) + "." +
         std::to_string((Address >> 16) & 0xFF) + "." + std::to_string(Address >> 24);
}

// The last two decimal digits follow the point: 205 gives "2.05". Version 0 means none is known.
std::string OptocoreVersionText(int Version) {
  if (Version == 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", Version / 100, Version % 100);
  return text;
}

// The high byte of the word is shown plus one: letter A, figures 7 and word 0x0312 give
// "A07-0418". A letter code below '!' would be a blank or a control character, so a blank is
// printed.
std::string OptocoreSerialText(uint8_t Letter, uint8_t Figures, uint16_t Word) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%02d-%02d%02d", Letter < '!' ? ' ' : char(Letter), Figures, (Word >> 8) + 1,
                Word & 0xFF);
  return text;
}

// Ports 1 to 8 become "m1" to "m8", and 32 and 33 become "d1" and "d2". Ring ports are shown as
// ring and device: number 0 on the first ring gives "1.01", or "1.13" with the old firmware. Other
// ports get no text.
std::string RackPortIDText(int EnginePort) {
  if (EnginePort >= 1 && EnginePort <= 8) return "m" + std::to_string(EnginePort);
  if (EnginePort == 32 || EnginePort == 33) return "d" + std::to_string(EnginePort - 31);
  const uint8_t type = EnginePortType(EnginePort);
  if (type == PortType::OptocoreLoop1 || type == PortType::OptocoreLoop2) {
    // The old firmware numbers the ring's devices after its twelve engines.
    const int device = EnginePortNumber(EnginePort) + (OptocoreVersion == kOptocoreOldVersion ? 13 : 1);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", type - PortType::OptocoreLoop1 + 1, device);
    return text;
  }
  return "";
}

std::string RackCodeText(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return "";
  const tRackRec& r = RackTable[Rack];
  // A Nerida card in a card slot tells its code by its SPID version.
  const int slot = r.EnginePort - 32;
  if ((slot == 0 || slot == 1) && KCISlots[slot] && KCISlots[slot]->CardType == kNeridaCardType)
    return KCISlots[slot]->GetNeridaSpidVersion();
  const tBCDdate& d = r.DeviceData.AssemblyDate;
  std::string text = BCDDateToStr({d.Day, d.Month, uint8_t(d.Year), uint8_t(d.Year >> 8)});
  // The century is left out: "dd/mm/yy".
  if (text.size() >= 8) text.erase(6, 2);
  return text;
}

// Column counts from 1, as the card headings do, and out-of-range racks or columns give a blank,
// so the grid can ask for more columns than a rack has.
std::string RackCardColumnText(int Rack, int Column) {
  if (Rack < 0 || Rack >= kRackCount || Column < 1 || Column > kRackSlots) return "";
  const tRackRec& r = RackTable[Rack];
  if (IsInterfaceBoxType(r.RackType)) {
    // An interface box reports the cards it holds as words: the first two
    // by the device their card type stands for, then the words themselves.
    if (Column > 6) return "";
    const uint16_t word = r.DeviceData.SlotData[size_t(Column - 1)];
    // The card type sits in the high byte of the word; the later columns show the full word as a
    // decimal number.
    if (Column <= 2) return RackTypeName(KCICardTypeToIODeviceType(word >> 8));
    return std::to_string(word);
  }
  if (r.RackType == kVessikDevice) return "";
  const int card = RackSlotCardType(Rack, Column);
  return card > SocketTypeCode::LastNamed ? "" : SocketTypeShortName(card);
}

// Builds one line from the slot's name, versions, temperature and sample rate. A slot whose card
// type is 0 holds no card and gives an empty text.
std::string GetKCIStatus(tKCISlot& Slot) {
  if (Slot.CardType == 0) return "";
  // The device's name less its family word ("KCI ").
  const std::string device = RackTypeName(Slot.CardType + 20);
  // Skips four characters and keeps up to seven, so a name like "KCI Nerida" would give "Nerida",
  // put in capitals below.
  std::string name = device.size() > 4 ? device.substr(4, 7) : "";
  // The cast matters, because toupper is undefined for a negative char.
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  std::string text = name + "  (v" + std::to_string(Slot.CardVersion) + " " + Slot.FPGAVersion;
  if (Slot.CardType == kNeridaCardType) text += " SPID: v" + Slot.GetNeridaSpidVersion();
  // The literal is split before the C because C is a hex digit: written in one piece, it would be
  // read as part of the escape.
  return text + "), " + std::to_string(Slot.Temperature) + "\xC2\xB0" "C, " + std::to_string(Slot.CardSampleRate) + "Hz";
}

// The ends of the byte's range are shown as LO and HI. Between them a reading counts tenths, so 51
// gives "5.1", or whole volts where asked, so 48 gives "48".
std::string VoltageText(uint8_t Value, bool WholeVolts) {
  if (Value == 255) return "HI";
  if (Value == 0) return "LO";
  char text[16];
  if (WholeVolts)
    std::snprintf(text, sizeof text, "%2.0f", double(Value));
  else
    std::snprintf(text, sizeof text, "%2.1f", Value / 10.0);
  return text;
}

// A square-root scale that lifts small fills into view. 15.9687 is the root of 255, so a full
// queue gives 255; a fill of 64 gives 8 * 255 / 15.9687 = 127.75, rounded to 128, half the scale.
uint8_t TraceLevel(uint8_t Fill) {
  if (Fill == 0) return 0;
  const long level = std::lround(std::sqrt(double(Fill)) * 255.0 / 15.9687);
  return uint8_t(std::clamp(level, 0L, 255L));
}

// Rounds up and never below one pixel, so any value other than 0 is visible. At height 60, value 1
// gives 1, value 128 gives 30 and value 255 gives 59, which leaves the top row free.
int TraceBarHeight(uint8_t Value, int Height) {
  if (Value == 0 || Height <= 0) return 0;
  return std::min(Height, std::max(1, (Value * (Height - 1) + 255) / 256));
}

// ---- tTrace ----

tTrace::tTrace(ui::TComponent* Owner) : tIndicator32(Owner) {
  ControlType = ctIndicator;
  // The trace is only looked at, so it offers no area to touch.
  TouchRect = {};
}

void tTrace::SetBounds(int left, int top, int width, int height) {
  tIndicator32::SetBounds(left, top, width, height);
  // The buffer holds one value per pixel column. A change of width empties it and starts again,
  // while a move or a new height keeps the history. A negative width counts as 0.
  if (int(Values.size()) != std::max(width, 0)) {
    Values.assign(size_t(std::max(width, 0)), 0);
    InPos = 0;
    DrawPos = 0;
  }
}

// Values is a ring: InPos is the next place to write and also the oldest value once the ring has
// turned. Without any columns there is nothing to store, and the modulo below would divide by
// zero.
void tTrace::SetValue(int32_t v) {
  if (Values.empty()) return;
  Values[size_t(InPos)] = uint8_t(std::clamp(v, 0, 255));
  InPos = (InPos + 1) % int(Values.size());
  // DrawPos counts the columns from the left that can be kept from the last drawing. Each new
  // value pushes the picture one column left, so one column fewer is current at the right.
  if (DrawPos > 0) --DrawPos;
}

uint8_t tTrace::ColumnValue(int x) const {
  if (Values.empty()) return 0;
  // Column 0 reads the oldest value and the last column the newest: with width 4 and InPos 1, the
  // columns read places 1, 2, 3 and 0.
  return Values[size_t((x + InPos) % int(Values.size()))];
}

// Draws a single column in full, so it can be repeated on its own without clearing the trace
// first.
void tTrace::PaintPoint(int x) {
  if (!Canvas) return;
  const int w = int(Values.size());
  const int index = (x + InPos) % std::max(w, 1);
  const int h = Height();
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  // The grid line goes by the place in the ring and not by the screen column, so it travels left
  // with the values. The value stored in such a place is covered by the line.
  if (index % 8 == 0) {
    Canvas->Brush.Color = kGridColour;
    Canvas->FillRect(gfx::Bounds(Left() + x, Top(), 1, h));
    return;
  }
  const int bar = TraceBarHeight(ColumnValue(x), h);
  Canvas->Brush.Color = gfx::clBlack;
  // Black above and the bar below together cover the column's full height, so nothing of an older
  // picture remains.
  Canvas->FillRect(gfx::Bounds(Left() + x, Top(), 1, h - bar));
  Canvas->Brush.Color = kBarColour;
  if (bar > 0) Canvas->FillRect(gfx::Bounds(Left() + x, Top() + h - bar, 1, bar));
  // The grey dots mark every 8th row above the bar.
  Canvas->Brush.Color = kGridColour;
  for (int row = 7; row < h - bar; row += 8) Canvas->FillRect(gfx::Bounds(Left() + x, Top() + row, 1, 1));
}

void tTrace::Paint() {
  if (!IsVisible()) return;
  for (int x = 0; x < int(Values.size()); ++x) PaintPoint(x);
  // The whole trace is now current, so UpdatePaint has nothing to do until another value arrives.
  DrawPos = int(Values.size());
}

// Brings the picture up to date after new values without repainting the rest. With width 200 and
// three new values DrawPos is 197: each row's 197 pixels from column 3 on move to column 0, and
// columns 197 to 199 are drawn.
void tTrace::UpdatePaint() {
  if (!IsVisible() || DrawPos >= int(Values.size())) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  // The drawn picture moves left by the new columns and only those are
  // drawn; where the control is not wholly in view it is drawn again whole.
  const int w = int(Values.size()), h = Height();
  int from = 0;
  gfx::TBitmap32* b = Canvas ? Canvas->Bitmap() : nullptr;
  const gfx::TRect clip = Canvas ? Canvas->ClipRect() : gfx::TRect{};
  const int bx = Canvas ? Canvas->Origin().X + Left() : 0, by = Canvas ? Canvas->Origin().Y + Top() : 0;
  // Shifting pixels is right only if the old picture is complete. If part of the trace is clipped
  // or lies outside the bitmap, from stays 0 and every column is drawn; the row pointers also have
  // to stay inside the bitmap.
  if (b && clip.Contains(Left(), Top()) && clip.Contains(Left() + w - 1, Top() + h - 1) && bx >= 0 && by >= 0 &&
      bx + w <= b->Width() && by + h <= b->Height()) {
    const int moved = w - DrawPos;
    for (int y = 0; y < h; ++y) {
      gfx::TColor32* row = b->ScanLine(by + y) + bx;
      // Source and target overlap, which memmove allows and memcpy does not. When a full width of
      // new values has come in, DrawPos is 0 and nothing is moved.
      std::memmove(row, row + moved, size_t(w - moved) * sizeof(gfx::TColor32));
    }
    from = DrawPos;
  }
  for (int x = from; x < w; ++x) PaintPoint(x);
  DrawPos = int(Values.size());
  // Reports the whole rectangle, since the shift has changed the older columns too.
  dd.Drawn(BoundsRect());
}

// ---- The panel ----

namespace {

// Any text in the logging setting turns service mode on. It decides about the logging page and
// about the service controls on the engine page.
bool ServiceMode() { return !IniSettings.Logging.empty(); }

// Paired by index with kLoggingSubIDs, so both lists must be kept in the same order. GetValues
// also reaches the last two buttons as 9 and 10.
const char* const kLoggingCaptions[TDiagnosticsForm::kLoggingButtonCount] = {
    "Audio Messages",   "Serial Messages", "Error Messages", "Tally Messages", "Network Messages", "Waves Messages",
    "Opto Messages",    "OSC Messages",    "KCI Messages",   "All Messages",   "Include Meters"};

// Maps a command number to the switch it sets, so that a button can show the state. Numbers
// without a switch give null, and the caller must test for it.
const std::atomic<bool>* LoggingSwitchOf(uint16_t sub) {
  switch (sub) {
    case 1: return &Logging.Engine;
    case 2: return &Logging.Serial;
    case 3: return &Logging.SurfaceErrors;
    case 4: return &Logging.RTTrace;
    case 5: return &Logging.Network;
    case 6: return &Logging.PluginServer;
    case 7: return &Logging.Optocore;
    case 10: return &Logging.RelayTraffic;
    case 11: return &Logging.CardSlots;
    case 12: return &Logging.AllEngine;
    case 13: return &Logging.EngineMeters;
    default: return nullptr;
  }
}

constexpr int kPortRows = 8;
constexpr int kIOCardColumns = 16;
constexpr int kOptocoreRows = 24;

}  // namespace

// Makes the controls of all pages, including those FormCreate may take out again, so the code here
// need not ask what applies. The readouts stay empty until GetValues runs.
TDiagnosticsForm::TDiagnosticsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "DiagnosticsForm", kLeft, kTop, kWidth, kHeight) {
  SetColor(kDiagPanelColour);
  SetTitle("Diagnostics");
  Pages = new tPageControl32(this);
  Pages->Name = "PageControl";
  Pages->SetBounds(8, 36, kWidth - 16, kHeight - 44);
  Pages->ActiveTabColour = kDiagPanelColour;
  Pages->SetParent(this);
  Pages->OnChange = [this](ui::TObject*) {
    // The page is remembered by its caption and not its index, because indexes shift when
    // FormCreate removes a page.
    if (Pages->ActivePageIndex() >= 0) DiagnosticsPageShown = Pages->PageCaption(Pages->ActivePageIndex());
    GetValues();
  };
  ConsolePage = Pages->AddPage("Console");
  EnginePage = Pages->AddPage("Engine");
  AudioIOPage = Pages->AddPage("Audio I/O");
  OptocorePage = Pages->AddPage("Optocore");
  QueuesPage = Pages->AddPage("Queues");
  LoggingPage = Pages->AddPage("Logging");

  // ---- Console page ----
  ui::TFrame* p = ConsolePage;
  PanelText(p, "SupplyTitle", "Console supplies", 16, 8, 150, true);
  PanelText(p, "PSUACaption", "PSU A", 80, 28, 50);
  PanelText(p, "PSUBCaption", "PSU B", 140, 28, 50);
  const char* const psuRows[3] = {"5V", "+12V", "-12V"};
  for (int r = 0; r < 3; ++r) {
    PanelText(p, "PSURow" + std::to_string(r), psuRows[r], 16, 48 + r * 20, 60);
    // Supply and row make the index s * 3 + r, in the order of PSUReadings: the +12V of PSU B is 1
    // * 3 + 1 = 4.
    for (int s = 0; s < 2; ++s)
      PSUValues[size_t(s * 3 + r)] =
          Readout(p, "PSUValue" + std::to_string(s * 3 + r), 80 + s * 60, 48 + r * 20, 50);
  }
  PanelText(p, "LocalIOTitle", "Local IO supplies", 230, 8, 150, true);
  PanelText(p, "LocalIOACaption", "A", 300, 28, 50);
  PanelText(p, "LocalIOBCaption", "B", 360, 28, 50);
  const char* const ioRows[4] = {"5V", "+15V", "-15V", "48V"};
  for (int r = 0; r < 4; ++r) {
    LocalIOCaptions[size_t(r)] = PanelText(p, "LocalIORow" + std::to_string(r), ioRows[r], 230, 48 + r * 20, 60);
    // Here the index is s * 4 + r, and GetValues adds 6 to pass the console's own readings: the
    // 48V of supply B is 7 and shows PSUReadings[13].
    for (int s = 0; s < 2; ++s)
      LocalIOValues[size_t(s * 4 + r)] =
          Readout(p, "LocalIOValue" + std::to_string(s * 4 + r), 300 + s * 60, 48 + r * 20, 50);
  }
  const char* const consoleRows[6] = {"IP address", "sample rate", "QF count", "engine msg errors", "engine",
                                      "optical comms"};
  // Addresses of the member pointers, so the loop can fill the members in. The order must follow
  // the captions above.
  tKXLabel32** consoleValues[6] = {&IPAddressText, &ConsoleSampleRateText, &QFCountText,
                                   &EngineErrorsText, &ConsoleWheelText, &OpticalRingText};
  for (int r = 0; r < 6; ++r) {
    PanelText(p, "ConsoleRow" + std::to_string(r), consoleRows[r], 460, 8 + r * 20, 120);
    *consoleValues[r] = Readout(p, "ConsoleValue" + std::to_string(r), 590, 8 + r * 20, 130);
  }
  ConsoleWheel = WheelIndicator(p, "ConsoleWheel", 590, 8 + 4 * 20);
  // Makes room for the wheel at the left of the row but keeps the right edge: 590 + 130 and 612 +
  // 108 are both 720.
  ConsoleWheelText->SetBounds(612, ConsoleWheelText->Top(), 108, ConsoleWheelText->Height());
  // The links: 1 (green) working, 2 (orange) not.
  const char* const linkNames[4] = {"engine link", "host board", "engine start", "surface ports"};
  for (int i = 0; i < 4; ++i) {
    auto* l = new tIndicator32(p);
    l->Name = "LinkIndicator" + std::to_string(i);
    l->SetBounds(16 + i * 130, 129, 14, 14);
    l->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
    l->SetGlyphShared(true);
    l->SetNumGlyphs(4);
    l->TouchRect = {};
    l->SetParent(p);
    LinkIndicators[size_t(i)] = l;
    PanelText(p, "LinkCaption" + std::to_string(i), linkNames[i], 34 + i * 130, 128, 100);
  }
  InternalLightButton = PageButton(p, "InternalLight", "Internal_Light", 610, 230, 100, 40, true);
  InternalLightButton->OnChange = [](ui::TObject*) {
    // Goes through the command with -1, which means toggle, so the network gets it too; the
    // command then calls GetValues, and the button shows the real state.
    if (CommandList) CommandList->Execute(kDiagnosticsGroup, 9, 0, -1, true);
  };
  PanelText(p, "PortsTitle", "Surface ports", 16, 150, 150, true);
  PortsGrid = PageGrid(p, "PortsGrid", gfx::Bounds(16, 170, 584, 16 * (kPortRows + 1) + 2),
                       {{"port", 50}, {"hardware", 170}, {"id", 70}, {"code", 110}, {"A", 60}, {"B", 60},
                        {"temp", 60}},
                       kPortRows);
  // The port numbers never change, so they are written once; GetValues fills and clears only
  // columns 1 to 6.
  for (int r = 0; r < kPortRows; ++r) PortsGrid->Cells(0, r + 1) = std::to_string(r);
  PanelText(p, "AverageTempCaption", "average temp", 610, 170, 100);
  AverageTempText = Readout(p, "AverageTempText", 610, 190, 100);

  // ---- Engine page ----
  p = EnginePage;
  PanelText(p, "AuroraTitle", "Aurora links", 16, 8, 150, true);
  const char* const auroraRows[4] = {"1 > 2", "2 > 1", "1 > 3", "3 > 1"};
  for (int r = 0; r < 4; ++r) {
    PanelText(p, "AuroraRow" + std::to_string(r), auroraRows[r], 16, 28 + r * 20, 60);
    AuroraValues[size_t(r)] = Readout(p, "AuroraValue" + std::to_string(r), 80, 28 + r * 20, 80);
  }
  const char* const engineRows[6] = {"sample rate", "video reference", "meters", "", "MADI detected", "engine"};
  tKXLabel32** engineValues[6] = {&EngineSampleRateText, &VideoText, &MeterCountText,
                                  &MeterOverflowText, &MADIText, &EngineWheelText};
  for (int r = 0; r < 6; ++r) {
    // Row 3 has no caption and a wider readout, as it shows a sentence only when there are too
    // many meters.
    if (*engineRows[r]) PanelText(p, "EngineRow" + std::to_string(r), engineRows[r], 200, 8 + r * 20, 110);
    *engineValues[r] = Readout(p, "EngineValue" + std::to_string(r), 320, 8 + r * 20, r == 3 ? 200 : 110);
  }
  EngineWheel = WheelIndicator(p, "EngineWheel", 320, 8 + 5 * 20);
  EngineWheelText->SetBounds(342, EngineWheelText->Top(), 88, EngineWheelText->Height());
  PanelText(p, "EnvironmentTitle", "Environment", 540, 8, 150, true);
  PanelText(p, "Board5VCaption", "5V", 540, 28, 40);
  Board5VText = Readout(p, "Board5VText", 590, 28, 60);
  PanelText(p, "Board12VCaption", "12V", 540, 48, 40);
  Board12VText = Readout(p, "Board12VText", 590, 48, 60);
  PanelText(p, "HostTitle", "Engine host", 200, 150, 150, true);
  const char* const hostRows[6] = {"version", "status", "IP address", "FPGA", "temperature", "engine FPGAs"};
  tKXLabel32** hostValues[6] = {&HostVersionText, &HostStatusText, &HostIPText,
                                &HostFPGAText,    &HostTempText,   &EngineTempsText};
  for (int r = 0; r < 6; ++r) {
    PanelText(p, "HostRow" + std::to_string(r), hostRows[r], 200, 170 + r * 20, 110);
    *hostValues[r] = Readout(p, "HostValue" + std::to_string(r), 320, 170 + r * 20, 200);
  }
  CodeTitle = PanelText(p, "CodeTitle", "Engine Code", 530, 150, 150, true);
  PanelText(p, "SharcCaption", "SHARC", 596, 170, 60);
  PanelText(p, "FPGACaption", "FPGA", 666, 170, 50);
  const char* const codeRows[3] = {"1. core", "2. channel", "3. channel"};
  // Row and column make the index r * 2 + k, the order in which GetValues reads the code dates:
  // the SHARC and FPGA of row 3 are 4 and 5.
  for (int r = 0; r < 3; ++r) {
    PanelText(p, "CodeRow" + std::to_string(r), codeRows[r], 530, 190 + r * 20, 64);
    for (int k = 0; k < 2; ++k)
      CodeDateValues[size_t(r * 2 + k)] =
          Readout(p, "CodeDate" + std::to_string(r * 2 + k), 596 + k * 70, 190 + r * 20, 66);
  }
  PanelText(p, "ResourcesTitle", "Resources", 16, 150, 150, true);
  const char* const resourceRows[5] = {"routing", "bussing", "delays 1", "delays 2", "delays 3"};
  for (int r = 0; r < 5; ++r) {
    PanelText(p, "ResourceRow" + std::to_string(r), resourceRows[r], 16, 170 + r * 20, 80);
    ResourceValues[size_t(r)] = Readout(p, "ResourceValue" + std::to_string(r), 100, 170 + r * 20, 60);
  }
  PanelText(p, "PivexTitle", "Pivex processors", 16, 290, 150, true);
  const char* const pivexRows[3] = {"bank 1", "bank 2", "total"};
  for (int r = 0; r < 3; ++r) {
    PanelText(p, "PivexRow" + std::to_string(r), pivexRows[r], 16, 310 + r * 20, 80);
    PivexValues[size_t(r)] = Readout(p, "PivexValue" + std::to_string(r), 100, 310 + r * 20, 60);
  }
  PanelText(p, "DelaysTitle", "Delays in use", 200, 290, 150, true);
  const char* const delayRows[3] = {"inputs", "outputs", "matrix nodes"};
  for (int r = 0; r < 3; ++r) {
    DelayCaptions[size_t(r)] = PanelText(p, "DelayRow" + std::to_string(r), delayRows[r], 200, 310 + r * 20, 110);
    DelayValues[size_t(r)] = Readout(p, "DelayValue" + std::to_string(r), 320, 310 + r * 20, 60);
  }
  PanelText(p, "PellarkTitle", "Pellark channels", 530, 270, 150, true);
  const char* const pellarkRows[2] = {"in use", "remaining"};
  for (int r = 0; r < 2; ++r) {
    PanelText(p, "PellarkRow" + std::to_string(r), pellarkRows[r], 530, 290 + r * 20, 80);
    PellarkValues[size_t(r)] = Readout(p, "PellarkValue" + std::to_string(r), 620, 290 + r * 20, 60);
  }
  const char* const serviceCaptions[kEngineServiceCount] = {"Reboot_Engine Only", "Reset_Engine",
                                                            "Clear &_Reboot Engine", "Resend All_Parameters"};
  // EngineServiceChange tells the buttons apart by their position in this array, so the captions
  // must stay in the order of the es constants.
  for (int i = 0; i < kEngineServiceCount; ++i) {
    EngineServiceButtons[size_t(i)] =
        PageButton(p, "EngineService" + std::to_string(i), serviceCaptions[i], 16 + i * 150, 400, 136, 48, false);
    EngineServiceButtons[size_t(i)]->OnChange = [this](ui::TObject* s) { EngineServiceChange(s); };
  }

  // ---- Audio I/O page ----
  {
    std::vector<std::pair<std::string, int>> columns = {
        {"port:name", 88}, {" id", 28}, {"ok", 22}, {"ch", 22}, {"  code", 54}};
    // Sixteen card columns, numbered 1 to 8 twice.
    for (int i = 0; i < kIOCardColumns; ++i) columns.push_back({"  " + std::to_string(i % 8 + 1), 16});
    // Four voltages for each of two supplies, in the order GetValues uses. They begin at column 5
    // + 16 = 21.
    for (const char* supply : {"+5V", "+7V", "+15V", "-15V", "+5V", "+7V", "+15V", "-15V"})
      columns.push_back({supply, 28});
    // Starts with a single row, and GetValues adds rows as it finds racks.
    IOGrid = PageGrid(AudioIOPage, "IOGrid", gfx::Bounds(8, 8, kWidth - 32, kHeight - 44 - 88), columns, 1);
    IOScroller = GridScroller(AudioIOPage, IOGrid, "IOScroller");
    const int top = IOGrid->Top() + IOGrid->Height() + 12;
    for (int slot = 0; slot < 2; ++slot) {
      auto* l = new tIndicator32(AudioIOPage);
      l->Name = "KCIIndicator" + std::to_string(slot);
      l->SetBounds(8, top + slot * 22 + 2, 14, 14);
      l->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
      l->SetGlyphShared(true);
      l->SetNumGlyphs(4);
      l->TouchRect = {};
      l->SetParent(AudioIOPage);
      KCIIndicators[size_t(slot)] = l;
      PanelText(AudioIOPage, "KCICaption" + std::to_string(slot), "card slot " + std::to_string(slot + 1), 28,
                top + slot * 22, 80);
      KCIStatusTexts[size_t(slot)] = Readout(AudioIOPage, "KCIStatus" + std::to_string(slot), 110, top + slot * 22, 600);
    }
  }

  // ---- Optocore page ----
  for (int loop = 0; loop < kOptocoreLoops; ++loop) {
    PanelText(OptocorePage, "RingTitle" + std::to_string(loop), "Ring " + std::to_string(loop + 1), 8 + loop * 366,
            8, 100, true);
    OptocoreGrids[size_t(loop)] =
        PageGrid(OptocorePage, "OptocoreGrid" + std::to_string(loop), gfx::Bounds(8 + loop * 366, 28, 350, 420),
                 {{"id", 26}, {"type", 90}, {"pr", 22}, {"h/w", 36}, {"f/w", 36}, {"serial num", 70},
                  {"loop", 34}, {"act", 34}},
                 kOptocoreRows);
    OptocoreScrollers[size_t(loop)] =
        GridScroller(OptocorePage, OptocoreGrids[size_t(loop)], "OptocoreScroller" + std::to_string(loop));
  }
  NetCommanderIndicator = new tIndicator32(OptocorePage);
  NetCommanderIndicator->Name = "NetCommanderIndicator";
  NetCommanderIndicator->SetBounds(8, 458, 14, 14);
  NetCommanderIndicator->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
  NetCommanderIndicator->SetGlyphShared(true);
  NetCommanderIndicator->SetNumGlyphs(4);
  NetCommanderIndicator->TouchRect = {};
  NetCommanderIndicator->SetParent(OptocorePage);
  NetCommanderCaption = PanelText(OptocorePage, "NetCommanderCaption", "net com", 26, 457, 100);

  // ---- Queues page ----
  for (int i = 0; i < kTraceCount; ++i) {
    // The traces fill two columns row by row: trace 5 stands in column 1 of row 2.
    const int column = i % 2, row = i / 2;
    const int left = 40 + column * (kTraceWidth + 100), top = 26 + row * (kTraceHeight + 22);
    NewPanelCaption(QueuesPage, std::string("TraceCaption") + std::to_string(i), kTraceNames[i], left, top - 18,
                    200, kDiagCaptionText, true);
    auto* bevel = new tKXBevel32(QueuesPage);
    bevel->Name = std::string("TraceBevel") + std::to_string(i);
    bevel->SetBounds(left - 2, top - 2, kTraceWidth + 4, kTraceHeight + 4);
    bevel->SetColor(gfx::clBlack);
    bevel->SetBorderSize(1);
    bevel->TouchRect = {};
    bevel->SetParent(QueuesPage);
    auto* t = new tTrace(QueuesPage);
    t->Name = std::string("Trace") + std::to_string(i);
    t->SetBounds(left, top, kTraceWidth, kTraceHeight);
    t->SetParent(QueuesPage);
    Traces[size_t(i)] = t;
    // The quarter-full mark: half the height on the square-root scale.
    NewPanelCaption(QueuesPage, std::string("QuarterMark") + std::to_string(i), "25%", left + kTraceWidth + 6,
                    top + kTraceHeight / 2 - 8, 40, kDiagCaptionText);
  }
  // The surface ports' own fills, beside the captions of their traces.
  FromSurfaceText = NewPanelCaption(QueuesPage, "FromSurfaceText", "", Traces[0]->Left() + 110,
                                    Traces[0]->Top() - 18, kTraceWidth - 110, kDiagValueText);
  EngineQueuesText = NewPanelCaption(QueuesPage, "EngineQueuesText", "", Traces[trEngine]->Left() + 110,
                                     Traces[trEngine]->Top() - 18, kTraceWidth - 110, kDiagValueText);
  ToSurfaceText = NewPanelCaption(QueuesPage, "ToSurfaceText", "", Traces[1]->Left() + 110, Traces[1]->Top() - 18,
                                  kTraceWidth - 110, kDiagValueText);

  // ---- Logging page ----
  for (int i = 0; i < kLoggingButtonCount; ++i) {
    auto* b = PageButton(LoggingPage, "Logging" + std::to_string(kLoggingSubIDs[i]), kLoggingCaptions[i],
                         16 + (i % 4) * 130, 12 + (i / 4) * 52, 120, 44, true);
    // Group and command number share one word, the group in the upper half: command 5 gives
    // 0x02BC0005. CommandButtonChange is called with the button when it changes.
    b->SetMessageHeader(uint32_t(kDiagnosticsGroup) << 16 | kLoggingSubIDs[i]);
    b->OnChange = [this](ui::TObject* s) { LoggingButtonChange(s); };
    LoggingButtons[size_t(i)] = b;
  }
  // Takes the free twelfth place beside the eleven logging buttons, in column 3 of row 2.
  CycleMetersButton = PageButton(LoggingPage, "CycleMeters", "Cycle Meters", 16 + 3 * 130, 12 + 2 * 52, 120, 44, true);
  CycleMetersButton->OnChange = [this](ui::TObject*) { DMAList.SetCycleMeters(CycleMetersButton->Value() != 0); };
  ListMetersButton = PageButton(LoggingPage, "ListMeters", "List Meters", 16 + 4 * 130, 12 + 2 * 52, 120, 44, false);
  ListMetersButton->OnChange = [](ui::TObject*) { DMAList.Report(); };
  ListSharcResourcesButton =
      PageButton(LoggingPage, "ListSharcResources", "List Sharc_FX_Resources", 16 + 4 * 130, 12, 120, 44, false);
  ListSharcResourcesButton->OnChange = [](ui::TObject*) { ListSharcFXResources(); };
  RemoteDevicesButton =
      PageButton(LoggingPage, "RemoteDevices", "Remote Devices", 16 + 4 * 130, 12 + 52, 120, 44, true);
  RemoteDevicesButton->OnChange = [this](ui::TObject*) { IODeviceManager.Logging = RemoteDevicesButton->Value() != 0; };
  SpecificMessageButton = PageButton(LoggingPage, "SpecificMessage", "Specific_Message", 16, 200, 120, 44, true);
  SpecificMessageButton->OnChange = [this](ui::TObject* s) { SpecificMessageChange(s); };
  for (int i = 0; i < 2; ++i) {
    FilterFields[size_t(i)] = FieldLabel(LoggingPage, "FilterField" + std::to_string(i), 150 + i * 130, 212, 120);
  }
  PanelText(LoggingPage, "FilterHint", "leave Chan/PBB blank for any", 150, 236, 250);
  PanelText(LoggingPage, "SendCaption", "Send 0..255", 16, 270, 100, true);
  PanelText(LoggingPage, "SendHeaderCaption", "with header", 150, 270, 120);
  SendRotary = new tRotary32(LoggingPage);
  SendRotary->Name = "SendRotary";
  SendRotary->SetBounds(16, 292, 40, 40);
  // The top value of 255 agrees with the caption above the control.
  SendRotary->SetCurveMax(255);
  SendRotary->SetParent(LoggingPage);
  SendRotary->OnChange = [this](ui::TObject* s) { SendValueChange(s); };
  SendValueText = Readout(LoggingPage, "SendValueText", 64, 304, 60);
  for (int i = 0; i < 2; ++i)
    HeaderFields[size_t(i)] = FieldLabel(LoggingPage, "HeaderField" + std::to_string(i), 150 + i * 130, 302, 120);
  SendCommandsButton = PageButton(LoggingPage, "SendCommands", "Send_Commands", 16, 362, 120, 44, false);
  SendCommandsButton->OnChange = [this](ui::TObject* s) { SendCommandsChange(s); };
  PanelText(LoggingPage, "CommandsHint", "0x00000000 then value as hex (0x), dec or float (.)", 150, 340, 400);
  for (int i = 0; i < kCommandLines; ++i)
    CommandLines[size_t(i)] = FieldLabel(LoggingPage, "CommandLine" + std::to_string(i), 150, 362 + i * 22, 400);

  // Closed as the command closes it, so that the peers' panels close too.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    // The explicit 0 closes in any case, where -1 would toggle.
    if (CommandList) CommandList->Execute(kDiagnosticsGroup, 0, 0, 0, true);
  };
}

TDiagnosticsForm::~TDiagnosticsForm() {
  // Clears the global only if it still points to this form, so that a panel opened since is not
  // lost.
  if (DiagnosticsForm == this) DiagnosticsForm = nullptr;
}

// Must run once after the constructor and before the panel is shown. It fits the pages to the
// mode, the console and the ring, and from here on some members can be null.
void TDiagnosticsForm::FormCreate() {
  const bool service = ServiceMode();
  // Console page.
  // The light is the surface screens' side bars: none, no button.
  InternalLightButton->SetVisible(dynamic_cast<tSurfaceForm*>(ScreenForms[1]) != nullptr);
  // The modulo keeps the port number inside the version table whatever value the port holds. A
  // code version below 100 changes the middle two captions from 15V to 12V.
  const bool oldLocalIO = SurfaceCodeVersion[LocalIOPort.load() % kMaxSurfacePorts] < 100;
  LocalIOCaptions[1]->SetCaption(oldLocalIO ? "+12V" : "+15V");
  LocalIOCaptions[2]->SetCaption(oldLocalIO ? "-12V" : "-15V");
  // Engine page: the service buttons and the engine's resources only in
  // service mode; the computer's supplies only where a board library reads
  // them.
  for (tKXButton32* b : EngineServiceButtons) b->SetVisible(service);
  for (tKXLabel32* l : ResourceValues) l->SetVisible(service && !NoEngine);
  MADIText->SetVisible(service && !NoEngine);
  for (int i = 0; i < 3; ++i) {
    // The matrix's node delays only where the console has the matrix.
    const bool shown = service && (i < 2 || MaxMatrixSize(ConsoleType) > 0);
    DelayCaptions[size_t(i)]->SetVisible(shown);
    DelayValues[size_t(i)]->SetVisible(shown);
  }
  const bool board = BoardLibraryInUse();
  Board5VText->SetVisible(board);
  Board12VText->SetVisible(board);
  // Optocore and Logging pages only where they apply.
  if (!OptocoreEnabled) {
    // The pointers are cleared together with the page, as its controls must not be used again.
    // GetValues tests the first grid and ShowOptocoreNetCommander the indicator.
    Pages->RemovePage(OptocorePage);
    OptocorePage = nullptr;
    OptocoreGrids = {};
    OptocoreScrollers = {};
    NetCommanderIndicator = nullptr;
    NetCommanderCaption = nullptr;
  } else {
    // Older ring firmware has no net commander.
    NetCommanderIndicator->SetVisible(OptocoreVersion > kOptocoreOldVersion);
    NetCommanderCaption->SetVisible(OptocoreVersion > kOptocoreOldVersion);
  }
  if (!service) {
    // The same for this page: GetValues tests LoggingPage before it uses any of these buttons, so
    // the pointers have to be cleared as one set.
    Pages->RemovePage(LoggingPage);
    LoggingPage = nullptr;
    LoggingButtons = {};
    SpecificMessageButton = nullptr;
    CycleMetersButton = nullptr;
    ListMetersButton = nullptr;
    ListSharcResourcesButton = nullptr;
    RemoteDevicesButton = nullptr;
    SendRotary = nullptr;
    SendValueText = nullptr;
    FilterFields = {};
    HeaderFields = {};
    CommandLines = {};
    SendCommandsButton = nullptr;
  } else {
    // Shows the filter in force, which may have been set before this panel was opened.
    FilterFields[0]->SetCaption(FilterFieldText(EngineLogFilter.Word1()));
    FilterFields[1]->SetCaption(FilterFieldText(EngineLogFilter.Word2()));
  }
  // The wheels start at rest; the tick turns the shown one.
  TurnWheel(ConsoleWheel, ConsoleWheelText, false);
  TurnWheel(EngineWheel, EngineWheelText, false);
  for (int i = 0; i < Pages->PageCount(); ++i)
    if (Pages->PageCaption(i) == DiagnosticsPageShown) Pages->SetActivePageIndex(i);
  TTouchForm::FormCreate();
}

// Takes a fresh copy of everything shown, whichever page is in front, and may be called at any
// time after FormCreate. Grid cells are written through SetCell, so calling it often costs little
// drawing.
void TDiagnosticsForm::GetValues() {
  // Console page.
  for (int i = 0; i < 6; ++i) PSUValues[size_t(i)]->SetCaption(VoltageText(PSUReadings[i]));
  // Every fourth value is a 48V reading in whole volts; the others are in tenths.
  for (int i = 0; i < 8; ++i)
    LocalIOValues[size_t(i)]->SetCaption(VoltageText(PSUReadings[6 + i], i % 4 == 3));
  if (NoSurface != 1) {  // a windowed run has none of these links
    // Indicator value 1 is the good state and 2 the bad one, so 0 is left for links that were not
    // looked at.
    LinkIndicators[0]->SetValue(EngineMessengerForm && EngineMessengerForm->IsConnected() ? 1 : 2);
    LinkIndicators[1]->SetValue(EngineHost && EngineHost->DeviceID != 0 && EngineHost->FirmwareVersion != 0 ? 1 : 2);
    if (!NoEngine) LinkIndicators[2]->SetValue(Engine_DatesValid() ? 1 : 2);
    LinkIndicators[3]->SetValue(SurfacePortsOpen.load() ? 1 : 2);
  }
  IPAddressText->SetCaption(LocalIPAddress);
  InternalLightButton->SetValue(InternalLightOn() ? 1 : 0);
  // Without an engine, or before it has reported a rate, the console's own setting is shown
  // instead.
  const double rate = (NoEngine || EngineSampleRates[0] <= 0) ? double(ConsoleRec.SampleFrequency)
                                                               : double(EngineSampleRates[0]);
  ConsoleSampleRateText->SetCaption(std::to_string(int(std::lround(rate))));
  QFCountText->SetCaption(std::to_string(TickCount.load()));
  EngineErrorsText->SetCaption(EngineSequenceErrorCount ? std::to_string(EngineSequenceErrorCount) : "none");
  if (OptocoreEnabled) {
    // The ring number counts from 0 and is shown from 1. A number outside the ring's devices means
    // there is none, and the text is left blank.
    const uint8_t own = OwnOptocoreID[0];
    OpticalRingText->SetCaption(own < kOptocoreDevices ? "device " + std::to_string(own + 1) + ", " +
                                                             OptocoreLoopSpeedName(0) + " " +
                                                             OptocoreSampleRateName(0)
                                                       : "");
  }
  if (PortsGrid->RowCount() > 1) {
    int temps = 0, tempSum = 0;
    for (int port = 0; port < kPortRows; ++port) {
      const int row = port + 1;
      // A port that is not online has its columns emptied, so that nothing of a unit that has gone
      // stays on show.
      if (port >= kMaxSurfacePorts || !SurfacePortOnline(port)) {
        for (int c = 1; c < 7; ++c) SetCell(PortsGrid, c, row, "");
        continue;
      }
      const uint16_t word = SurfaceDeviceType[port].load();
      const uint8_t status = SurfaceDeviceStatus[port];
      SetCell(PortsGrid, 1, row, SurfaceSectionName(word));
      SetCell(PortsGrid, 2, row, std::to_string(word));
      SetCell(PortsGrid, 3, row, std::to_string(SurfaceCodeVersion[port]));
      // Each of the two lines has an active bit and a connected bit four places higher, and active
      // wins: status 0x21 shows "act" for A and "con" for B.
      SetCell(PortsGrid, 4, row, (status & 1) ? "act" : (status & 0x10) ? "con" : "");
      SetCell(PortsGrid, 5, row, (status & 2) ? "act" : (status & 0x20) ? "con" : "");
      const uint16_t temp = SurfaceTemperature[port];
      SetCell(PortsGrid, 6, row, temp ? std::to_string(temp) : "");
      // A temperature of 0 means no reading and stays out of the average. The division drops the
      // fraction, so 31 and 34 give 32.
      if (temp) {
        ++temps;
        tempSum += temp;
      }
    }
    AverageTempText->SetCaption(temps ? std::to_string(tempSum / temps) + "\xC2\xB0" "C" : "");
  }

  // Engine page.
  for (int i = 0; i < 4; ++i) {
    tKXLabel32* l = AuroraValues[size_t(i)];
    // Without an engine the status bytes say nothing, so the texts are blank and not red errors.
    if (NoEngine) {
      l->SetCaption("");
      continue;
    }
    l->SetCaption(AuroraText(EngineAuroraStatus[i]));
    l->Font.Color = EngineAuroraStatus[i] == 'L' ? kOKColour : kErrColour;
  }
  EngineSampleRateText->SetCaption(EngineSampleRates[0] > 0 ? std::to_string(int(std::lround(EngineSampleRates[0])))
                                                            : "");
  VideoText->SetCaption(Engine_VideoRateName());
  MeterCountText->SetCaption(std::to_string(DMAList.MeterCount()));
  MeterOverflowText->SetCaption(DMAList.Overflowed ? "maximum meters exceeded" : "");
  std::string madi;
  // Written from bit 7 down to bit 0, so 0x05 reads "00000101".
  for (int bit = 7; bit >= 0; --bit) madi += (EngineMADIDetected >> bit) & 1 ? '1' : '0';
  MADIText->SetCaption(madi);
  const int pivex1 = EngineChannelsUsed(kPivexChannelPool, 0, kPivexFirstBankProcessors);
  const int pivex2 = EngineChannelsUsed(kPivexChannelPool, 1, 256);
  PivexValues[0]->SetCaption(std::to_string(pivex1));
  PivexValues[1]->SetCaption(std::to_string(pivex2));
  PivexValues[2]->SetCaption(std::to_string(pivex1 + pivex2));
  for (int i = 0; i < kDelayClasses; ++i) DelayValues[size_t(i)]->SetCaption(std::to_string(DelayClasses[size_t(i)].InUse));
  const int pellarkLeft = VorneChannelAllocator().ChannelsAvailable;
  // The allocator knows only what is left, so the number in use is the total less that. A negative
  // total is taken as 0.
  PellarkValues[0]->SetCaption(std::to_string(std::max(VorneChannelCount, 0) - pellarkLeft));
  PellarkValues[1]->SetCaption(std::to_string(pellarkLeft));
  const float resources[5] = {EngineRoutingUsage, EngineBussingUsage, EngineDelayUsage[0], EngineDelayUsage[1],
                              EngineDelayUsage[2]};
  for (int i = 0; i < 5; ++i) ResourceValues[size_t(i)]->SetCaption(Fixed1(double(resources[i])));
  // The code of the three DSPs: SHARC and FPGA dates of each.
  for (int i = 0; i < 6; ++i) {
    // Four BCD bytes, lowest first, in the order RackCodeText uses: day, month, then the low and
    // the high byte of the year.
    const uint32_t d = EngineCodeDates[i];
    CodeDateValues[size_t(i)]->SetCaption(
        BCDDateToStr({uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)}));
  }
  CodeTitle->SetCaption(EngineCodeType == 1 ? "SP6 Engine Code" : "Engine Code");
  // The engine host board: without a firmware version it is not there.
  if (EngineHost && EngineHost->FirmwareVersion != 0) {
    HostVersionText->SetCaption(std::to_string(EngineHost->FirmwareVersion));
    HostStatusText->SetCaption("OK");
    HostIPText->SetCaption(HostAddressText(EngineHost->IPAddress));
    HostFPGAText->SetCaption(EngineHost->FPGAVersion);
    HostTempText->SetCaption(std::to_string(EngineHost->Temperature) + "\xC2\xB0" "C");
  } else {
    HostVersionText->SetCaption("");
    // A missing board is an error only where there should be an engine; otherwise status and
    // address are left alone.
    if (!NoEngine) {
      HostStatusText->SetCaption("ERR");
      HostIPText->SetCaption("");
    }
  }
  if (!NoEngine)
    EngineTempsText->SetCaption(std::to_string(EngineTemperatures[0]) + ", " + std::to_string(EngineTemperatures[1]) +
                                ", " + std::to_string(EngineTemperatures[2]));
  if (BoardLibraryInUse()) {
    Board5VText->SetCaption(Fixed1(double(BoardVoltage5V())));
    Board12VText->SetCaption(Fixed1(double(BoardVoltage12V())));
  }

  // Audio I/O page: racks 1 to 49, a row each while the rack has channels.
  {
    // Counts the rows filled so far. Racks without channels are skipped, so the rows close up and
    // a row number is not the rack number.
    int rows = 0;
    for (int rack = 1; rack < kRackCount && rack <= 49; ++rack) {
      const tRackRec& r = RackTable[rack];
      if (r.ChannelMode == 0) continue;
      ++rows;
      // The grid must have the row before a cell in it is written. It grows here and is not made
      // smaller again.
      if (IOGrid->RowCount() <= rows) IOGrid->SetRowCount(rows + 1);
      SetCell(IOGrid, 0, rows, std::to_string(rack) + ":" + RackName(rack));
      SetCell(IOGrid, 1, rows, RackPortIDText(r.EnginePort));
      // Only a healthy rack shows "OK" and its code, while its port, channels and cards are listed
      // in either case.
      const bool healthy = RackStatus(rack) == 1;
      SetCell(IOGrid, 2, rows, healthy ? "OK" : "");
      SetCell(IOGrid, 3, rows, std::to_string(r.ChannelMode));
      SetCell(IOGrid, 4, rows, healthy ? RackCodeText(rack) : "");
      for (int c = 0; c < kIOCardColumns; ++c) SetCell(IOGrid, 5 + c, rows, RackCardColumnText(rack, c + 1));
      for (int psu = 0; psu < 2; ++psu) {
        const int8_t nominal[4] = {5, 7, 15, -15};
        for (int k = 0; k < 4; ++k) {
          const float v = RackVoltages.GetVoltage(r.PortType, r.PortNumber, psu, nominal[k]);
          // A voltage of 0 is left blank as no reading. The column follows from supply and place:
          // +15V of the second supply is 5 + 16 + 4 + 2 = 27.
          SetCell(IOGrid, 5 + kIOCardColumns + psu * 4 + k, rows, v != 0 ? Fixed1(double(v)) : "");
        }
      }
    }
    // Empties the rows below the last rack, which may still show racks that were there at an
    // earlier call.
    for (int row = rows + 1; row < IOGrid->RowCount(); ++row)
      for (int c = 0; c < IOGrid->ColCount(); ++c) SetCell(IOGrid, c, row, "");
    FitScroller(IOGrid, IOScroller);
  }

  for (int slot = 0; slot < 2; ++slot) {
    tKCISlot* k = KCISlots[slot];
    // A slot pointer can be null, so it is tested before the card is asked whether it is on line.
    KCIIndicators[size_t(slot)]->SetValue(k && k->OnLine() ? 1 : 0);
    KCIStatusTexts[size_t(slot)]->SetCaption(k ? GetKCIStatus(*k) : "");
  }

  // Optocore page: a row per present device of each ring.
  for (int loop = 0; loop < kOptocoreLoops && OptocoreGrids[0]; ++loop) {
    ui::TStringGrid* g = OptocoreGrids[size_t(loop)];
    int row = 0;
    for (int d = 0; d < kOptocoreDevices; ++d) {
      const tOptocoreDeviceRec& dev = OptocoreDevices[loop][d];
      // Type 0 marks an empty place in the ring table. Row counts only the devices present, while
      // d stays the place in the table.
      if (dev.DeviceType == 0) continue;
      ++row;
      if (g->RowCount() <= row) g->SetRowCount(row + 1);
      const bool old = OptocoreVersion == kOptocoreOldVersion;
      char id[8];
      // With the old firmware, IDs from the character '0' upward are shown as two hex digits. The
      // others count from 0 and are shown from 1, so 4 reads "05".
      if (old && dev.DeviceID >= '0')
        std::snprintf(id, sizeof id, "%02X", dev.DeviceID);
      else
        std::snprintf(id, sizeof id, "%02d", dev.DeviceID + 1);
      SetCell(g, 0, row, id);
      std::string type = OptocoreDeviceTypeName(dev.DeviceType);
      // A star marks the console's own device. An exclamation mark goes to another device with a
      // low ID, below 10 or below 4 with the old firmware, whose flag 0x10 is not set.
      if (dev.DeviceID == OwnOptocoreID[loop])
        type += "*";
      else if (dev.DeviceID < (old ? 4 : 10) && !(dev.Flags & 0x10))
        type += "!";
      SetCell(g, 1, row, type);
      // The engine pairs set up as redundant: devices 0 to 15 in byte 3,
      // 16 to 23 in byte 2, a bit per pair.
      const int pair = d / 2;
      const bool paired =
          d < 16 ? (OptocoreLoopSetup[loop][3] >> pair) & 1 : (OptocoreLoopSetup[loop][2] >> (pair - 8)) & 1;
      SetCell(g, 2, row, paired ? "Y" : "");
      // Two bytes, high one first: 0x01 and 0x2C make 300, shown as "3.00".
      SetCell(g, 3, row, OptocoreVersionText(dev.Signature[0] << 8 | dev.Signature[1]));
      SetCell(g, 4, row, OptocoreVersionText(OptocoreDeviceVersion(dev)));
      SetCell(g, 5, row,
              OptocoreSerialText(dev.Signature[4], dev.Signature[5], uint16_t(dev.Signature[6] << 8 | dev.Signature[7])));
      SetCell(g, 6, row, OptocoreLoopText(dev.Flags));
      SetCell(g, 7, row, OptocoreActivityText(dev.Flags));
    }
    for (int r = row + 1; r < g->RowCount(); ++r)
      for (int c = 0; c < g->ColCount(); ++c) SetCell(g, c, r, "");
    // Unlike the rack grid, this one also gets shorter, but it keeps at least a full page below
    // its header. The scroller is fitted afterwards, as its range depends on the row count.
    g->SetRowCount(std::max(GridPage(g), row) + 1);
    FitScroller(g, OptocoreScrollers[size_t(loop)]);
  }

  ShowOptocoreNetCommander();

  // Logging page: each button shows its switch.
  if (LoggingPage) {
    for (int i = 0; i < kLoggingButtonCount; ++i)
      if (const std::atomic<bool>* sw = LoggingSwitchOf(kLoggingSubIDs[i]))
        LoggingButtons[size_t(i)]->SetValue(sw->load() ? 1 : 0);
    // Every message and the meters only mean something while the engine's
    // messages are logged at all.
    LoggingButtons[9]->SetEnabled(Logging.Engine.load());
    LoggingButtons[10]->SetEnabled(Logging.Engine.load());
    CycleMetersButton->SetValue(DMAList.CycleMeters ? 1 : 0);
    RemoteDevicesButton->SetValue(IODeviceManager.Logging ? 1 : 0);
  }
}

// A caption that matches no page, such as one removed in FormCreate, changes nothing. GetValues is
// called directly, so the figures are fresh even if the page was already in front.
void TDiagnosticsForm::ShowPage(const std::string& Caption) {
  for (int i = 0; i < Pages->PageCount(); ++i)
    if (Pages->PageCaption(i) == Caption) {
      Pages->SetActivePageIndex(i);
      DiagnosticsPageShown = Caption;
      GetValues();
    }
}

// While the button is down the filter comes from the two fields; releasing it puts the default
// words back. Editing a field alone has no effect until the button changes again.
void TDiagnosticsForm::SpecificMessageChange(ui::TObject*) {
  tEngineFilterWords w;
  if (SpecificMessageButton->Value() != 0)
    w = EngineFilterFromFields(FilterFields[0]->Caption(), FilterFields[1]->Caption());
  EngineLogFilter = tEngineHeader::FromWords(w.First, w.Second);
}

void TDiagnosticsForm::SendValueChange(ui::TObject*) {
  const int32_t value = SendRotary->Value();
  SendValueText->SetCaption(std::to_string(value));
  const uint32_t w1 = HexFieldValue(HeaderFields[0]->Caption()), w2 = HexFieldValue(HeaderFields[1]->Caption());
  // The readout follows the control in any case, but nothing is sent until at least one header
  // word is not 0. Fields without "0x" or "$" read as 0 and so send nothing either.
  if (w1 == 0 && w2 == 0) return;
  Engine_SendIDValue(tEngineHeader::FromWords(w1, w2), uint32_t(value));
}

// Resending leaves the engine running, and the other three actions reset it in some way. They
// share the steps before and after.
void TDiagnosticsForm::EngineServiceChange(ui::TObject* Sender) {
  const auto at = std::find(EngineServiceButtons.begin(), EngineServiceButtons.end(), Sender);
  if (at == EngineServiceButtons.end()) return;
  const int which = int(at - EngineServiceButtons.begin());
  if (which == esResend) {
    // The meters are started first, then all controls are sent again, and the ID value of 1 goes
    // out last.
    DMAList.Start();
    if (TheConsole) TheConsole->ResendControls(tSet256().set());
    tEngineHeader h;
    Engine_SetID(kEngineResendID, h);
    Engine_SendIDValue(h, 1);
    return;
  }
  // The hook is told before and after, so the action must stay between the two calls. The meter
  // list is stopped first and is not started again here.
  Engine_ResetHook(true);
  DMAList.Stop();
  if (which == esReboot)
    Engine_RebootDSP(0, 0);
  else if (which == esReset)
    Engine_ResetEngine();
  else
    Engine_ClearEngine();
  Engine_ResetHook(false);
}

void TDiagnosticsForm::SendCommandsChange(ui::TObject*) {
  for (tKXLabel32* line : CommandLines)
    if (!line->Caption().empty()) Engine_SendTextCommand(line->Caption(), 0);
}

void TDiagnosticsForm::LoggingButtonChange(ui::TObject* Sender) {
  CommandButtonChange(Sender);
  // Refreshes the page at once, because switching the engine's messages also enables or disables
  // two other buttons.
  GetValues();
}

void TDiagnosticsForm::TouchForm(int touchState, int x, int y) {
  // A touch that began on the page control is handed on as mouse input; all others take the form's
  // usual way.
  if (LastControlPressed == Pages && Pages) {
    PassToMouse(touchState, x, y);
    return;
  }
  TTouchForm::TouchForm(touchState, x, y);
}

// Keeps the highest fill of each queue until a column is drawn, so short peaks are not lost: fills
// of 10, 90 and 20 with Draw set only on the last store 90. The two surface texts show the current
// figures, not the peaks.
void TDiagnosticsForm::StoreTraces(const tQueueFills& Fills, bool Draw) {
  FromSurfaceText->SetCaption(FillList(Fills.SurfaceReceive));
  ToSurfaceText->SetCaption(FillList(Fills.SurfaceSend));
  // Must follow the order of kTraceNames. For the surface ports the fullest one stands for all.
  const uint8_t now[kTraceCount] = {Highest(Fills.SurfaceReceive), Highest(Fills.SurfaceSend), Fills.Engine,
                                    Fills.Tally, Fills.Automation, Fills.FromNetwork, Fills.ToNetwork,
                                    Fills.Processing};
  for (int i = 0; i < kTraceCount; ++i) Accums[size_t(i)] = std::max(Accums[size_t(i)], now[i]);
  if (!Draw) return;
  for (int i = 0; i < kTraceCount; ++i) {
    Traces[size_t(i)]->SetValue(TraceLevel(Accums[size_t(i)]));
    // Cleared once stored, so the next column starts its own peak.
    Accums[size_t(i)] = 0;
  }
}

void TDiagnosticsForm::ShowOptocoreNetCommander() {
  // The hook can call this at any time, and the indicator is null once the ring page has been
  // removed.
  if (NetCommanderIndicator) NetCommanderIndicator->SetValue(OptocorePollState == pollstate::Polling ? 1 : 0);
}

void TDiagnosticsForm::BackgroundProcess() {
  // Drawing is left out while another page is in front. Values still arrive through QFProcess, and
  // the traces catch up when this page is seen again.
  if (Pages->ActivePage() != QueuesPage) return;
  for (tTrace* t : Traces) t->UpdatePaint();
  int in = 0, out = 0;
  EngineQueueSizes(in, out);
  EngineQueuesText->SetCaption("in " + std::to_string(in) + " out " + std::to_string(out));
}

void TDiagnosticsForm::QFProcess() {
  tQueueFills f;
  for (int port = 0; port < kMaxSurfacePorts; ++port) {
    // Only open ports add an entry, so the position in the list is not the port number.
    if (!SurfacePorts[port]) continue;
    f.SurfaceReceive.push_back(SurfaceRxQueueUsed(port));
    f.SurfaceSend.push_back(SurfaceTxQueueUsed(port));
  }
  f.Processing = InputQueue().SpaceUsed();
  f.Engine = EngineOutputQueueUsed();
  f.Automation = AutomationRecordQueue().SpaceUsed();
  if (NetworkRunning) {
    f.FromNetwork = ReceivedNetQueueUsed();
    // Held to 255 before it is narrowed to a byte, as 256 would otherwise become 0 and show a full
    // queue as empty.
    if (NetConnections) f.ToNetwork = uint8_t(std::min(NetConnections->MaxTransmitQueueUse(), 255));
  }
  StoreTraces(f, true);
  // Only the wheel on the page in front is turned; the other keeps its place meanwhile.
  if (Pages->ActivePage() == ConsolePage) {
    TurnWheel(ConsoleWheel, ConsoleWheelText, EngineResponding);
    QFCountText->SetCaption(std::to_string(TickCount.load()));
  } else if (Pages->ActivePage() == EnginePage) {
    TurnWheel(EngineWheel, EngineWheelText, EngineResponding);
  }
}

void TDiagnosticsForm::TurnWheel(tIndicator32* Wheel, tKXLabel32* Caption, bool Running) {
  // Glyph 0 is the wheel at rest and the rest are its turning steps. With 9 glyphs, 0 goes to 1, 7
  // to 8, and 8 back to 1, so a running wheel never shows the resting one.
  Wheel->SetValue(Running ? Wheel->Value() % (kWheelGlyphs - 1) + 1 : 0);
  Caption->SetCaption(Running ? "running" : "stopped");
}

// ---- The command ----

void ShowDiagnosticsPanel(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  // The value chooses the action: 0 closes, 1 opens or brings to the front, -1 toggles, and 2
  // closes an open panel that is on top or else raises it.
  int32_t v = Value.Int;
  TDiagnosticsForm* open = DiagnosticsForm;
  if (v == -1) v = open ? 0 : 1;
  if (v == 0) {
    if (open) open->FormClose();
  } else if (v == 1) {
    // Needs the first screen form as owner, so without one no panel is made and the test below
    // finds the pointer null.
    if (!open && ScreenForms[0]) {
      DiagnosticsForm = new TDiagnosticsForm(ScreenForms[0]);
      DiagnosticsForm->SetVarPointer(&DiagnosticsForm);
      DiagnosticsForm->FormCreate();
      DiagnosticsForm->Show();
    }
    if (DiagnosticsForm) {
      DiagnosticsForm->BringToFront();
      // The system status panel opens it at the page of the touched item
      // (1 Engine, 2 Audio I/O, 3 Optocore); the menu's index 0 keeps the
      // page last shown, as the Console items' page is the first anyway.
      static const char* const kStatusPages[4] = {"Console", "Engine", "Audio I/O", "Optocore"};
      if (Index >= 1 && Index <= 3) DiagnosticsForm->ShowPage(kStatusPages[Index]);
    }
  } else if (v == 2 && open) {
    if (open->IsOnTop())
      open->FormClose();
    else
      open->BringToFront();
  }
  // The value goes out as it was received, so a toggle is sent as -1 and not as the open or close
  // it became here.
  if (ToNetwork) NetSendPanelCommand(kDiagnosticsGroup, 0, Index, Value.Int, false);
  RefreshMenuRequired = true;
}

void SwitchInternalLight(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  auto surfaceForm = [](int i) { return dynamic_cast<tSurfaceForm*>(ScreenForms[size_t(i)]); };
  bool on = Value.Int != 0;
  if (Value.Int == -1) {
    tSurfaceForm* first = surfaceForm(1);
    // A toggle goes by the first surface screen: a black side bar means the light is off and turns
    // it on. Without a side bar there it switches off.
    on = first && first->SideBar && first->SideBar->Color() == gfx::clBlack;
  }
  for (int i = 1; i < kMaxScreenForms; ++i)
    if (tSurfaceForm* s = surfaceForm(i); s && s->SideBar) {
      s->SideBar->SetColor(on ? gfx::clWhite : gfx::clBlack);
      s->SideBar->Invalidate();
    }
  // Lets the button on an open panel follow, also when the command did not come from it.
  if (DiagnosticsForm) DiagnosticsForm->GetValues();
  if (ToNetwork) NetSendPanelCommand(kDiagnosticsGroup, 9, Index, Value.Int, true);
}

// The colour of the side bar is itself the state, so there is no separate flag that could disagree
// with it. No surface screen counts as off.
bool InternalLightOn() {
  auto* first = dynamic_cast<tSurfaceForm*>(ScreenForms[1]);
  return first && first->SideBar && first->SideBar->Color() == gfx::clWhite;
}

// Finds or creates the two command entries and then sets the hooks. The command list must exist
// first, because Find is called through its pointer.
void InstallDiagnosticsPanel() {
  EnsureCommandList();
  // The logging switches register the group's entry; the panel gives it
  // its handler.
  if (tCommandRec* rec = CommandList->Find(kDiagnosticsGroup, 0))
    rec->Process = ShowDiagnosticsPanel;
  else
    CommandList->CreateItem(kDiagnosticsGroup, 0, "Diagnostics panel", 203, ShowDiagnosticsPanel, 0, 1);
  if (tCommandRec* rec = CommandList->Find(kDiagnosticsGroup, 9))
    rec->Process = SwitchInternalLight;
  else
    CommandList->CreateItem(kDiagnosticsGroup, 9, "Internal Light", 0, SwitchInternalLight, 0, 1);
  // The hooks stay set while the panel opens and closes, so each one looks at the global again and
  // does nothing when it is null.
  NetworkLayerHooks.DiagnosticsQFProcess = [] {
    if (DiagnosticsForm) DiagnosticsForm->QFProcess();
  };
  LinkNetworkHooks.RefreshOptocoreNetCommander = [] {
    if (DiagnosticsForm) DiagnosticsForm->ShowOptocoreNetCommander();
  };
  NetworkLayerHooks.DiagnosticsBackground = [] {
    if (DiagnosticsForm) DiagnosticsForm->BackgroundProcess();
  };
  NetworkLayerHooks.DiagnosticsRefresh = [] {
    if (DiagnosticsForm) DiagnosticsForm->GetValues();
  };
}
