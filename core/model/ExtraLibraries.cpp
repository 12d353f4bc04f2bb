// The controller lists of the effects (one library per effect kind), the
// Pellark processing, the external and soft controls and the transport.
#include <deque>
#include <string>

#include "core/model/LibraryBuild.h"

namespace libbuild {

namespace {

// Rows after the common nine are continuous, not automated, in snapshots,
// ganged by change and open to macros unless a row says otherwise.
struct tFX : tLib {
  using tLib::tLib;
  // Note the argument order: here the band follows the default and may be left out, while in Row
  // it comes second, right after the id. A call such as C(20, "hi pass", "Hz", 32, 1, seed)
  // therefore makes id 20, band 1, with a default of 32.
  tControllerLibrary* C(uint8_t id, const char* name, const char* units, float def, uint8_t band = 0,
                        const tResponseSeed* seed = nullptr) {
    // In Row's order the fixed arguments are 1 for continuous, 0x01 for not automated, 1 for in
    // snapshots, 3 for ganged by change and 1 for open to macros. A row that differs in one of
    // these must call Row itself.
    return Row(id, band, name, units, 1, def, 0x01, 1, 3, 1, seed);
  }
};

// The reverbs' knobs, our own ranges: every factory value lies within them.
// Times and frequencies turn exponentially, so that short times and low
// frequencies get fine steps; the pre-delay turns by the square, so its
// shortest times get the finest steps. A range only shapes the knob's
// travel: the readout's unit and the value sent to the engine stay those
// of the knob's own table entry.
const tResponsePoint kReverbERPoints[] = {{0, -40}, {255, 6}};
// Values run to 100, not to 1, so the defaults that go with this range are written as 100, 50 or
// 25.
const tResponsePoint kFXPercentPoints[] = {{0, 0}, {255, 100}};
const tResponsePoint kReverbPreDelayPoints[] = {{0, 0}, {255, 0.5f}};
const tResponsePoint kReverbHiPassPoints[] = {{0, 20}, {255, 1000}};
const tResponsePoint kReverbLoPassPoints[] = {{0, 1000}, {255, 20000}};
const tResponsePoint kReverbDecayPoints[] = {{0, 0.1f}, {255, 10}};
const tResponseSeed kReverbERSeed{cv_Lin, "", 2, kReverbERPoints};
// Whole percents, as their texts show them.
const tResponseSeed kFXPercentSeed{cv_Int, "", 2, kFXPercentPoints};
// With the square law, raw 128 gives about 0.126 s, (128 / 255) squared times 0.5, where a
// straight line would give 0.25 s.
const tResponseSeed kReverbPreDelaySeed{cv_Sqr, "", 2, kReverbPreDelayPoints};
// On an exponential curve equal travel gives equal ratios, so both end values must be above zero.
// The middle of 20 to 1000 Hz is their geometric mean, about 141 Hz.
const tResponseSeed kReverbHiPassSeed{cv_Log2, "", 2, kReverbHiPassPoints};
// Serves two knobs of the reverbs, "lo pass" and "hi damp", so a change of this range moves both.
const tResponseSeed kReverbLoPassSeed{cv_Log2, "", 2, kReverbLoPassPoints};
// The middle of the travel is 1 s, the geometric mean of 0.1 and 10.
const tResponseSeed kReverbDecaySeed{cv_Log2, "", 2, kReverbDecayPoints};
// The delays' other knobs: percentages, filters (a high-pass up to 2 kHz,
// a low-pass from 500 Hz), the modulator's rate, the ten-tap delay's
// echoes, ramp and spread.
const tResponsePoint kFXHiPassPoints[] = {{0, 20}, {255, 2000}};
const tResponsePoint kFXLoPassPoints[] = {{0, 500}, {255, 20000}};
const tResponsePoint kFXModRatePoints[] = {{0, 0}, {255, 10}};
const tResponsePoint kEchoesPoints[] = {{0, 1}, {255, 10}};
// Symmetrical about 0 dB, but the centre lies between two raw steps: raw 127 gives about -0.09 dB
// and raw 128 about +0.09 dB.
const tResponsePoint kRampPoints[] = {{0, -24}, {255, 24}};
const tResponsePoint kSpreadPoints[] = {{0, 0}, {255, 30}};
const tResponseSeed kFXHiPassSeed{cv_Log2, "", 2, kFXHiPassPoints};
const tResponseSeed kFXLoPassSeed{cv_Log2, "", 2, kFXLoPassPoints};
// The rate must reach 0, which an exponential curve cannot, so the square law supplies the fine
// low end instead.
const tResponseSeed kFXModRateSeed{cv_Sqr, "", 2, kFXModRatePoints};
const tResponseSeed kEchoesSeed{cv_Int, "", 2, kEchoesPoints};
const tResponseSeed kRampSeed{cv_Lin, "", 2, kRampPoints};
const tResponseSeed kSpreadSeed{cv_Lin, "", 2, kSpreadPoints};
// The other effects' knobs: drives, the enhancer's bands, pitch ratios
// an octave either way, the chorus's times and width, sizes.
const tResponsePoint kDrivePoints[] = {{0, 0}, {255, 10}};
// The three frequency ranges of the enhancer overlap: 300 Hz can be set on both the low and the
// mid knob, and 3000 Hz on both the mid and the cross knob. A range bounds its own knob and does
// not keep the frequencies in order.
const tResponsePoint kLowBandPoints[] = {{0, 20}, {255, 500}};
const tResponsePoint kMidBandPoints[] = {{0, 200}, {255, 5000}};
const tResponsePoint kCrossBandPoints[] = {{0, 1000}, {255, 10000}};
const tResponsePoint kPitchPoints[] = {{0, 0.5f}, {255, 2}};
const tResponsePoint kChorusDelayPoints[] = {{0, 0.001f}, {255, 0.05f}};
const tResponsePoint kChorusDepthPoints[] = {{0, 0}, {255, 0.02f}};
const tResponsePoint kUnitPoints[] = {{0, 0}, {255, 1}};
const tResponseSeed kDriveSeed{cv_Lin, "", 2, kDrivePoints};
const tResponseSeed kLowBandSeed{cv_Log2, "", 2, kLowBandPoints};
const tResponseSeed kMidBandSeed{cv_Log2, "", 2, kMidBandPoints};
const tResponseSeed kCrossBandSeed{cv_Log2, "", 2, kCrossBandPoints};
// Exponential, so that the centre of the travel is the ratio 1 and an octave down (0.5) takes as
// much travel as an octave up (2). A straight line would put 1.25 in the centre.
const tResponseSeed kPitchSeed{cv_Log2, "", 2, kPitchPoints};
const tResponseSeed kChorusDelaySeed{cv_Sqr, "", 2, kChorusDelayPoints};
const tResponseSeed kChorusDepthSeed{cv_Lin, "", 2, kChorusDepthPoints};
const tResponseSeed kUnitSeed{cv_Lin, "", 2, kUnitPoints};
// The delays' times: 0.01 to 5 s, the ten-tap delay's to 1 s.
const tResponsePoint kFXDelayPoints[] = {{0, 0.01f}, {255, 5}};
const tResponsePoint kTenTapDelayPoints[] = {{0, 0.01f}, {255, 1}};
const tResponseSeed kFXDelaySeed{cv_Sqr, "", 2, kFXDelayPoints};
const tResponseSeed kTenTapDelaySeed{cv_Sqr, "", 2, kTenTapDelayPoints};

// Rows shared by every effect library. FXCommonRows fills all nine entries and must run before the
// first StartFX, which would otherwise share null pointers. The size has to match the number of
// rows made there.
tControllerLibrary* FXCommon[9];

// Makes the common rows once through a temporary builder that is never registered. The pointers
// are used long after that builder is gone, so the rows must not depend on its lifetime.
void FXCommonRows() {
  tLib head(21, "");
  FXCommon[0] = head.Row(128, 0, "fx resource", "", 0, 0, 0x01, 1, 0, 0);
  FXCommon[1] = head.Row(60, 0, "fx  trim", "dB", 1, 0, 0x40, 1, 3, 1);
  // The right source has the same id as the source before it, and only band 1 tells the two apart.
  FXCommon[2] = head.Row(0, 0, "fx source", "", 2, 0, 0x01, 1, 3, 0);
  FXCommon[3] = head.Row(0, 1, "fx source right", "", 2, 0, 0x01, 1, 3, 0);
  // This meter and the next have the same name, so they must be told apart by id, 48 and 52.
  FXCommon[4] = head.Row(48, 0, "fx in meter", "", 3, 0, 0x01, 0, 0, 0);
  FXCommon[5] = head.Row(52, 0, "fx in meter", "", 3, 0, 0x01, 0, 0, 0);
  FXCommon[6] = head.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  FXCommon[7] = head.Row(5, 0, "gang", "", 0, 0, 0x01, 1, 0, 0);
  FXCommon[8] = head.Row(240, 0, "full safe", "", 0, 0, 0x01, 2, 2, 1);
}

// The builders of the effect libraries while they are built; the libraries
// themselves live with every other library for the whole run.
std::deque<tFX>& FXBuilders() {
  // A deque keeps its elements in place when one is added at the end, so a tFX pointer handed out
  // by StartFX stays valid while later effects are started. A vector could move them.
  static std::deque<tFX> b;
  return b;
}

// The next free place in FXKinds and FXLibs. It is never set back, so the build is meant to run
// once per program run. The builders below start 34 effects: 20 reverbs, 1 enhancer, 6 pitch, 4
// choruses and 3 delays, and both tables need room for them.
int nFX = 0;
// Opens the library of one effect kind and returns its builder, to which the caller adds the
// kind's own rows. The library is entered in the tables before those rows exist, so the entry has
// to refer to the library that is still being filled.
tFX* StartFX(int kind, const char* name) {
  // Every effect library carries the same module type, 21, so the type cannot select one; the kind
  // number does.
  tFX* fx = &FXBuilders().emplace_back(21, name);
  // Sharing comes first, so the nine common rows stand ahead of the effect's own in each library.
  for (auto* e : FXCommon) fx->Share(e);
  // Kind and library go in at the same index, which is what ties them together. Both must be
  // written before the count moves on.
  FXKinds[nFX] = kind;
  FXLibs[nFX] = fx->Lib;
  ++nFX;
  return fx;
}

// The first fifteen reverbs have the same seven knobs and differ in their defaults, so a table
// drives them. The five after the loop have knob sets of their own and are written out singly.
void Reverbs() {
  struct R {
    int kind;
    const char* name;
    float er, pre, hp, lp, damp, decay;
  };
  // Columns follow the members of R: kind, name, level in dB, pre-delay in seconds, three
  // frequencies in Hz, decay in seconds. The kinds have gaps (no 154 or 156) and "Stage Hall"
  // occurs twice, as 151 and 157, so neither the place in the table nor the name identifies a
  // reverb.
  static const R reverbs[] = {
      {151, "Stage Hall", -1.2f, 0, 32, 12849, 12941, 1.5f},
      {152, "Ambient Hall", 0, 0.0254f, 48.5f, 11052, 12820, 1.75f},
      {153, "Warm Hall", 0, 0, 64.7f, 5440, 15396, 2.7f},
      {155, "Large Hall", -1.2f, 0, 62.4f, 17785, 12165, 2.9f},
      {157, "Stage Hall", 0, 0.07f, 32, 7016, 20000, 5},
      {158, "Wood Room", 0, 0, 82.8f, 13699, 7041, 0.662f},
      {159, "Live Room", 0, 0.021f, 86.25f, 9293.7f, 11082, 1},
      {160, "Clear Room", 0, 0, 32, 12273, 7452, 1.534f},
      {161, "Percussion Room", 0, 0.02f, 32, 4679.3f, 12537, 0.718f},
      {162, "Practice Room", 0, 0.02f, 32, 6692.6f, 12537, 1.039f},
      {163, "Short Plate", 0, 0.01f, 32, 6773.5f, 10050, 0.692f},
      {164, "Medium Plate", 0, 0.03f, 61.36f, 7924.1f, 11884, 1.022f},
      {165, "Drum Plate", 0, 0.0214f, 32, 4724.7f, 17347, 0.947f},
      {166, "Perc Plate", 0, 0.016f, 92.43f, 6243.1f, 14459, 1.506f},
      {167, "Vocal Plate", 0, 0, 61.36f, 9645.7f, 20000, 1.841f},
  };
  for (const R& r : reverbs) {
    tFX* fx = StartFX(r.kind, r.name);
    fx->C(46, "er level", "dB", r.er, 0, &kReverbERSeed);
    fx->C(15, "pre-delay", "", r.pre, 0, &kReverbPreDelaySeed);
    // Both filters have id 20: band 1 is the high-pass and band 0 the low-pass. Without the band
    // the two rows would have the same address.
    fx->C(20, "hi pass", "Hz", r.hp, 1, &kReverbHiPassSeed);
    fx->C(20, "lo pass", "Hz", r.lp, 0, &kReverbLoPassSeed);
    fx->C(55, "hi damp", "Hz", r.damp, 0, &kReverbLoPassSeed);
    fx->C(18, "decay", "", r.decay, 0, &kReverbDecaySeed);
    fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);
  }

