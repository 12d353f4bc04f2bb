// The controller lists of the module types of the module units, and the
// response seeds they use.
#include <string>

#include "core/model/LibraryBuild.h"

// Fills a list of controller rows for each module type and variant and hands it to Register under
// that pair. BuildModuleLibraries runs eight builders in turn; each makes local tLib objects and
// adds rows with Row, or with Share where a row of an earlier list serves again. A row gives a
// parameter number, a band, a name, a unit, a kind, a starting value, four further numbers and,
// for values on a curve, one of the seeds below. Two lists are not registered: their entries go
// into GroupSendTemplate and TalkbackTemplate. FiltersRows keeps four entries at hand for
// InputFiltersRow.
#define SEED(name, type, unit, ...)                                           \
  static const tResponsePoint name##Points[] = {__VA_ARGS__};                 \
  static const tResponseSeed name{type, unit,                                 \
                                  uint16_t(sizeof(name##Points) / sizeof(tResponsePoint)), \
                                  name##Points};

static const tResponsePoint WholeMsPoints[] = {{0, 0}, {255, 0.255f}};
static const tResponsePoint SoloDelayPoints[] = {{0, 0}, {255, 2.7f}};
static const tResponsePoint StandardDelayPoints[] = {{0, 0}, {255, 1.3f}};
// These three seeds are written without SEED, so the 2 is a point count kept by hand: a point
// added to one of the arrays above needs its count raised too. The solo and the standard seed
// share curve type and unit and differ only in their top, 2.7 against 1.3.
const tResponseSeed DelaySeedWholeMs{cv_Lin, "S", 2, WholeMsPoints};
const tResponseSeed DelaySeedSolo{cv_Sqr, "S", 2, SoloDelayPoints};
const tResponseSeed DelaySeedStandard{cv_Sqr, "S", 2, StandardDelayPoints};

namespace libbuild {

namespace {

// Each SEED line makes two statics, here sFader14Points and sFader14, and takes the count from the
// size of the array, so points can be added without touching a number. This one has 14 points and
// sFader13 has 13; the extra one is position 195 with 0.005 dB. On both, positions 0 and 1 give
// -150 dB and position 194 gives 0 dB.
SEED(sFader14, cv_Lin, "dB", {0, -150}, {1, -150}, {2, -90}, {7, -60}, {19, -50}, {37, -40},
     {69, -30}, {98, -20}, {128, -10}, {158, -5}, {194, 0}, {195, 0.005f}, {224, 5}, {255, 10})
SEED(sFader13, cv_Lin, "dB", {0, -150}, {1, -150}, {2, -90}, {7, -60}, {19, -50}, {37, -40},
     {69, -30}, {98, -20}, {128, -10}, {158, -5}, {194, 0}, {224, 5}, {255, 10})
SEED(sTrim, cv_Lin, "dB", {0, -20}, {63, 0}, {64, 0}, {65, 0}, {255, 60})
SEED(sAnalogGain, cv_Lin, "dB", {0, -20}, {63, 0}, {64, 0}, {255, 60})
SEED(sBalance, cv_Lin, "%", {0, -1}, {1, -0.999f}, {127, 0}, {128, 0.001f}, {254, 0.999f}, {255, 1})
SEED(sTubeDrive, cv_RevLog10, "", {0, 0.01f}, {255, 50})
SEED(sTubeBias, cv_Int, "", {0, 0}, {255, 6})
SEED(sFineDelay, cv_Int, "samples", {0, -127}, {127, 0}, {128, 0}, {255, 127})
SEED(sDim20, cv_Lin, "dB", {0, -20}, {255, 0})
SEED(sPlusMinus18, cv_Lin, "dB", {0, -18}, {127, 0}, {128, 0}, {255, 18})
SEED(sAzimuth, cv_Lin, "", {0, -180}, {127, 0}, {128, 0}, {255, 180})
SEED(sElevation, cv_Lin, "", {0, -90}, {127, 0}, {128, 0}, {255, 90})
SEED(sUnit, cv_Lin, "", {0, 0}, {255, 1})
SEED(sLCRBlend, cv_Lin, "%", {0, 0}, {1, 0}, {127, 0.5f}, {128, 0.5f}, {254, 1}, {255, 1})
SEED(sHiFilter, cv_Log2, "Hz", {0, 25}, {255, 25000})
SEED(sLoFilter, cv_Log2, "Hz", {0, 16}, {255, 16000})
SEED(sFreq, cv_Log2, "Hz", {0, 20}, {255, 20000})
SEED(sEQQ, cv_RevLog10, "", {0, 0.1f}, {255, 20})
SEED(sThresh60, cv_Lin, "dB", {0, -60}, {255, 0})
SEED(sAttack, cv_RevLog10, "s", {0, 0.001f}, {255, 0.1f})
SEED(sRelease, cv_RevLog10, "s", {0, 0.01f}, {255, 10})
SEED(sEQRatio, cv_Log2, ": 1", {0, 1}, {255, 10})
SEED(sDynRatio, cv_Log2, ": 1", {0, 1}, {255, 50})
SEED(sMakeUp, cv_Lin, "dB", {0, 0}, {255, 40})
SEED(sGateAttack, cv_RevLog10, "s", {0, 0}, {255, 0.1f})
SEED(sGateRelease, cv_RevLog10, "s", {0, 0.005f}, {255, 5})
SEED(sGateHold, cv_RevLog10, "s", {0, 0.002f}, {255, 2})
SEED(sGateRange, cv_Lin, "dB", {0, 0}, {255, 90})
SEED(sRaw, cv_Lin, "", {0, 0}, {255, 255})
SEED(sAMMWeight, cv_Lin, "dB", {0, -100}, {212, 0}, {213, 0.001f}, {255, 20})
SEED(sAMMFloor, cv_Lin, "dB", {0, -130}, {255, -30})
SEED(sHeadphone, cv_Log10, "dB", {0, -150}, {255, 0})
SEED(sGEQGain, cv_Lin, "dB", {0, -12}, {127, 0}, {128, 0.1f}, {255, 12})
SEED(sFennikThresh, cv_Lin, "dB", {0, -80}, {191, -20}, {255, 0})
SEED(sFennikAttack, cv_Custom, "s", {0, 0.0005f}, {255, 0.5f})
SEED(sFennikRelease, cv_Custom, "s", {0, 0.005f}, {255, 5})
SEED(sFennikRange, cv_Lin, "dB", {0, -24}, {145, 0}, {146, 0}, {255, 18})
SEED(sFennikQ, cv_RevLog10, "", {0, 0.35f}, {255, 60})
SEED(sLowCross, cv_Log2, "Hz", {0, 40}, {255, 250})
SEED(sMidCross, cv_Log2, "Hz", {0, 100}, {255, 6000})
SEED(sHighCross, cv_Log2, "Hz", {0, 1000}, {255, 15000})

const char* const kMeterLegs[8] = {"meter/left", "meter2", "meter/centre", "meter4",
                                   "meter/right", "meter/SL", "meter/SR", "meter/LFE"};

// Joins a stem and a number for the rows made in loops. It adds no blank, so a stem that wants one
// ends in it. Where the result's c_str() goes straight into Row, the text lives only until that
// statement ends; a name kept for longer has to be copied inside the call.
std::string N(const char* base, int n) { return std::string(base) + std::to_string(n); }

// Builds three lists: the full input list, a mono list and the buss trim list. The full one comes
// first because the other two take entries from it through the pointers that Row returns. Rows
// without such a pointer stay with the full list alone, so changing the arguments of a shared row
// changes it for the other lists as well.
void InputLibraries() {
  tLib in(1, "Input");
  // The seed holds 0 dB on positions 63, 64 and 65, so the start value has a small flat spot
  // around it. Below lie 20 dB over 63 positions and above 60 dB over 190, about 0.32 dB a
  // position on both sides.
  auto* trim = in.Row(1, 0, "trim", "dB", 1, 0, 0x40, 1, 3, 1, &sTrim);
  // Same parameter as the row above, other band: band 0 is the main input and band 1 the
  // alternative one, here and in the route and socket rows further down. FindController asks for a
  // band and a parameter, so that pair has to be unique within a list.
  in.Row(1, 1, "alt trim", "dB", 1, 0, 0x40, 1, 3, 1, &sTrim);
  // Position 127 is the only one that gives exactly 0; 128 already gives 0.001. The ends are exact
  // as well: 0 gives -1 and 255 gives 1.
  in.Row(10, 0, "balance", "%", 1, 0, 0x40, 1, 3, 1, &sBalance);
  auto* phase = in.Row(2, 0, "phase", "", 0, 0, 0x00, 1, 1, 1);
  in.Row(13, 0, "bal pos", "", 0, 1, 0x01, 0, 1, 0);
  in.Row(15, 0, "width", "%", 1, 0, 0x40, 1, 3, 1, &sBalance);
  in.Row(16, 0, "width pos", "", 0, 1, 0x01, 0, 1, 0);
  auto* src0 = in.Row(0, 0, "source route", "", 2, 0, 0x01, 1, 1, 1);
  auto* src1 = in.Row(0, 1, "alt source route", "", 2, 0, 0x01, 1, 1, 1);
  auto* mainAlt = in.Row(14, 0, "main/alt in", "", 0, 0, 0x01, 1, 1, 1);
  in.Row(20, 0, "gain track", "", 0, 0, 0x01, 2, 2, 1);
  in.Row(11, 0, "L-R swap", "", 0, 0, 0x01, 1, 2, 1);
  in.Row(12, 0, "ms decode", "", 0, 0, 0x01, 1, 2, 1);
  in.Row(27, 0, "L to L+R", "", 0, 0, 0x01, 1, 2, 1);
  in.Row(28, 0, "R to L+R", "", 0, 0, 0x01, 1, 2, 1);
  auto* preL = in.Row(32, 0, "pre meter/left", "", 3, 1, 0x01, 0, 0, 0);
  // The right leg's parameter lies four above the left one's: 32 and 36 here, 48 and 52 below, 88
  // and 92 for the tube meters. The eight-leg loops further down agree with this, since
  // "meter/right" has index 4 in kMeterLegs.
  in.Row(36, 0, "pre meter/right", "", 3, 1, 0x01, 0, 0, 0);
  auto* postL = in.Row(48, 0, "post meter/left", "", 3, 2, 0x01, 0, 0, 0);
  in.Row(52, 0, "post meter/right", "", 3, 2, 0x01, 0, 0, 0);
  auto* ag0 = in.Row(134, 0, "analog gain", "", 1, 0, 0x01, 3, 3, 1, &sAnalogGain);
  auto* lm0 = in.Row(129, 0, "line-mic", "", 0, 0, 0x01, 3, 1, 0);
  auto* ph0 = in.Row(131, 0, "phantom", "", 0, 0, 0x01, 3, 1, 1);
  auto* src0b = in.Row(132, 0, "input SRC", "", 0, 1, 0x01, 3, 1, 1);
  auto* ag1 = in.Row(134, 1, "alt analog gain", "", 1, 0, 0x01, 3, 3, 1, &sAnalogGain);
  auto* lm1 = in.Row(129, 1, "alt line-mic", "", 0, 0, 0x01, 3, 1, 0);
  auto* ph1 = in.Row(131, 1, "alt phantom", "", 0, 0, 0x01, 3, 1, 1);
  auto* src1b = in.Row(132, 1, "alt input SRC", "", 0, 1, 0x01, 3, 1, 1);
  auto* pad0 = in.Row(137, 0, "input pad", "", 0, 0, 0x01, 3, 2, 1);
  auto* pad1 = in.Row(137, 1, "alt input pad", "", 0, 0, 0x01, 3, 2, 1);
  auto* ls0 = in.Row(128, 0, "listen safe", "", 0, 0, 0x01, 0, 1, 1);
  auto* ls1 = in.Row(128, 1, "alt listen safe", "", 0, 0, 0x01, 0, 1, 1);
  auto* tubeOn = in.Row(19, 0, "tube on", "", 0, 0, 0x01, 1, 2, 1);
  auto* drive = in.Row(18, 0, "tube drive", "", 1, 1, 0x01, 1, 2, 1, &sTubeDrive);
  auto* bias = in.Row(17, 0, "tube bias", "", 0, 3, 0x01, 1, 2, 1, &sTubeBias);
  auto* tmL = in.Row(88, 0, "tube meter/left", "", 3, 2, 0x01, 0, 0, 0);
  auto* tmR = in.Row(92, 0, "tube meter/right", "", 3, 2, 0x01, 0, 0, 0);
  auto* warmth = in.Row(30, 0, "warmth", "", 0, 0, 0x01, 1, 2, 1);
  auto* tally = in.Row(31, 0, "", "", 0, 0, 0x01, 0, 0, 0);  // tube and warmth tally
  auto* name = in.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  auto* colour = in.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  auto* stereo = in.Row(26, 0, "stereo mode", "", 0, 1, 0x01, 0, 0, 0);
  in.Row(224, 0, "input type", "", 0, 0, 0x01, 0, 0, 0);
  // One list serves variants 0 and 2, so a row added above appears in both; variant 1 gets the
  // mono list.
  Register(1, 0, in.Lib);
  Register(1, 2, in.Lib);

  tLib mono(1, "Mono Input");
  // Takes 27 entries of the full list. Left out are those that need two legs, such as balance,
  // width, swap, ms decode and the right-hand meters, and also the alt trim, the gain track, the
  // stereo mode and the input type.
  for (auto* e : {trim, phase, src0, src1, mainAlt, preL, postL, ag0, ag1, lm0, lm1, ph0, ph1,
                  src0b, src1b, pad0, pad1, ls0, ls1, tubeOn, drive, bias, tmL, warmth, tally,
                  name, colour})
    mono.Share(e);
  // The mono list's own row; the list of variants 0 and 2 has no parameter 240.
  mono.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
  Register(1, 1, mono.Lib);

  // Shares trim, phase, tube, name and colour rows with the input list, but gives some numbers
  // another meaning. Any code that reads a parameter number therefore has to know the module type
  // first.
  tLib buss(11, "BussTrim");
  buss.Share(trim);
  buss.Share(phase);
  buss.Row(56, 0, "surround ident", "", 0, 0, 0x01, 2, 2, 1);
  buss.Row(233, 0, "stem order", "", 0, 1, 0x00, 1, 1, 1);
  // Band 1 belongs to the merge input in this list. The pair of parameter 1 and band 1 is the
  // merge level here and the alt trim in the input list, and parameter 14 is the merge switch here
  // but main/alt there. That is why neither of those two entries can be shared.
  buss.Row(0, 1, "merge input route", "", 2, 0, 0x01, 1, 1, 1);
  buss.Row(1, 1, "merge level", "dB", 1, 0, 0x40, 1, 3, 1, &sFader14);
  buss.Row(14, 0, "merge on", "", 0, 0, 0x01, 1, 2, 1);
  buss.Row(221, 0, "join-leave active", "", 0, 0, 0x01, 0, 2, 0);
  // Only the band 1 socket entries (gain, line-mic, phantom, SRC, pad, listen safe) come along,
  // matching the merge route in band 1. Their band 0 partners are left out.
  for (auto* e : {ag1, lm1, ph1, src1b, pad1, ls1, tubeOn, drive, bias, tmL, tmR, warmth, tally})
    buss.Share(e);
  // Made anew rather than shared: the pre meter starts at 2 here and at 1 in the input list, and
  // the names differ too.
  buss.Row(32, 0, "pre meter", "", 3, 2, 0x01, 0, 0, 0);
  buss.Row(36, 0, "pre meter/right", "", 3, 2, 0x01, 0, 0, 0);
  buss.Row(48, 0, "post meter", "", 3, 2, 0x01, 0, 0, 0);
  buss.Row(52, 0, "post meter/right", "", 3, 2, 0x01, 0, 0, 0);
  buss.Share(name);
  buss.Share(colour);
  buss.Share(stereo);
  Register(11, -1, buss.Lib);
}

// Builds the aux and matrix send lists and the head rows of the group sends. Only the first two
// are registered here; the group rows are handed on as single entries in GroupSendTemplate.
void SendLibraries() {
  tLib aux(2, "Aux Send");
  // Starts at -150 dB, the bottom of the seed, so turning a new send on does not by itself bring
  // it up to a working level.
  aux.Row(1, 0, "send level", "dB", 1, -150, 0x40, 1, 3, 1, &sFader14);
  aux.Row(2, 0, "send on", "-", 0, 0, 0x00, 1, 2, 1);
  aux.Row(3, 0, "send pan", "%", 1, 0, 0x40, 1, 1, 1, &sBalance);
  aux.Row(4, 0, "send pre-post", "", 0, 0, 0x01, 1, 2, 1);
  aux.Row(5, 0, "send pan link", "", 0, 0, 0x01, 0, 0, 0);
  // The counterpart of "send on" with the sense reversed. One starts at 1 and the other at 0, so
  // both describe a new send as off; changing one start value alone would make them disagree.
  // Parameters 13 and 18 below form the same kind of pair.
  aux.Row(6, 0, "send mute", "", 0, 1, 0x01, 0, 2, 0);
  aux.Row(242, 0, "aux node safe", "", 0, 0, 0x01, 2, 2, 1);
  aux.Row(11, 0, "KLANG mode", "", 0, 0, 0x01, 1, 2, 1);
  aux.Row(12, 0, "KLANG level", "dB", 1, -150, 0x40, 1, 3, 1, &sFader14);
  aux.Row(13, 0, "KLANG unmute", "-", 0, 0, 0x00, 1, 2, 1);
  aux.Row(14, 0, "KLANG azimuth", "?", 1, 0, 0x40, 1, 3, 1, &sAzimuth);
  aux.Row(15, 0, "KLANG elevation", "?", 1, 0, 0x40, 1, 3, 1, &sElevation);
  // Uses the elevation seed, so the width runs from -90 to 90 with 0 at positions 127 and 128. A
  // change to that seed for the sake of the elevation changes the width as well.
  aux.Row(16, 0, "KLANG width", "?", 1, 0, 0x40, 1, 3, 1, &sElevation);
  aux.Row(17, 0, "KLANG solo", "", 0, 0, 0x00, 1, 2, 1);
  aux.Row(18, 0, "KLANG mute", "", 0, 1, 0x01, 0, 2, 0);
  aux.Row(8, 0, "pivex proc on", "", 2, 0, 0x01, 0, 0, 0);
  aux.Row(10, 0, "send pivex solo", "", 0, 0, 0x01, 0, 0, 0);
  Register(2, -1, aux.Lib);

  tLib mx(6, "Matrix Send");
  // The matrix level is parameter 36 and its switch 37, where the aux send has 1 and 2. It also
  // takes the 13-point fader seed, without the extra point just above 0 dB.
  mx.Row(36, 0, "send level", "dB", 1, -150, 0x40, 1, 3, 1, &sFader13);
  mx.Row(37, 0, "send on", "-", 0, 0, 0x00, 1, 2, 1);
  mx.Row(8, 0, "send delay", "S", 1, 0, 0x01, 1, 3, 1, &DelaySeedStandard);
  mx.Row(7, 0, "send delay on", "", 0, 0, 0x00, 1, 2, 1);
  Register(6, -1, mx.Lib);

  // The group send template; the libraries themselves are built with the
  // console's group busses.
  tLib gs(3, "Group Send");
  // The position in GroupSendTemplate is fixed by these four assignments: join-leave, groups,
  // group, send level. The list gs itself is not registered, so the entries have to stay valid
  // after the local object is gone.
  GroupSendTemplate[0] = gs.Row(222, 0, "join-leave group", "", 0, 0, 0x01, 0, 2, 0);
  GroupSendTemplate[1] = gs.Row(10, 0, "groups", "", 4, 0, 0x01, 0, 0, 0);
  GroupSendTemplate[2] = gs.Row(9, 0, "group", "-", 0, 0, 0x00, 1, 2, 1);
  // This entry is filled field by field, and the order differs from Row's: kind and start value
  // come first, then band 0 and parameter 36. Copying the arguments of a Row call in here
  // unchanged would put the parameter number into the kind.
  GroupSendTemplate[3] = NewEntry();
  *GroupSendTemplate[3] = tControllerLibrary{1, -150, 0, 36, "send level", "dB", 0x40, 1, 3, 1, &sFader14, nullptr};
}

// Builds the automation, delay, output routing, fader and panner lists. Automation and delay have
// one list each, registered with -1; output routing and fader register one list for two variants;
// the panner has a list of its own for each variant.
void ChannelLibraries() {
  tLib auto_(10, "Automation");
  auto_.Row(1, 0, "auto rec", "", 0, 0, 0x01, 0, 2, 0);
  auto_.Row(2, 0, "auto play", "", 0, 0, 0x01, 0, 2, 0);
  auto_.Row(3, 0, "auto mode", "", 0, 0, 0x01, 0, 2, 0);
  Register(10, -1, auto_.Lib);

  tLib delay(9, "Delay");
  delay.Row(8, 0, "delay", "S", 1, 0, 0x01, 1, 3, 1, &DelaySeedStandard);
  delay.Row(23, 0, "fine delay", "S", 1, 0, 0x01, 1, 3, 1, &sFineDelay);
  // Shares the seed of the delay itself, so it has the same top of 1.3. Unlike the delay and fine
  // delay rows, its last three numbers are 0.
  delay.Row(24, 0, "total delay", "S", 1, 0, 0x01, 0, 0, 0, &DelaySeedStandard);
  delay.Row(7, 0, "delay on", "", 0, 0, 0x01, 1, 2, 1);
  Register(9, -1, delay.Lib);

  tLib out(14, "Output Routing");
  out.Row(233, 0, "stem order", "", 0, 1, 0x00, 1, 1, 1);
  out.Row(232, 0, "mono to stereo", "", 0, 1, 0x00, 1, 1, 0);
  out.Row(254, 0, "output route", "", 2, 0, 0x01, 1, 1, 1);
  out.Row(60, 0, "direct gain", "dB", 1, 0, 0x40, 1, 3, 1, &sFader14);
  out.Row(61, 0, "direct on", "", 0, 0, 0x01, 1, 2, 1);
  out.Row(62, 0, "direct pre-post", "", 0, 0, 0x01, 1, 2, 1);
  out.Row(63, 0, "mix minus buss", "", 2, 0, 0x01, 1, 1, 1);
  out.Row(144, 0, "output pad", "-", 0, 0, 0x01, 0, 1, 1);
  out.Row(147, 0, "output SR", "", 0, 0, 0x01, 0, 1, 0);
  out.Row(138, 0, "output st link", "", 0, 0, 0x01, 0, 1, 0);
  out.Row(40, 0, "dir meter/left", "", 3, 0, 0x01, 0, 0, 0);
  out.Row(44, 0, "dir meter/right", "", 3, 0, 0x01, 0, 0, 0);
  // Eight legs take parameters 64 to 71, and the over rows on the next line follow directly with
  // 72 to 79. A ninth leg would run into the first over row.
  for (int i = 0; i < 8; ++i) out.Row(uint8_t(64 + i), 0, kMeterLegs[i], "", 3, 0, 0x01, 0, 0, 0);
  // The stem has no trailing blank, so the names read over1 to over8, unlike most numbered names
  // in the other lists.
  for (int i = 0; i < 8; ++i) out.Row(uint8_t(72 + i), 0, N("over", i + 1).c_str(), "", 0, 0, 0x01, 0, 0, 0);
  Register(14, 0, out.Lib);
  Register(14, 1, out.Lib);

  tLib fader(12, "Fader");
  // A channel's fader starts at the bottom, -150 dB, whereas the "CGs level" row below starts at 0
  // dB, position 194 of the same seed. The group faders in GroupLibraries start at 0 dB too.
  fader.Row(33, 0, "fader", "dB", 1, -150, 0x60, 1, 3, 1, &sFader14);
  fader.Row(34, 0, "mute", "", 0, 0, 0x00, 1, 2, 1);
  fader.Row(3, 0, "solo", "", 0, 0, 0x01, 0, 0, 1);
  fader.Row(2, 0, "hard mute", "", 0, 0, 0x01, 2, 1, 1);
  fader.Row(29, 0, "overall mute", "", 0, 0, 0x01, 0, 1, 0);
  fader.Row(28, 0, "CGs mute", "", 0, 0, 0x01, 0, 1, 0);
  fader.Row(1, 0, "CGs level", "dB", 1, 0, 0x01, 0, 3, 0, &sFader14);
  // A value in dB without a seed, unlike the fader and "CGs level" rows; code that needs the
  // points of a curve cannot count on finding them for every dB row.
  fader.Row(8, 0, "total", "dB", 1, -150, 0x01, 0, 3, 0);
  fader.Row(48, 0, "fader meter/left", "", 3, 2, 0x01, 0, 0, 0);
  fader.Row(52, 0, "fader meter/right", "", 3, 2, 0x01, 0, 0, 0);
  fader.Row(30, 0, "talk level", "dB", 1, 0, 0x01, 2, 1, 1, &sFader14);
  fader.Row(31, 0, "talk on", "", 0, 0, 0x01, 0, 1, 1);
  fader.Row(32, 0, "talk dim", "dB", 1, 0, 0x01, 2, 1, 1, &sDim20);
  fader.Row(239, 0, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  fader.Row(239, 1, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  // Control group membership is spread over two bands of parameter 4, groups 1 to 24 in band 0 and
  // 25 to 36 in band 1. Whoever reads or writes the membership has to handle both rows. The two
  // "Sets" rows split parameter 239 in the same way.
  fader.Row(4, 0, "CGs A (1-24)", "", 0, 0, 0x01, 1, 0, 1);
  fader.Row(4, 1, "CGs B (25-36)", "", 0, 0, 0x01, 1, 0, 1);
  fader.Row(23, 0, "join-leave CG", "", 0, 0, 0x01, 0, 2, 0);
  fader.Row(27, 0, "CGs", "", 4, 0, 0x01, 0, 0, 0);
  fader.Row(238, 0, "copy", "", 0, 0, 0x01, 0, 0, 0);
  fader.Row(5, 0, "gang", "", 0, 0, 0x01, 1, 0, 0);
  fader.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(241, 0, "input safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(242, 0, "aux safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(243, 0, "buss safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(244, 0, "eq safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(245, 0, "dynamics safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(248, 0, "inserts safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(246, 0, "fade-mute safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(247, 0, "pan safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(249, 0, "output safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(250, 0, "external safe", "", 0, 0, 0x01, 2, 2, 1);
  fader.Row(11, 0, "solo 1 or 2", "", 0, 0, 0x01, 2, 1, 1);
  fader.Row(17, 0, "auto solo", "", 0, 0, 0x01, 2, 0, 1);
  fader.Row(26, 0, "fader PFL", "", 0, 0, 0x01, 2, 2, 0);
  fader.Row(253, 0, "status", "", 4, 0, 0x01, 0, 0, 0);
  fader.Row(16, 0, "sends to faders", "", 0, 0, 0x01, 0, 0, 1);
  fader.Row(13, 0, "sends to rotaries", "", 0, 0, 0x01, 0, 0, 1);
  fader.Row(15, 0, "link pans", "", 0, 0, 0x01, 2, 1, 0);
  fader.Row(18, 0, "group touch", "", 0, 0, 0x01, 0, 0, 0);
  fader.Row(19, 0, "gang touch", "", 0, 0, 0x01, 0, 0, 0);
  fader.Row(237, 0, "channel undo", "", 0, 0, 0x01, 0, 0, 0);
  fader.Row(231, 0, "multi", "", 0, 0, 0x01, 2, 0, 0);
  fader.Row(12, 0, "link", "", 0, 1, 0x01, 2, 0, 0);
  fader.Row(228, 0, "alternate solo", "", 0, 0, 0x01, 0, 0, 1);
  fader.Row(225, 0, "post-fade insert B", "", 0, 0, 0x01, 2, 0, 0);
  fader.Row(223, 0, "exclude option/all", "", 0, 0, 0x01, 2, 0, 0);
  // Both variants point to one list, so a fader row cannot be given to one of them alone without
  // building a second list, as the panner does.
  Register(12, 0, fader.Lib);
  Register(12, 1, fader.Lib);

  // Variant 1 (every channel's panner) starts the LCR blend at 1; variant 0
  // differs only there.
  tLib pan1(13, "Panner");
  auto* p = pan1.Row(35, 0, "pan", "%", 1, 0, 0x40, 1, 2, 1, &sBalance);
  auto* fb = pan1.Row(22, 0, "f-b", "%", 1, 0, 0x40, 1, 2, 1, &sUnit);
  // The seed is flat at both ends and in the middle: positions 0 and 1 give 0, 127 and 128 give
  // 0.5, 254 and 255 give 1. The start value 1 is thus the top of the range.
  pan1.Row(7, 0, "LCR blend", "%", 1, 1, 0x40, 1, 2, 1, &sLCRBlend);
  // With 256 positions there is no single middle, so the seed gives 0 dB at both 127 and 128. Each
  // side then covers 18 dB in 127 steps, about 0.14 dB a step.
  auto* lfe = pan1.Row(23, 0, "LFE level", "dB", 1, 0, 0x40, 1, 2, 1, &sPlusMinus18);
  auto* lfeSw = pan1.Row(24, 0, "LFE off-only-all", "", 0, 0, 0x00, 1, 2, 1);
  auto* pos = pan1.Row(20, 0, "pan pos", "", 0, 1, 0x01, 0, 2, 0);
  auto* gang = pan1.Row(6, 0, "gang pan", "", 0, 0, 0x01, 1, 1, 1);
  tLib pan0(13, "Panner");
  pan0.Share(p);
  pan0.Share(fb);
  // The one row that is not shared. It stands between the Share calls so that it keeps the third
  // place it has in the other list.
  pan0.Row(7, 0, "LCR blend", "%", 1, 0, 0x40, 1, 2, 1, &sLCRBlend);
  for (auto* e : {lfe, lfeSw, pos, gang}) pan0.Share(e);
  Register(13, 0, pan0.Lib);
  Register(13, 1, pan1.Lib);
}

// Filled by ProcessingLibraries and read through InputFiltersRow. As a static array it holds null
// pointers until then.
tControllerLibrary* FiltersRows[4];

// Builds the filter, EQ, dynamics, insert and graphic EQ lists. EQ and dynamics have two variants
// each: the EQ's differ in the number of bands, while the two dynamics lists are different
// processors under one module type.
void ProcessingLibraries() {
  tLib filt(7, "Input Filters");
  // The index order is hi switch, hi frequency, lo switch, lo frequency, and callers of
  // InputFiltersRow depend on it. Hi rows have band 0 and lo rows band 1. The frequencies start at
  // the outer ends of their seeds, 25000 and 16 Hz, with both switches off.
  FiltersRows[0] = filt.Row(3, 0, "hi filter in", "-", 0, 0, 0x00, 1, 2, 1);
  FiltersRows[1] = filt.Row(5, 0, "hi filter freq", "Hz", 1, 25000, 0x40, 1, 2, 1, &sHiFilter);
  FiltersRows[2] = filt.Row(3, 1, "lo filter in", "-", 0, 0, 0x00, 1, 2, 1);
  FiltersRows[3] = filt.Row(5, 1, "lo filter freq", "Hz", 1, 16, 0x40, 1, 2, 1, &sLoFilter);
  Register(7, -1, filt.Lib);

  const float freq4[4] = {6300, 1600, 300, 100};
  // Not in order of frequency: bands 0 to 3 hold the outer frequencies and 4 to 7 the middle ones.
  // For example, b = 2 makes "eq freq 3" at 100 Hz in this list and at 300 Hz in the four-band
  // one.
  const float freq8[8] = {8000, 4000, 100, 50, 2000, 1000, 500, 250};
  const float attack[4] = {0.01f, 0.015f, 0.025f, 0.05f};
  const float release[4] = {0.3f, 0.35f, 0.4f, 0.6f};
  // Variant 0 has four bands and variant 1 eight. Every band gets six rows and the first four get
  // seven more, so with the rows outside the loop there are 55 rows in variant 0 and 80 in variant
  // 1. Nothing is shared between the two; each pass makes its own entries.
  for (int variant = 0; variant < 2; ++variant) {
    tLib eq(4, "EQ");
    eq.Row(2, 0, "eq in", "-", 0, 0, 0x00, 1, 2, 1);
    eq.Row(129, 0, "EQ-Dyn order", "", 0, 0, 0x01, 2, 2, 1);
    eq.Row(244, 0, "eq safe", "", 0, 0, 0x01, 2, 2, 1);
    const int bands = variant ? 8 : 4;
    for (int b = 0; b < bands; ++b) {
      const int n = b + 1;
      const uint8_t band = uint8_t(b);
      eq.Row(4, band, N("eq curve ", n).c_str(), "", 0, 1, 0x01, 1, 2, 1);
      eq.Row(5, band, N("eq freq ", n).c_str(), "Hz", 1, variant ? freq8[b] : freq4[b], 0x40, 1, 2, 1, &sFreq);
      eq.Row(6, band, N("eq Q ", n).c_str(), "", 1, 0.71f, 0x40, 1, 2, 1, &sEQQ);
      eq.Row(7, band, N("eq gain ", n).c_str(), "", 1, 0, 0x40, 1, 3, 1, &sPlusMinus18);
      // The bands start switched on while "eq in" above starts at 0, so a single switch brings in
      // the whole EQ.
      eq.Row(3, band, N("eq on ", n).c_str(), "-", 0, 1, 0x01, 1, 2, 1);
      eq.Row(124, band, N("eq symm Q ", n).c_str(), "", 0, 0, 0x01, 1, 2, 1);
      // Dynamic EQ rows exist for the first four bands only, in both variants. The test also
      // guards the attack and release tables, which have four values each and would be read past
      // their end from b = 4 on.
      if (b < 4) {
        eq.Row(125, band, N("dynamic eq on ", n).c_str(), "", 0, 0, 0x00, 1, 2, 1);
        eq.Row(14, band, N("eq thresh ", n).c_str(), "dB", 1, -36, 0x40, 1, 3, 1, &sThresh60);
        eq.Row(17, band, N("eq attack ", n).c_str(), "s", 1, attack[b], 0x01, 1, 3, 1, &sAttack);
        eq.Row(18, band, N("eq release ", n).c_str(), "s", 1, release[b], 0x01, 1, 3, 1, &sRelease);
        eq.Row(16, band, N("eq ratio ", n).c_str(), "", 1, 2, 0x01, 1, 3, 1, &sEQRatio);
        eq.Row(11, band, N("eq over-under ", n).c_str(), "", 0, 0, 0x01, 1, 2, 1);
        eq.Row(12, band, N("GR meter ", n).c_str(), "", 3, 4, 0x01, 0, 255, 0);
      }
    }
    if (variant) eq.Row(123, 0, "eq pre-ins", "", 0, 0, 0x01, 2, 2, 1);
    Register(4, variant, eq.Lib);
  }

  tLib comp(5, "Dyn 1");
  comp.Row(58, 0, "comp-multiband-desser", "", 0, 0, 0x00, 1, 2, 1);
  comp.Row(2, 0, "comp in", "-", 0, 0, 0x00, 1, 2, 1);
  // Starts at -20 dB like the three band thresholds below, and "comp all gain" starts at 0 dB like
  // the band gains. A changed start value for the bands needs the same change here to keep them in
  // agreement.
  comp.Row(57, 0, "comp all thresh", "dB", 1, -20, 0x40, 0, 3, 1, &sThresh60);
  comp.Row(56, 0, "comp all gain", "dB", 1, 0, 0x01, 0, 3, 1, &sMakeUp);
  const float cAttack[3] = {0.01f, 0.005f, 0.025f};
  const float cRelease[3] = {0.5f, 0.2f, 0.4f};
  const float cRatio[3] = {3, 2, 2};
  // The compressor uses bands 0 to 2, and band 3 of the same module type belongs to the Dyn 2 list
  // below. The names count from 1, so "comp ratio 1" is band 0, which starts at 3 where the other
  // two start at 2.
  for (int b = 0; b < 3; ++b) {
    const int n = b + 1;
    const uint8_t band = uint8_t(b);
    comp.Row(3, band, N("comp band in ", n).c_str(), "-", 0, 1, 0x00, 1, 2, 1);
    comp.Row(14, band, N("comp thresh ", n).c_str(), "dB", 1, -20, 0x40, 1, 3, 1, &sThresh60);
    comp.Row(15, band, N("comp knee ", n).c_str(), "", 0, 0, 0x01, 1, 2, 1);
    comp.Row(17, band, N("comp attack ", n).c_str(), "s", 1, cAttack[b], 0x01, 1, 3, 1, &sAttack);
    comp.Row(18, band, N("comp release ", n).c_str(), "s", 1, cRelease[b], 0x01, 1, 3, 1, &sRelease);
    comp.Row(16, band, N("comp ratio ", n).c_str(), "", 1, cRatio[b], 0x01, 1, 3, 1, &sDynRatio);
    comp.Row(9, band, N("comp gain ", n).c_str(), "dB", 1, 0, 0x01, 1, 3, 1, &sMakeUp);
    comp.Row(24, band, N("comp listen ", n).c_str(), "", 0, 0, 0x01, 0, 2, 1);
    comp.Row(59, band, N("comp auto-gain ", n).c_str(), "", 0, 0, 0x01, 1, 2, 1);
  }
  // Parameter 5 holds four different frequencies across the two dynamics lists, told apart by the
  // band: 0 and 1 are the crossovers here, 2 and 3 the gate's LP and HP frequencies.
  comp.Row(5, 1, "comp HP crossover", "Hz", 1, 1000, 0x01, 1, 2, 1, &sFreq);
  comp.Row(5, 0, "comp LP crossover", "Hz", 1, 130, 0x01, 1, 2, 1, &sFreq);
  // The seed maps each position to itself, so the start values 127 and 255 of this row and the
  // next are raw numbers from 0 to 255. The centre value has to be converted before it can be used
  // as a frequency.
  comp.Row(126, 0, "desser centre freq", "Hz", 1, 127, 0x40, 0, 2, 1, &sRaw);
  comp.Row(127, 0, "desser freq width", "", 1, 255, 0x40, 0, 2, 1, &sRaw);
  comp.Row(245, 0, "dynamics safe", "", 0, 0, 0x01, 2, 2, 1);
  comp.Row(20, 0, "comp link", "", 2, 0, 0x01, 1, 2, 1);
  comp.Row(48, 0, "input meter/left", "", 3, 0, 0x01, 0, 0, 0);
  comp.Row(52, 0, "input meter/right", "", 3, 0, 0x01, 0, 0, 0);
  comp.Row(12, 0, "GR meter 1", "", 3, 4, 0x01, 0, 0, 0);
  // Name and band do not run in step here: "GR meter 2" has band 2 and "GR meter 3" band 1,
  // whereas "comp thresh 2" has band 1. Look these meters up by band, not by the number in the
  // name.
  comp.Row(12, 2, "GR meter 2", "", 3, 4, 0x01, 0, 255, 0);
  comp.Row(12, 1, "GR meter 3", "", 3, 4, 0x01, 0, 255, 0);
  Register(5, 0, comp.Lib);

  tLib gate(5, "Dyn 2");
  // Most gate rows carry band 3, which continues the numbering of the three compressor bands. The
  // LP frequency has band 2 because the HP frequency already takes parameter 5 with band 3, and
  // the key rows have band 0.
  gate.Row(11, 3, "gate-duck-comp", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(2, 3, "gate in", "-", 0, 0, 0x00, 1, 2, 1);
  gate.Row(14, 3, "gate thresh", "dB", 1, -20, 0x40, 1, 3, 1, &sThresh60);
  gate.Row(17, 3, "gate attack", "s", 1, 0.002f, 0x01, 1, 3, 1, &sGateAttack);
  gate.Row(18, 3, "gate release", "s", 1, 0.14f, 0x01, 1, 3, 1, &sGateRelease);
  gate.Row(19, 3, "gate hold", "s", 1, 0.14f, 0x01, 1, 3, 1, &sGateHold);
  gate.Row(10, 3, "gate range", "dB", 1, 40, 0x40, 1, 3, 1, &sGateRange);
  // The HP and LP frequencies start at 20 and 20000 Hz, the two ends of the seed, so the key
  // signal starts with the full range.
  gate.Row(5, 3, "gate HP freq", "Hz", 1, 20, 0x01, 1, 2, 0, &sFreq);
  gate.Row(5, 2, "gate LP freq", "Hz", 1, 20000, 0x01, 1, 2, 0, &sFreq);
  gate.Row(126, 3, "gate centre freq", "Hz", 1, 127, 0x40, 0, 2, 1, &sRaw);
  gate.Row(127, 3, "gate freq width", "", 1, 255, 0x40, 0, 2, 1, &sRaw);
  gate.Row(22, 0, "gate key route", "", 2, 0, 0x01, 1, 2, 1);
  gate.Row(55, 0, "gate key active", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(23, 0, "key solo", "", 0, 0, 0x01, 0, 2, 1);
  gate.Row(13, 3, "gate meter", "", 3, 3, 0x01, 0, 255, 0);
  // Rows for the compressor setting of "gate-duck-comp". They use the same parameters as the Dyn 1
  // bands (9, 16, 59, 15, 12) but in band 3; threshold, attack and release have no second set and
  // come from the gate rows above.
  gate.Row(9, 3, "comp gain 4", "dB", 1, 0, 0x01, 1, 3, 1, &sMakeUp);
  gate.Row(16, 3, "comp ratio 4", "", 1, 3, 0x01, 1, 3, 1, &sDynRatio);
  gate.Row(59, 3, "comp auto-gain 4", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(15, 3, "comp knee 4", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(12, 3, "GR meter 4", "", 3, 4, 0x01, 0, 255, 0);
  Register(5, 1, gate.Lib);

  // An insert has a send and a return, so its list contains rows known from the output routing
  // (233, 232, 254, 144, 147, 138) and from the input list (134, 129, 131, 132, 137, 128) under
  // the same numbers. They are written out because those lists are local to other functions.
  tLib ins(8, "Insert");
  ins.Row(2, 0, "in", "", 0, 0, 0x00, 1, 2, 1);
  ins.Row(60, 0, "send gain", "dB", 1, 0, 0x40, 1, 3, 1, &sPlusMinus18);
  ins.Row(1, 0, "return gain", "dB", 1, 0, 0x40, 1, 3, 1, &sTrim);
  ins.Row(3, 0, "return phase", "", 0, 0, 0x00, 1, 1, 1);
  ins.Row(233, 0, "stem order", "", 0, 1, 0x00, 1, 1, 1);
  ins.Row(232, 0, "mono to stereo", "", 0, 1, 0x00, 1, 1, 0);
  ins.Row(225, 0, "insert position", "", 0, 2, 0x00, 1, 2, 1);
  ins.Row(254, 0, "send route", "", 2, 0, 0x01, 1, 1, 1);
  ins.Row(0, 0, "return route", "", 2, 0, 0x01, 1, 1, 1);
  ins.Row(64, 0, "send meter", "", 3, 0, 0x01, 0, 0, 0);
  // The second meter of each pair has the same name as the first; only the parameter, four higher,
  // tells them apart.
  ins.Row(68, 0, "send meter", "", 3, 0, 0x01, 0, 0, 0);
  ins.Row(48, 0, "return meter", "", 3, 0, 0x01, 0, 0, 0);
  ins.Row(52, 0, "return meter", "", 3, 0, 0x01, 0, 0, 0);
  ins.Row(134, 0, "analog gain", "", 1, 0, 0x01, 3, 3, 1, &sAnalogGain);
  ins.Row(129, 0, "line-mic", "", 0, 0, 0x01, 3, 1, 0);
  ins.Row(131, 0, "phantom", "", 0, 0, 0x01, 3, 1, 1);
  ins.Row(132, 0, "input SRC", "", 0, 1, 0x01, 3, 1, 1);
  ins.Row(137, 0, "input pad", "", 0, 0, 0x01, 3, 2, 1);
  ins.Row(128, 0, "listen safe", "", 0, 0, 0x01, 0, 1, 1);
  ins.Row(144, 0, "output pad", "-", 0, 0, 0x01, 0, 1, 1);
  ins.Row(147, 0, "output SR", "", 0, 0, 0x01, 0, 1, 0);
  ins.Row(138, 0, "output st link", "", 0, 0, 0x01, 0, 1, 0);
  Register(8, -1, ins.Lib);

  tLib geq(15, "Graphic EQ");
  geq.Row(2, 0, "geq in", "-", 0, 1, 0x00, 1, 2, 1);
  geq.Row(60, 0, "geq  trim", "dB", 1, 0, 0x40, 1, 3, 1, &sPlusMinus18);
  geq.Row(0, 0, "source route", "", 2, 0, 0x01, 1, 1, 1);
  geq.Row(48, 0, "input meter", "", 3, 0, 0x01, 0, 0, 0);
  geq.Row(64, 0, "output meter", "", 3, 0, 0x01, 0, 0, 0);
  geq.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  geq.Row(5, 0, "gang", "", 0, 0, 0x01, 1, 0, 0);
  geq.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
  // Bands 0 to 31 carry the names "geq gain 1" to "geq gain 32". In this seed only position 127
  // gives exactly 0 dB, the start value; 128 already gives 0.1 dB.
  for (int b = 0; b < 32; ++b) geq.Row(7, uint8_t(b), N("geq gain ", b + 1).c_str(), "", 1, 0, 0x40, 1, 3, 1, &sGEQGain);
  Register(15, -1, geq.Lib);
}

// Builds the two lists of module type 16 side by side. Nothing is shared between them, so a change
// meant for both kinds has to be made in both blocks.
void GroupLibraries() {
  // Control groups (kind 0) and multis (kind 1).
  tLib cg(16, "CG"), mg(16, "MG");
  // The two lists share most rows but not their order or flags.
  cg.Row(33, 0, "fader", "dB", 1, 0, 0x60, 1, 3, 1, &sFader14);
  cg.Row(34, 0, "mute", "", 0, 0, 0x01, 1, 2, 1);
  cg.Row(3, 0, "solo", "", 0, 0, 0x01, 0, 2, 1);
  // The level and the switch of the aux send exist for control groups only. The switch below
  // starts at 0, and tModule's AuxSendSource is documented to give no channel while it is off.
  cg.Row(30, 0, "aux send", "dB", 1, 0, 0x60, 0, 3, 1, &sPlusMinus18);
  cg.Row(29, 0, "aux send enable", "", 0, 0, 0x01, 2, 2, 1);
  cg.Row(21, 0, "clear", "", 0, 0, 0x01, 0, 2, 0);
  cg.Row(22, 0, "auto-mute", "", 0, 0, 0x01, 2, 2, 1);
  cg.Row(23, 0, "join-leave", "", 0, 0, 0x01, 0, 0, 0);
  cg.Row(25, 0, "mode", "", 0, 1, 0x01, 2, 1, 1);
  cg.Row(24, 0, "sets join", "", 0, 0, 0x01, 0, 0, 0);
  cg.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  cg.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  cg.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
  cg.Row(239, 0, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  cg.Row(239, 1, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  cg.Row(253, 0, "status", "", 4, 0, 0x01, 0, 0, 0);
  cg.Row(18, 0, "group touch", "", 0, 0, 0x01, 0, 0, 0);
  cg.Row(31, 0, "members tally", "", 0, 0, 0x01, 0, 0, 0);
  cg.Row(223, 0, "exclude option/all", "", 0, 0, 0x01, 2, 0, 0);

  // Compared with the control groups, this list adds "fader PFL", "multi modules" and the tally of
  // member mutes, and has no aux send and no exclude row. Rows in both lists can still differ:
  // mode starts at 0 here and at 1 there.
  mg.Row(33, 0, "fader", "dB", 1, 0, 0x60, 1, 3, 1, &sFader14);
  mg.Row(34, 0, "mute", "", 0, 0, 0x01, 1, 2, 1);
  mg.Row(3, 0, "solo", "", 0, 0, 0x01, 0, 2, 1);
  mg.Row(26, 0, "fader PFL", "", 0, 0, 0x01, 2, 2, 0);
  mg.Row(21, 0, "clear", "", 0, 0, 0x01, 0, 2, 0);
  mg.Row(22, 0, "auto-mute", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(23, 0, "join-leave", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(25, 0, "mode", "", 0, 0, 0x01, 0, 1, 0);
  mg.Row(24, 0, "sets join", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(239, 0, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  mg.Row(239, 1, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  mg.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  mg.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(240, 0, "full safe", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(253, 0, "status", "", 4, 0, 0x01, 0, 0, 0);
  mg.Row(18, 0, "group touch", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(31, 0, "members tally", "", 0, 0, 0x01, 0, 0, 0);
  mg.Row(20, 0, "multi modules", "", 0, 0, 0x01, 2, 0, 0);
  mg.Row(28, 0, "member mutes tally", "", 0, 0, 0x01, 0, 0, 0);
  Register(16, 0, cg.Lib);
  Register(16, 1, mg.Lib);
}

// Builds input and output socket lists in two passes: amm = 0 makes the plain sockets, amm = 1 the
// AMM input and master. The loop variable is also the variant number given to Register, so the
// order of the passes matters for the meaning but not for the result.
void SocketLibraries() {
  for (int amm = 0; amm < 2; ++amm) {
    tLib in(17, amm ? "AMM input" : "input socket");
    // Starts at -1, which leaves 0 free as a value of its own. The output list begins with the
    // same row.
    in.Row(251, 0, "I/O Bridge slot", "", 0, -1, 0x01, 0, 0, 0);
    in.Row(134, 0, "analog gain", "dB", 1, 0, 0x01, 1, 0, 0, &sAnalogGain);
    in.Row(129, 0, "line-mic", "", 0, 0, 0x01, 1, 0, 0);
    in.Row(131, 0, "phantom", "", 0, 0, 0x01, 1, 0, 0);
    in.Row(130, 0, "ana insert", "", 0, 0, 0x01, 0, 0, 0);
    in.Row(132, 0, "input SRC", "-", 0, 1, 0x01, 2, 0, 0);
    in.Row(139, 0, "AES42 pre-pad", "", 0, 0, 0x01, 1, 0, 0);
    in.Row(128, 0, "listen safe", "", 0, 0, 0x01, 2, 1, 0);
    if (amm) in.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
    in.Row(253, 0, "input tally", "", 0, 0, 0x01, 0, 0, 0);
    in.Row(137, 0, "input pad", "", 0, 0, 0x01, 1, 0, 0);
    in.Row(72, 0, "over", "", 0, 0, 0x01, 0, 0, 0);
    in.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
    in.Row(254, 0, "copy to route", "", 2, 0, 0x01, 2, 0, 0);
    in.Row(235, 0, "listen to copy", "", 0, 0, 0x01, 0, 0, 0);
    in.Row(32, 0, "meter", "", 3, 1, 0x01, 0, 0, 0);
    if (amm) {
      // The AMM rows exist in variant 1 only, so code working on a plain input socket must expect
      // to find no such controller. The seed reaches 0 dB, the start value, at position 212,
      // leaving 100 dB below and 20 dB above.
      in.Row(170, 0, "AMM weight", "dB", 1, 0, 0x01, 1, 0, 0, &sAMMWeight);
      in.Row(171, 0, "AMM group", "", 0, 0, 0x01, 1, 0, 0);
      in.Row(172, 0, "AMM share meter", "", 3, 13, 0x01, 0, 0, 0);
    }
    Register(17, amm, in.Lib);

    tLib out(18, amm ? "AMM master" : "output socket");
    out.Row(251, 0, "I/O Bridge slot", "", 0, -1, 0x01, 0, 0, 0);
    out.Row(144, 0, "output pad", "-", 0, 0, 0x01, 1, 0, 0);
    out.Row(147, 0, "output SR", "", 0, 0, 0x01, 1, 0, 0);
    out.Row(138, 0, "output st link", "", 0, 0, 0x01, 1, 0, 0);
    // The one output row that the AMM master lacks; everything else in the plain list is also in
    // the master's.
    if (!amm) out.Row(156, 0, "socket disable", "", 0, 0, 0x01, 2, 0, 0);
    out.Row(0, 0, "source route", "", 2, 0, 0x01, 1, 0, 0);
    out.Row(226, 0, "copy source route", "", 2, 0, 0x01, 2, 0, 0);
    out.Row(72, 0, "over", "", 0, 0, 0x01, 0, 0, 0);
    out.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
    out.Row(64, 0, "meter", "", 3, 0, 0x01, 0, 0, 0);
    if (amm) {
      out.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
      // Starts at the bottom of its seed, -130 dB. "AMM group active" below starts at 1, so a
      // master is active from the beginning.
      out.Row(175, 0, "AMM floor", "dB", 1, -130, 0x01, 1, 0, 0, &sAMMFloor);
      out.Row(179, 0, "AMM group active", "", 0, 1, 0x01, 1, 0, 0);
    }
    Register(18, amm, out.Lib);
  }
}

// Builds the solo, control room and video link lists, each registered once with -1, and the head
// rows of the talkback trim, which go into TalkbackTemplate.
void MonitoringLibraries() {
  tLib solo(23, "Solo");
  solo.Row(0, 0, "no solo source", "", 2, 0, 0x01, 2, 0, 1);
  solo.Row(18, 0, "listen socket", "", 2, 0, 0x01, 0, 0, 0);
  solo.Row(60, 0, "solo trim", "dB", 1, 0, 0x01, 2, 3, 1, &sPlusMinus18);
  solo.Row(2, 0, "solo mode", "", 0, 2, 0x01, 2, 0, 1);
  solo.Row(3, 0, "solo clear", "", 0, 0, 0x01, 0, 0, 1);
  solo.Row(4, 0, "solo afl", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(6, 0, "solo in-place", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(5, 0, "solo single", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(9, 0, "auto-solo enabled", "", 0, 1, 0x01, 2, 0, 1);
  // Has a seed of its own that reaches 2.7, about twice the 1.3 of the channel and matrix delays.
  solo.Row(8, 0, "solo delay", "S", 1, 0, 0x01, 2, 0, 1, &DelaySeedSolo);
  solo.Row(7, 0, "solo delay on", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(15, 0, "solo to headphones", "", 0, 1, 0x01, 2, 0, 1);
  solo.Row(16, 0, "solo to speakers off", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(17, 0, "dual solo on LCD", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(19, 0, "omni solo buss", "", 2, 0, 0x01, 2, 0, 0);
  solo.Row(20, 0, "omni solo active", "", 0, 0, 0x01, 2, 0, 1);
  solo.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  solo.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  solo.Row(253, 0, "status", "", 4, 0, 0x01, 0, 0, 0);
  // The solo meters start at parameter 48, the control room's at 112 and those of the output
  // routing at 64. The leg index added to the base is the same in all three, so the right leg is
  // 52, 116 and 68.
  for (int i = 0; i < 8; ++i) solo.Row(uint8_t(48 + i), 0, kMeterLegs[i], "", 3, 0, 0x01, 0, 0, 0);
  Register(23, -1, solo.Lib);

  tLib cr(24, "CR");
  // Headphone and speaker levels start at -150 dB, the bottom of the seed, so a fresh console
  // makes no noise in the room until a level is raised or loaded.
  cr.Row(68, 0, "headphone level", "dB", 1, -150, 0x01, 0, 0, 0, &sHeadphone);
  cr.Row(69, 0, "headphone mute", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(70, 0, "surface offline", "", 0, 0, 0x01, 0, 0, 1);
  cr.Row(71, 0, "return to audio", "", 0, 0, 0x01, 0, 0, 1);
  cr.Row(67, 0, "all aux", "", 0, 0, 0x01, 0, 0, 0);
  cr.Row(23, 0, "automation on", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(21, 0, "all rec", "", 0, 0, 0x01, 0, 0, 1);
  cr.Row(22, 0, "all play", "", 0, 0, 0x01, 0, 0, 1);
  cr.Row(72, 0, "speaker level", "dB", 1, -150, 0x01, 0, 0, 0, &sHeadphone);
  cr.Row(73, 0, "speaker mute", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(80, 0, "speaker insert", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(75, 0, "speaker A", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(76, 0, "speaker B", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(77, 0, "speaker C", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(74, 0, "mono", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(78, 0, "dim on", "", 0, 0, 0x01, 2, 0, 1);
  // The dim seed runs from -20 to 0 dB, so this start value lies in its middle. The talk dim below
  // uses the same seed but starts at 0 dB, which means no dimming.
  cr.Row(79, 0, "dim level", "dB", 1, -10, 0x40, 2, 1, 1, &sDim20);
  cr.Row(32, 0, "talk dim level", "dB", 1, 0, 0x40, 2, 1, 1, &sDim20);
  cr.Row(66, 0, "speaker delay", "", 0, 0, 0x01, 2, 0, 1);
  // Twelve sources take parameters 81 to 92, and the last number is 1 for the first ten only: i =
  // 9 makes "source 10" at 90 with 1, i = 10 makes "source 11" at 91 with 0.
  for (int i = 0; i < 12; ++i)
    cr.Row(uint8_t(81 + i), 0, N("source ", i + 1).c_str(), "", 0, 0, 0x01, 2, 0, i < 10 ? 1 : 0);
  // The same pattern for parameters 95 to 99: the first four toggles get 1 and "toggle 5", at 99,
  // gets 0.
  for (int i = 0; i < 5; ++i)
    cr.Row(uint8_t(95 + i), 0, N("toggle ", i + 1).c_str(), "", 0, 0, 0x01, 0, 0, i < 4 ? 1 : 0);
  cr.Row(101, 0, "source single", "", 0, 0, 0x01, 2, 0, 1);
  cr.Row(102, 0, "speaker solos or mutes", "", 0, 0, 0x01, 2, 0, 1);
  // A table rather than a loop over a base number, because the parameters have gaps: 104 and 106
  // are not used in this list.
  const std::pair<uint8_t, const char*> speakers[] = {
      {103, "Left speaker solo-mute"}, {105, "Centre speaker solo-mute"}, {107, "Right speaker solo-mute"},
      {108, "Sl speaker solo-mute"},   {109, "Sr speaker solo-mute"},     {110, "LFE speaker solo-mute"}};
  for (auto [id, name] : speakers) cr.Row(id, 0, name, "", 0, 0, 0x01, 0, 0, 1);
  cr.Row(111, 0, "headphones source", "", 2, 0, 0x01, 2, 1, 1);
  cr.Row(0, 0, "monitoring input route", "", 2, 0, 0x01, 0, 1, 0);
  cr.Row(254, 0, "monitoring output route", "", 2, 0, 0x01, 0, 1, 0);
  cr.Row(233, 0, "stem order", "", 0, 1, 0x00, 2, 1, 1);
  cr.Row(2, 0, "monitor_mode", "", 0, 2, 0x01, 0, 0, 0);
  for (int i = 0; i < 8; ++i) cr.Row(uint8_t(112 + i), 0, kMeterLegs[i], "", 3, 0, 0x01, 0, 0, 0);
  cr.Row(255, 0, "name", "", 4, 0, 0x01, 0, 0, 0);
  Register(24, -1, cr.Lib);

  tLib video(25, "video link");
  video.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  video.Row(2, 0, "video net out", "", 0, 0, 0x01, 1, 0, 1);
  video.Row(0, 0, "screen source", "", 2, 0, 0x01, 1, 0, 1);
  video.Row(6, 0, "screen switch", "", 0, 0, 0x01, 1, 0, 1);
  video.Row(3, 0, "screen self", "", 0, 0, 0x01, 1, 0, 1);
  video.Row(4, 0, "camera format", "", 0, 1, 0x01, 1, 0, 1);
  video.Row(5, 0, "camera mirror", "", 0, 0, 0x01, 0, 0, 1);
  video.Row(254, 0, "video ext out", "", 2, 0, 0x01, 1, 0, 1);
  Register(25, -1, video.Lib);

  // The talkback trim head; the library itself is built with the console's
  // busses. Its switches take the flags of the other switch rows.
  tLib tb(33, "TB Trim");
  // The six positions of TalkbackTemplate are fixed here: name, colour, talk switch, talk busses,
  // auto, talk to bus. As with the group sends, tb is not registered and only its entries are
  // passed on, so they have to outlast it.
  TalkbackTemplate[0] = tb.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  TalkbackTemplate[1] = tb.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  TalkbackTemplate[2] = tb.Row(61, 0, "talk switch", "", 0, 0, 0x01, 0, 0, 1);
  TalkbackTemplate[3] = tb.Row(10, 0, "talk busses", "", 4, 0, 0x01, 0, 0, 0);
  TalkbackTemplate[4] = tb.Row(227, 0, "talk auto", "", 0, 0, 0x01, 0, 0, 1);
  TalkbackTemplate[5] = tb.Row(234, 0, "talk to bus", "", 0, 0, 0x01, 0, 0, 1);
}

// Builds the two variants of module type 31 in one loop. With f6 = 1 each of the six bands has its
// own frequency and Q; with f6 = 0 the same parameters 5 and 6 serve mostly for crossovers
// instead.
void FennikRackLibraries() {
  const float f6Freq[6] = {20, 75, 300, 1200, 5000, 20000};
  for (int f6 = 0; f6 < 2; ++f6) {
    tLib fr(31, "FennikRack");
    // The start value is the loop variable itself, so the type row of a new module says which of
    // the two lists it was made from.
    fr.Row(128, 0, "fennik type", "", 0, float(f6), 0x00, 1, 2, 0);
    fr.Row(0, 0, "source route", "", 2, 0, 0x01, 1, 1, 1);
    fr.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
    fr.Row(77, 0, "fennik release shape", "", 1, 1, 0x40, 1, 2, 1, &sUnit);
    fr.Row(15, 0, "fennik dyn angle", "", 1, 1, 0x40, 1, 2, 1, &sUnit);
    fr.Row(2, 0, "fennik all bypass", "", 0, 0, 0x00, 0, 2, 1);
    for (int b = 0; b < 6; ++b) {
      const int n = b + 1;
      const uint8_t band = uint8_t(b);
      fr.Row(3, band, N("fennik band in ", n).c_str(), "", 0, 0, 0x00, 1, 2, 1);
      fr.Row(14, band, N("fennik thresh ", n).c_str(), "", 1, -20, 0x40, 1, 2, 1, &sFennikThresh);
      fr.Row(17, band, N("fennik attack ", n).c_str(), "s", 1, 0.01f, 0x01, 1, 2, 1, &sFennikAttack);
      fr.Row(18, band, N("fennik release ", n).c_str(), "s", 1, 0.5f, 0x01, 1, 2, 1, &sFennikRelease);
      // The seed gives 0 dB at positions 145 and 146 rather than in the middle, because the range
      // is uneven: 24 dB below and 18 dB above. Both sides so come to about 0.165 dB a position.
      fr.Row(10, band, N("fennik range ", n).c_str(), "", 1, 0, 0x01, 1, 2, 1, &sFennikRange);
      fr.Row(7, band, N("fennik gain ", n).c_str(), "", 1, 0, 0x01, 1, 2, 1, &sPlusMinus18);
      if (f6) {
        // The stored names of band 0's Q and of band 4 are not their own.
        const std::string fName = b == 4 ? "fennik freq 4" : N("fennik freq ", n);
        // As a result two names occur twice in the list: bands 3 and 4 are both "fennik freq 4",
        // starting at 1200 and 5000 Hz, and bands 0 and 1 are both "fennik Q 2". A search by name
        // is ambiguous; band and parameter are not.
        const std::string qName = b == 0 ? "fennik Q 2" : b == 4 ? "fennik Q 1" : N("fennik Q ", n);
        fr.Row(5, band, fName.c_str(), "Hz", 1, f6Freq[b], 0x40, 1, 2, 1, &sFreq);
        fr.Row(6, band, qName.c_str(), "", 1, 1.64f, 0x40, 1, 2, 1, &sFennikQ);
      }
      fr.Row(24, band, N("fennik solo ", n).c_str(), "", 0, 0, 0x00, 0, 2, 1);
      fr.Row(23, band, N("fennik external side-chain ", n).c_str(), "", 0, 0, 0x00, 1, 2, 1);
      fr.Row(78, band, N("fennik side-chain split ", n).c_str(), "", 0, 1, 0x00, 1, 2, 1);
      // Only the two outer bands can change their filter type, and only in variant 1.
      if (f6 && (b == 0 || b == 5))
        fr.Row(4, band, N("fennik filter type ", n).c_str(), "", 0, 1, 0x00, 1, 2, 0);
    }
    if (!f6) {
      // Bands 4 and 5 keep a frequency and a Q in this variant as well, but band 4 starts at 20 Hz
      // here and at 5000 Hz in the other one. Band 0 has neither row.
      fr.Row(5, 4, "fennik freq 4", "Hz", 1, 20, 0x40, 1, 2, 1, &sFreq);
      fr.Row(6, 4, "fennik Q 1", "", 1, 1.64f, 0x40, 1, 2, 1, &sFennikQ);
      fr.Row(5, 5, "fennik freq 6", "Hz", 1, 20000, 0x40, 1, 2, 1, &sFreq);
      fr.Row(6, 5, "fennik Q 6", "", 1, 1.64f, 0x40, 1, 2, 1, &sFennikQ);
      // Parameter 5 in bands 1 to 3 is a crossover here and a band frequency in the other variant;
      // parameter 6 in band 1 is likewise the slope instead of a Q. The ranges overlap (low
      // reaches 250 Hz, mid begins at 100), so the seeds alone do not keep the crossovers in
      // ascending order.
      fr.Row(5, 1, "fennik low crossover", "Hz", 1, 100, 0x40, 1, 2, 1, &sLowCross);
      fr.Row(5, 2, "fennik mid crossover", "Hz", 1, 600, 0x40, 1, 2, 1, &sMidCross);
      fr.Row(5, 3, "fennik high crossover", "Hz", 1, 4000, 0x40, 1, 2, 1, &sHighCross);
      fr.Row(6, 1, "fennik crossover slope", "", 1, 1, 0x40, 1, 2, 1, &sUnit);
    }
    fr.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
    // These meters count up the band under one parameter, 48, unlike the leg meters of the other
    // lists, which count up the parameter in band 0.
    for (int b = 0; b < 6; ++b)
      fr.Row(48, uint8_t(b), N("fennik meter ", b + 1).c_str(), "", 3, 0, 0x01, 0, 0, 0);
    for (int b = 0; b < 6; ++b)
      fr.Row(12, uint8_t(b), N("fennik cv ", b + 1).c_str(), "", 3, 4, 0x01, 0, 0, 0);
    fr.Row(63, 0, "fennik stereo", "", 2, 0, 0x01, 1, 2, 1);
    fr.Row(22, 0, "fennik side-chain route", "", 2, 0, 0x01, 1, 2, 1);
    fr.Row(219, 0, "fennik listen source", "", 0, 0, 0x01, 0, 0, 1);
    fr.Row(25, 0, "fennik listen destination", "", 0, 1, 0x01, 2, 0, 1);
    fr.Row(220, 0, "gang", "", 0, 0, 0x01, 1, 0, 0);
    fr.Row(60, 0, "fennik output trim", "dB", 1, 0, 0x40, 1, 2, 1, &sPlusMinus18);
    fr.Row(64, 0, "output meter/left", "", 3, 0, 0x01, 0, 0, 0);
    fr.Row(68, 0, "output meter/right", "", 3, 0, 0x01, 0, 255, 0);
    Register(31, f6, fr.Lib);
  }
}

}  // namespace

// Gives one of the four filter entries: 0 and 1 are switch and frequency of the hi filter, 2 and 3
// those of the lo filter. The index is not checked, and before BuildModuleLibraries has run the
// result is null.
tControllerLibrary* InputFiltersRow(int i) { return FiltersRows[i]; }

// Has to run before anything uses the registered lists, the two templates or InputFiltersRow. The
// builders do not read each other's results, as sharing happens only inside one builder. A second
// call would make new entries and point FiltersRows at them, so pointers fetched earlier would no
// longer match.
void BuildModuleLibraries() {
  InputLibraries();
  SendLibraries();
  ChannelLibraries();
  ProcessingLibraries();
  GroupLibraries();
  SocketLibraries();
  MonitoringLibraries();
  FennikRackLibraries();
}

}  // namespace libbuild