  // Has neither "er level", "hi damp" nor "decay"; "input diff size" takes a place among its knobs
  // instead.
  tFX* fx = StartFX(171, "NonLin");
  fx->C(15, "pre-delay", "", 0, 0, &kReverbPreDelaySeed);
  fx->C(20, "hi pass", "Hz", 50.94f, 1, &kReverbHiPassSeed);
  fx->C(20, "lo pass", "Hz", 7812.5f, 0, &kReverbLoPassSeed);
  fx->C(27, "input diff size", "", 0.767f, 0, &kUnitSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  fx = StartFX(172, "NonLin Thick");
  fx->C(15, "pre-delay", "", 0, 0, &kReverbPreDelaySeed);
  fx->C(20, "hi pass", "Hz", 32, 1, &kReverbHiPassSeed);
  fx->C(20, "lo pass", "Hz", 9645.7f, 0, &kReverbLoPassSeed);
  fx->C(16, "tank size", "", 1, 0, &kUnitSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  // The one reverb here without filter rows.
  fx = StartFX(173, "NonLin Ambience");
  fx->C(46, "er level", "dB", -3, 0, &kReverbERSeed);
  fx->C(15, "pre-delay", "", 0, 0, &kReverbPreDelaySeed);
  fx->C(27, "input diff size", "", 0.673f, 0, &kUnitSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  fx = StartFX(174, "Reverse Ambienc");  // the stored name is cut to 15
  fx->C(15, "pre-delay", "", 0, 0, &kReverbPreDelaySeed);
  fx->C(20, "hi pass", "Hz", 107.68f, 1, &kReverbHiPassSeed);
  fx->C(20, "lo pass", "Hz", 5010, 0, &kReverbLoPassSeed);
  // A depth in percent, so 25 means a quarter of the range, not a factor.
  fx->C(38, "mod depth", "%", 25, 0, &kFXPercentSeed);
  fx->C(18, "decay", "", 0.23f, 0, &kReverbDecaySeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  fx = StartFX(175, "Kick Ambience");
  fx->C(15, "pre-delay", "", 0.01f, 0, &kReverbPreDelaySeed);
  fx->C(12, "er size", "", 1, 0, &kUnitSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);
}

void Enhancer() {
  tFX* fx = StartFX(229, "Audio Enhancer");
  fx->C(99, "low drive", "", 5, 0, &kDriveSeed);
  fx->C(2, "low freq", "Hz", 89.5f, 0, &kLowBandSeed);
  fx->C(17, "mid drive", "", 9.07f, 0, &kDriveSeed);
  fx->C(12, "mid freq", "Hz", 641, 0, &kMidBandSeed);
  fx->C(13, "cross freq", "Hz", 2993.4f, 0, &kCrossBandSeed);
  fx->C(11, "hi drive", "", 0.75f, 0, &kDriveSeed);
  fx->C(6, "hi boost", "%", 47.1f, 0, &kFXPercentSeed);
  // Switches go through Row, since C would make them continuous. This one defaults to 1, so a new
  // enhancer starts switched in.
  fx->Row(7, 0, "in/out", "", 0, 1, 0x00, 1, 2, 1);
  // The three listen switches have 0 in the snapshot place, unlike "in/out", so they are not part
  // of a snapshot.
  fx->Row(100, 0, "lo listen", "", 0, 0, 0x00, 0, 2, 1);
  fx->Row(101, 0, "mid listen", "", 0, 0, 0x00, 0, 2, 1);
  fx->Row(102, 0, "hi listen", "", 0, 0, 0x00, 0, 2, 1);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);
}

void Pitch() {
  struct P {
    int kind;
    const char* name;
    float left, right, cross, size, search, detect, splice;
  };
  // Ratios are factors of the original pitch: 0.5 is an octave down, and "Woodwind Thick" sets the
  // left side slightly below 1 and the right slightly above. The detect column is in Hz, and the
  // columns from cross to splice are otherwise percentages.
  static const P pitch[] = {
      {234, "Octave Down", 0.5f, 0.5f, 28.63f, 70.618f, 70.618f, 66.322f, 13.87f},
      {235, "Woodwind Thick", 0.9915f, 1.0136f, 7.84f, 46.72f, 42.019f, 283.79f, 38.47f},
      {236, "Piano Thicken", 0.9978f, 1.002f, 0, 63.174f, 52.988f, 79.415f, 28.48f},
      {237, "Guitar Thicken", 0.9966f, 1.0033f, 10.2f, 70.618f, 69.834f, 73.182f, 17.91f},
      {238, "Vocal Unison", 0.9818f, 1.024f, 0, 49.462f, 49.462f, 101.611f, 21.56f},
      {239, "Vocal Thicken", 0.9946f, 1.0044f, 0, 39.277f, 37.318f, 140.645f, 24.25f},
  };
  for (const P& p : pitch) {
    tFX* fx = StartFX(p.kind, p.name);
    // Left and right ratio are one id in two bands. They use Row because the gang argument is 2
    // here, where C would pass 3.
    fx->Row(2, 0, "left ratio", "", 1, p.left, 0x01, 1, 2, 1, &kPitchSeed);
    fx->Row(2, 1, "right ratio", "", 1, p.right, 0x01, 1, 2, 1, &kPitchSeed);
    // Feedback starts at 0 for all six kinds, so it has no table column. The closing 0 in this row
    // and the next five keeps them from macros.
    fx->Row(6, 0, "feedback", "%", 1, 0, 0x01, 1, 2, 0);
    fx->Row(8, 0, "cross feedback", "%", 1, p.cross, 0x01, 1, 2, 0);
    fx->Row(11, 0, "size", "%", 1, p.size, 0x01, 1, 2, 0);
    fx->Row(7, 0, "search time", "%", 1, p.search, 0x01, 1, 2, 0);
    fx->Row(9, 0, "detect filter", "Hz", 1, p.detect, 0x01, 1, 2, 0);
    fx->Row(10, 0, "splice rate", "%", 1, p.splice, 0x01, 1, 2, 0);
    // Half and half by default, where the other effects start at 100.
    fx->C(1, "mix", "%", 50, 0, &kFXPercentSeed);
  }
}

void Choruses() {
  struct Ch {
    int kind;
    const char* name;
    float rate, depth, fb, cross, filtered, unfiltered, width, ffreq, q, ftype, delay, delayed;
  };
  // Depth and delay are in seconds, so 0.0052 is 5.2 ms and 0.013 is 13 ms. The filter type is a
  // whole number held as a float, because all columns after the name share one type.
  static const Ch choruses[] = {
      {246, "Wide Str Chorus", 0.167f, 0.0052f, -0.215f, 0.3f, 0.482f, 0, 0.3f, 20000, 0.759f, 0, 0.013f, 0.494f},
      {247, "Piano Chorus", 0.103f, 0.006f, -0.138f, 0.215f, 0.494f, 0.506f, 0.095f, 212.8f, 0.759f, 2, 0.014f, 0.486f},
      {248, "Perc Chorus", 0.232f, 0.0053f, -0.131f, -0.124f, 0.51f, 0.498f, 0.109f, 1113.2f, 0.208f, 2, 0.012f, 0.855f},
      {249, "Guitar Chorus", 0.329f, 0.0057f, 0.074f, 0.293f, 0.478f, 0.51f, 0.156f, 1643, 0.186f, 5, 0.0093f, 0.545f},
  };
  for (const Ch& c : choruses) {
    tFX* fx = StartFX(c.kind, c.name);
    fx->Row(4, 0, "mod rate", "Hz", 1, c.rate, 0x01, 1, 3, 0);
    fx->C(3, "mod depth", "", c.depth, 0, &kChorusDepthSeed);
    // Shape 1 and phase 180 are the same for all four choruses, so they stand here and not in the
    // table.
    fx->Row(6, 0, "mod shape", "", 1, 1, 0x01, 1, 3, 0);
    fx->Row(7, 0, "mod phase", "", 1, 180, 0x01, 1, 3, 0);
    fx->Row(8, 0, "feedback", "", 1, c.fb, 0x01, 1, 3, 0);
    fx->Row(9, 0, "cross feedback", "", 1, c.cross, 0x01, 1, 3, 0);
    fx->Row(10, 0, "filtered level", "", 1, c.filtered, 0x01, 1, 3, 0);
    fx->Row(11, 0, "unfiltered level", "", 1, c.unfiltered, 0x01, 1, 3, 0);
    // Row with a seed: the knob gets the 0 to 1 range but stays closed to macros, which C would
    // open.
    fx->Row(12, 0, "width", "", 1, c.width, 0x01, 1, 3, 0, &kUnitSeed);
    fx->Row(13, 0, "filter freq", "", 1, c.ffreq, 0x01, 1, 2, 0);
    fx->Row(14, 0, "filter Q", "", 1, c.q, 0x01, 1, 3, 0);
    fx->Row(16, 0, "filter type", "", 0, c.ftype, 0x01, 1, 2, 0);
    fx->C(17, "delay", "", c.delay, 0, &kChorusDelaySeed);
    fx->Row(18, 0, "delayed level", "", 1, c.delayed, 0x01, 1, 3, 0);
    fx->C(1, "mix", "%", 100);
  }
}

void Delays() {
  // Adds the three tempo rows at the point of the call, so each delay decides where they stand
  // among its own knobs. The two tempo readings are outside snapshots; the ratio is inside.
  auto tempo = [](tFX* fx) {
    fx->Row(84, 0, "tempo", "", 3, 11, 0x01, 0, 0, 1);
    fx->Row(85, 0, "global tempo", "", 3, 11, 0x01, 0, 0, 0);
    fx->Row(86, 0, "global tempo ratio", "", 0, 0, 0x01, 1, 2, 1);
  };
  tFX* fx = StartFX(253, "TenTap Delay");
  fx->C(2, "delay", "S", 0.3f, 0, &kTenTapDelaySeed);
  tempo(fx);
  // A whole number from 1 to 10, so the row is not continuous and its seed uses the integer curve.
  fx->Row(90, 0, "echoes", "", 0, 3, 0x01, 1, 3, 1, &kEchoesSeed);
  fx->C(91, "ramp", "dB", 6, 0, &kRampSeed);
  fx->C(6, "hi pass", "Hz", 100, 0, &kFXHiPassSeed);
  // Filter ids differ between the delays. Here "lo pass" is id 9, in the studio delay it is id 6
  // in band 16, and in the simple delay id 6 in band 0. Rows must not be copied from one kind to
  // another by name.
  fx->C(9, "lo pass", "Hz", 3000, 0, &kFXLoPassSeed);
  fx->C(92, "spread", "dB", 18, 0, &kSpreadSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  fx = StartFX(254, "Studio Delay");
  fx->C(2, "delay", "S", 0.3f, 0, &kFXDelaySeed);
  fx->C(16, "tap level", "", 1);
  tempo(fx);
  fx->C(3, "feedback", "%", 0, 0, &kFXPercentSeed);
  fx->Row(4, 0, "cross fb", "%", 0, 0, 0x01, 1, 2, 1);
  fx->C(6, "hi pass", "Hz", 100, 0, &kFXHiPassSeed);
  fx->C(6, "lo pass", "Hz", 5000, 16, &kFXLoPassSeed);
  // Rate and depth both start at 0, so the delay is unmodulated until they are turned up.
  fx->C(12, "mod 1 rate", "Hz", 0, 0, &kFXModRateSeed);
  fx->C(13, "mod 1 depth", "%", 0, 0, &kFXPercentSeed);
  fx->Row(80, 0, "mod 1 meter", "", 3, 9, 0x01, 0, 0, 0);
  fx->Row(15, 0, "mod 1 shape", "%", 0, 0, 0x01, 1, 2, 1);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);

  fx = StartFX(255, "Simple Delay");
  fx->C(2, "delay", "S", 0.3f, 0, &kFXDelaySeed);
  tempo(fx);
  fx->C(3, "feedback", "%", 0, 0, &kFXPercentSeed);
  fx->C(6, "lo pass", "Hz", 5000, 0, &kFXLoPassSeed);
  fx->C(1, "mix", "%", 100, 0, &kFXPercentSeed);
}

// Builds five libraries, module types 26 to 30. Each is filled through a local builder and then
// registered; the builder ends with this function while the registered library stays in use.
void Pellark() {
  tLib pre(26, "Pellark Pre-amp");
  pre.Row(59, 0, "pre-amp type", "", 0, 1, 0x01, 1, 2, 1);
  pre.Row(2, 0, "pre-amp on", "-", 0, 0, 0x01, 1, 2, 1);
  pre.Row(69, 0, "pre-amp tube mode", "", 0, 0, 0x01, 1, 2, 1);
  pre.Row(27, 0, "pre-amp tube drive", "", 1, 0.5f, 0x01, 1, 2, 1);
  pre.Row(56, 0, "pre-amp model drive", "", 1, 0, 0x01, 1, 2, 1);
  pre.Row(55, 0, "pre-amp model drive type", "", 0, 0, 0x01, 1, 2, 1);
  pre.Row(26, 0, "pre-amp bias", "", 0, 11, 0x01, 1, 2, 1);
  pre.Row(57, 0, "pre-amp bias type", "", 0, 0, 0x01, 1, 2, 1);
  pre.Row(58, 0, "pre-amp saturate", "", 0, 0, 0x01, 1, 2, 1);
  pre.Row(5, 0, "pre-amp hi boost", "", 1, 0, 0x01, 1, 2, 1);
  pre.Row(60, 0, "pre-amp output level", "", 1, -6, 0x01, 1, 2, 1);
  pre.Row(48, 0, "input meter/left", "", 3, 0, 0x01, 0, 0, 0);
  pre.Row(52, 0, "input meter/right", "", 3, 0, 0x01, 0, 0, 0);
  pre.Row(64, 0, "output meter/left", "", 3, 0, 0x01, 0, 0, 0);
  pre.Row(68, 0, "output meter/right", "", 3, 0, 0x01, 0, 0, 0);
  pre.Row(241, 0, "pre-amp safe", "", 0, 0, 0x01, 2, 2, 1);
  pre.Row(225, 0, "Pellark position", "", 0, 3, 0x00, 1, 2, 1);
  Register(26, -1, pre.Lib);

  tLib filt(27, "Pellark Filters");
  // Takes the four rows of the input filters instead of making new ones, so a change to those rows
  // also reaches this module.
  for (int i = 0; i < 4; ++i) filt.Share(InputFiltersRow(i));
  Register(27, -1, filt.Lib);

  tLib eq(28, "Pellark EQ");
  eq.Row(2, 0, "eq in", "-", 0, 0, 0x00, 1, 2, 1);
  eq.Row(244, 0, "eq safe", "", 0, 0, 0x01, 2, 2, 1);
  // From high to low: the first band, labelled 1, starts at 6300 Hz and the last, labelled 4, at
  // 100 Hz.
  const float freq[4] = {6300, 1600, 300, 100};
  for (int b = 0; b < 4; ++b) {
    // Labels count from 1 and bands from 0, so b = 0 gives "eq freq 1" in band 0. The joined names
    // are temporaries that end with each statement, so Row must not hold on to the pointer it is
    // given.
    const std::string n = std::to_string(b + 1);
    const uint8_t band = uint8_t(b);
    eq.Row(4, band, ("eq curve " + n).c_str(), "", 0, 1, 0x01, 1, 2, 1);
    eq.Row(5, band, ("eq freq " + n).c_str(), "Hz", 1, freq[b], 0x40, 1, 2, 1);
    eq.Row(6, band, ("eq Q " + n).c_str(), "", 1, 0.71f, 0x40, 1, 2, 1);
    eq.Row(7, band, ("eq gain " + n).c_str(), "", 1, 0, 0x40, 1, 3, 1);
  }
  Register(28, -1, eq.Lib);

  tLib comp(29, "Pellark Comp");
  comp.Row(11, 0, "comp mode", "", 0, 0, 0x01, 1, 2, 1);
  comp.Row(2, 0, "comp in", "-", 0, 0, 0x00, 1, 2, 1);
  comp.Row(71, 0, "comp mix", "%", 1, 1, 0x01, 1, 3, 1);
  comp.Row(63, 0, "comp st link", "", 0, 0, 0x01, 1, 2, 1);
  comp.Row(75, 0, "EQ-Comp order", "-", 0, 0, 0x01, 2, 2, 1);
  comp.Row(14, 0, "comp thresh", "", 1, -20, 0x40, 1, 3, 1);
  comp.Row(15, 0, "comp knee", "", 0, 1, 0x01, 1, 2, 1);
  comp.Row(17, 0, "comp attack 1", "s", 1, 0.01f, 0x01, 1, 3, 1);
  comp.Row(18, 0, "comp release 1", "s", 1, 0.25f, 0x01, 1, 3, 1);
  comp.Row(16, 0, "comp ratio 1", "", 1, 3, 0x01, 1, 3, 1);
  comp.Row(9, 0, "comp gain", "", 1, 0, 0x01, 1, 3, 1);
  comp.Row(70, 0, "comp rms", "", 0, 0, 0x00, 1, 2, 1);
  comp.Row(23, 0, "comp s/c listen", "", 0, 0, 0x01, 0, 2, 1);
  comp.Row(72, 0, "comp opto attack", "", 0, 0, 0x01, 1, 2, 1);
  comp.Row(73, 0, "comp opto recovery", "", 0, 0, 0x01, 1, 2, 1);
  comp.Row(76, 0, "comp opto ratio", "", 1, 3, 0x01, 1, 3, 1);
  // High-pass and low-pass share id 5, with band 1 for the high-pass, as in the gate below. The
  // defaults of 20 and 20000 Hz open the filter to the full audible range.
  comp.Row(5, 1, "comp HP freq", "Hz", 1, 20, 0x01, 1, 2, 0);
  comp.Row(5, 0, "comp LP freq", "Hz", 1, 20000, 0x01, 1, 2, 0);
  comp.Row(3, 0, "comp filter in", "-", 0, 0, 0x00, 1, 2, 1);
  comp.Row(245, 0, "dynamics safe", "", 0, 0, 0x01, 2, 2, 1);
  // The limiter has an input, ratio and gain of its own, so its settings do not overwrite the
  // compressor's threshold, ratio and gain.
  comp.Row(65, 0, "comp limiter input", "", 1, -20, 0x40, 1, 3, 1);
  comp.Row(74, 0, "comp limiter ratio", "", 0, 1, 0x01, 1, 2, 1);
  comp.Row(55, 0, "comp s/c active", "", 0, 0, 0x01, 1, 2, 1);
  comp.Row(77, 0, "comp limiter gain", "", 1, 0, 0x01, 1, 3, 1);
  comp.Row(48, 0, "input meter/left", "", 3, 0, 0x01, 0, 0, 0);
  comp.Row(52, 0, "input meter/right", "", 3, 0, 0x01, 0, 0, 0);
  comp.Row(12, 0, "GR meter 1", "", 3, 4, 0x01, 0, 0, 0);
  Register(29, -1, comp.Lib);

  tLib gate(30, "Pellark Gate");
  gate.Row(11, 0, "gate-duck", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(2, 0, "gate in", "-", 0, 0, 0x00, 1, 2, 1);
  gate.Row(14, 0, "gate thresh", "", 1, -20, 0x40, 1, 3, 1);
  gate.Row(17, 0, "gate attack", "s", 1, 0.002f, 0x01, 1, 3, 1);
  gate.Row(18, 0, "gate release", "s", 1, 0.14f, 0x01, 1, 3, 1);
  gate.Row(19, 0, "gate hold", "s", 1, 0.14f, 0x01, 1, 3, 1);
  gate.Row(10, 0, "gate range", "", 1, 40, 0x40, 1, 3, 1);
  gate.Row(5, 1, "gate HP freq", "Hz", 1, 20, 0x01, 1, 2, 0);
  gate.Row(5, 0, "gate LP freq", "Hz", 1, 20000, 0x01, 1, 2, 0);
  gate.Row(3, 0, "gate filter in", "-", 0, 0, 0x00, 1, 2, 1);
  gate.Row(22, 0, "gate key route", "", 2, 0, 0x01, 1, 2, 1);
  gate.Row(55, 0, "gate key active", "", 0, 0, 0x01, 1, 2, 1);
  gate.Row(23, 0, "key solo", "", 0, 0, 0x01, 0, 2, 1);
  gate.Row(13, 0, "gate meter", "", 3, 3, 0x01, 0, 255, 0);
  Register(30, -1, gate.Lib);
}

// The rotaries of an outside processor read as percent, raw 127 and 128
// both the middle.
const tResponsePoint kExternalPercentPoints[] = {{0, 0}, {127, 0.5f}, {128, 0.5f}, {255, 1}};
// Values run from 0 to 1. The two middle points make a flat step at exactly 0.5; a plain line
// would give about 0.498 at raw 127 and 0.502 at raw 128. Either side is straight, so raw 64 gives
// about 0.252.
const tResponseSeed kExternalPercentSeed{cv_Lin, "%", 4, kExternalPercentPoints};

void ExternalSoftTransport() {
  tLib ext(19, "External");
  ext.Row(9, 0, "external type", "", 0, 0, 0x01, 2, 2, 0);
  ext.Row(8, 0, "external view", "", 0, 0, 0x01, 2, 2, 0);
  ext.Row(7, 0, "external l-isa", "", 0, 0, 0x01, 0, 2, 0);
  ext.Row(6, 0, "l-isa stereo link", "", 0, 0, 0x01, 0, 2, 0);
  ext.Row(5, 0, "external channel", "", 0, 0, 0x01, 1, 2, 0);
  // Each pass adds a rotary on an even id and its button on the next odd one: A has 10 and 11, J
  // has 28 and 29. The rows above use ids 5 to 9, so a new row must stay clear of 5 to 29.
  for (int i = 0; i < 10; ++i) {
    const std::string letter(1, char('A' + i));
    // Rotaries A and F (i = 0 and 5) start in the middle, the other eight at 0.
    ext.Row(uint8_t(10 + 2 * i), 0, ("rotary " + letter).c_str(), "%", 1, (i == 0 || i == 5) ? 0.5f : 0,
            0x60, 1, 3, 1, &kExternalPercentSeed);
    ext.Row(uint8_t(11 + 2 * i), 0, ("button " + letter).c_str(), "", 0, 0, 0x01, 1, 2, 1);
  }
  Register(19, -1, ext.Lib);

  tLib soft(20, "Soft");
  soft.Row(33, 0, "fader", "", 1, 0, 0x60, 2, 3, 1);
  soft.Row(34, 0, "mute button", "", 0, 0, 0x01, 2, 2, 1);
  soft.Row(3, 0, "solo button", "", 0, 0, 0x01, 2, 2, 1);
  soft.Row(239, 0, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  // Same id and name as the row before; the band alone separates them.
  soft.Row(239, 1, "Sets", "", 0, 0, 0x01, 2, 2, 0);
  // Three pairs numbered like the external ones, on ids 10 to 15.
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    soft.Row(uint8_t(10 + 2 * i), 0, ("rotary " + n).c_str(), "", 1, 0, 0x60, 2, 3, 1);
    soft.Row(uint8_t(11 + 2 * i), 0, ("button " + n).c_str(), "", 0, 0, 0x01, 2, 2, 1);
  }
  soft.Row(255, 0, "name", "", 4, 0, 0x01, 1, 0, 0);
  soft.Row(252, 0, "label colour", "", 0, 0, 0x01, 0, 0, 0);
  soft.Row(240, 0, "full safe", "", 0, 0, 0x01, 0, 0, 0);
  soft.Row(253, 0, "status", "", 4, 0, 0x01, 0, 0, 0);
  soft.Row(223, 0, "exclude option/all", "", 0, 0, 0x01, 2, 0, 0);
  Register(20, -1, soft.Lib);

  // No transport row is in snapshots or gangs, so a recall cannot start or stop the machine.
  // "stop" defaults to 1 and the others to 0, which is the stopped state. Stop, play, the two
  // winds and record are open to macros; the rest are not.
  tLib tr(253, "Transport");
  tr.Row(1, 0, "stop", "", 0, 1, 0x01, 0, 0, 1);
  tr.Row(2, 0, "play", "", 0, 0, 0x01, 0, 0, 1);
  tr.Row(4, 0, "fforward", "", 0, 0, 0x01, 0, 0, 1);
  tr.Row(5, 0, "rewind", "", 0, 0, 0x01, 0, 0, 1);
  tr.Row(3, 0, "record", "", 0, 0, 0x01, 0, 0, 1);
  for (int i = 0; i < 5; ++i)
    tr.Row(uint8_t(10 + i), 0, ("locate " + std::to_string(i + 1)).c_str(), "", 0, 0, 0x01, 0, 0, 0);
  tr.Row(8, 0, "loop", "", 0, 0, 0x01, 0, 0, 0);
  tr.Row(6, 0, "jog-shuttle", "", 0, 0, 0x01, 0, 0, 0);
  tr.Row(7, 0, "shuttlewheel", "", 0, 0, 0x01, 0, 0, 0);
  Register(253, -1, tr.Lib);
}

}  // namespace

// FXCommonRows must come first, because each StartFX shares its rows. The order of the effect
// builders after it sets the order of the entries in FXKinds and FXLibs; the last two do not touch
// those tables.
void BuildExtraLibraries() {
  FXCommonRows();
  Reverbs();
  Enhancer();
  Pitch();
  Choruses();
  Delays();
  Pellark();
  ExternalSoftTransport();
  // The builders are done; the libraries they filled stay.
  FXBuilders().clear();
}

}  // namespace libbuild
