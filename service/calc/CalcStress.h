// Stress calculator of one monitored node of the main circulation pipeline.
//
// Once per sensor sample a calculator takes its node's inputs out of the
// input record (setData), turns them into the bending moment components
// IMX, IMY, IMZ with the node's coefficient table, and derives
//   SigmaB = |moment| / section modulus
//   SigmaM = pressure factor * pressure + offset
//   SigmaR = SigmaM + SigmaB, exceeded when above 558.0
// It keeps the day's maxima with their times, selects some samples as report
// points (a day list and a run list) and offers every computed sample to its
// day store. With lean retention (retention.h) the lists and the day store
// keep only their newest entry; every decision and result stays the same.
//
// Results are compared bit for bit with an independent model: every sum and
// product is evaluated in the order the formulas below are written, and the
// build never contracts them into fused multiply-adds.
//
// NaN means "no value". A NaN never raises a maximum, never sets `exceeded`
// and never counts as a movement of a stress.
//
// Calculators are held by value in lists that grow, so they are plain
// values: copying copies every member deeply and the copy's day store owns
// its own result object.
//
// Per-sample order: clearValues(), setData(), calcStress(); clearData() at
// each day change.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/queue_records.h"
#include "service/calc/CalcStressInputs.h"
#include "service/calc/section_constants.h"
#include "service/calc/stress_data.h"
#include "service/tasks/TirelTaskDayData.h"
#include "service/tasks/retention.h"

enum CalcStressType : std::int32_t {
  CalcStressNone = 0,       // default-constructed; init with it does nothing
  CalcStressNodeType1 = 1,  // deflection/displacement from FG909/FG919, FG905/FG915
  CalcStressNodeType2 = 2,  // deflection/displacement from FG907/FG917, FG906/FG916
  CalcStressPipe = 3,       // connecting pipe (CCalcStressPipe)
};

enum TypeThreadPipeline : std::int32_t {
  ThreadPipeline1 = 1,
  ThreadPipeline2 = 2,
};

// Time text of a maximum that has not been reached since the last clear.
inline constexpr const char* kNoMaximumTimeText = "нет данных";

inline constexpr double kNoStressValue = std::numeric_limits<double>::quiet_NaN();

// One cladding series: the latest value and the largest since the last clear.
class CSigmaStress {
 public:
  CSigmaStress() = default;
  CSigmaStress(const CSigmaStress&) = default;
  CSigmaStress& operator=(const CSigmaStress&) = default;
  virtual ~CSigmaStress() = default;

  void set_Name(const std::string& n) { name = n; }
  // Stores v; returns true iff v is a new maximum (strictly larger; never NaN).
  bool set_Value(const double& v, long t, const std::string& text);
  // Forgets value and maximum; the name stays.
  void clearData();

  std::string name;
  double value = kNoStressValue;
  double maxValue = std::numeric_limits<double>::lowest();
  std::string maxTimeText = kNoMaximumTimeText;
  std::int64_t maxTime = -1;
};

class CCalcStress {
 public:
  using Row = std::array<double, 3>;  // one factor per moment component IMX, IMY, IMZ
  static constexpr Row kNoRow = {kNoStressValue, kNoStressValue, kNoStressValue};

  CCalcStress();
  CCalcStress(const CCalcStress&) = default;
  CCalcStress& operator=(const CCalcStress&) = default;
  virtual ~CCalcStress() = default;

  // Identity, series names and coefficient table; only the first call with a
  // nonzero type counts. Only type 1 nodes 1-2 and type 2 nodes 1-3 have
  // tables; type 1 with another node stays uninitialised (every sample is
  // refused), type 2 with another node computes NaN stresses.
  virtual void init(CalcStressType type, int loop, TypeThreadPipeline leg, int variant, int node);
  // initialized, and none of the tested inputs is NaN. The longitudinal
  // displacement is not tested: a NaN there yields NaN SigmaB and SigmaR.
  virtual bool isValid() const;
  // Computes one sample. Returns false (and reports "not calculated" to the
  // day store's result) when isValid() fails; nothing else changes then.
  // `point` receives the report point when this sample becomes one.
  virtual bool calcStress(int second, long time, const std::string& timeText, bool wantPoint,
                          CStressData& point);
  // Takes the node's inputs from the record; false, reading nothing, when the
  // calculator is not initialised or its identity does not address a slot.
  virtual bool setData(const CTirelInput& input);
  virtual void setParamName(const std::string& m, const std::string& b);
  // Day change: maxima, current values, cladding series, day points and the
  // day store's records. runPoints and the identity stay.
  virtual void clearData();
  // Per sample: inputs, moments and `exceeded`. The stresses keep their last
  // computed values.
  virtual void clearValues();
  virtual int get_NodeNo() const { return nodeNo; }
  virtual std::string get_SigmaMName() const { return sigmaMName; }
  virtual std::string get_SigmaBName() const { return sigmaBName; }
  virtual std::string get_SigmaRangeName() const { return sigmaRangeName; }
  // Stresses at the inner surface of the base metal under the cladding, on
  // both sides of the bending planes of IMX and IMY. Belongs after
  // calcStress of the same sample. True when any series reached a new maximum.
  // The cladding calculation: not called by the running service (its
  // cladding slots stay NaN); for a mode-SV caller that fills them.
  virtual bool calcSigmaSectionSurfacing(long time, const std::string& timeText);
  // The per-sample steps of a whole list of calculators of exactly this
  // class (held by value, so no element is of a derived class): clearValues
  // and setData of each, and calcStress of each. The same as the virtual
  // calls one by one, without the dispatch.
  static void takeInputsOfAll(std::span<CCalcStress> calcs, const CTirelInput& input);
  static void calcStressOfAll(std::span<CCalcStress> calcs, int second, long time,
                              const std::string& timeText, bool wantPoint, CStressData& point);
  // For the calculator and its day store; switching to lean drops all but
  // the newest day point and the whole run list at once.
  void setRetention(PointRetention newRetention);
  PointRetention getRetention() const { return retention; }

  // Laid out with what every sample reads and writes first, together, and
  // the names, texts and day store after it.
  CalcStressType calcType = CalcStressNone;
  int loop = -1;  // loop number minus 1
  TypeThreadPipeline leg = ThreadPipeline1;
  int variant = -1;
  int nodeNo = -1;
  bool initialized = false;

 private:
  // Where setData finds the inputs, fixed by init.
  struct InputSlots {
    bool addressed = false;
    int transverse = 0, longitudinal = 0, rotation = 0, legTemperature = 0;  // valuesM
    int legThermalMoment = 0;                                                // valuesT
  };
  InputSlots slots_;  // next to the identity: every sample reads both

 public:
  double deltaSigmaM = 5.0;
  double deltaSigmaB = 5.0;
  Row coefConst = kNoRow;
  Row coefLongitudinal = kNoRow;
  Row coefTransverse = kNoRow;
  Row coefAngle = kNoRow;              // of the rotation angle times 1000
  Row coefTemperature = kNoRow;        // of the leg temperature over the leg divisor
  Row coefTemperatureLinear = kNoRow;  // of the leg temperature times 0.01
  Row coefThermalMoment = kNoRow;      // of the leg thermal moment times 0.01
  double sectionModulus = kNoStressValue;
  double sigmaMOffset = kNoStressValue;
  double pressureFactor = kNoStressValue;
  double sigmaM = kNoStressValue;
  double sigmaB = kNoStressValue;
  double sigmaRange = kNoStressValue;
  double maxSigmaM = 0.0;
  double maxSigmaB = 0.0;
  double maxSigmaRange = 0.0;
  int secMaxSigmaM = -1;
  int secMaxSigmaB = -1;
  int secMaxSigmaRange = -1;
  double momentX = kNoStressValue;
  double momentY = kNoStressValue;
  double momentZ = kNoStressValue;
  bool exceeded = false;
  double rangeLimit = 558.0;
  double pressure = kNoStressValue;
  double transverseDeflection = kNoStressValue;
  double longitudinalShift = kNoStressValue;
  double rotationAngle = kNoStressValue;
  double legTemperature = kNoStressValue;  // as measured, less 20
  double legThermalMoment = kNoStressValue;
  std::vector<CStressData> dayPoints;  // oldest first; lean: the newest only
  std::vector<CStressData> runPoints;  // since construction, never trimmed; lean: empty
  CTirelTaskDayData dayData{TirelTaskStressDay};
  CConst4CalcStressB section{0, 0, 0};  // node geometry set by the constructor
  std::string sigmaMName;
  std::string sigmaBName;
  std::string sigmaRangeName;
  std::string timeMaxSigmaM = kNoMaximumTimeText;
  std::string timeMaxSigmaB = kNoMaximumTimeText;
  std::string timeMaxSigmaRange = kNoMaximumTimeText;
  CSigmaStress claddingA;
  CSigmaStress claddingB;
  CSigmaStress claddingC;
  CSigmaStress claddingD;

 protected:
  // Names of the three stress series and the four cladding series.
  void setSeriesNames(const char* sigmaMPattern, const char* sigmaBPattern,
                      const char* sigmaRangePattern, int seriesNumber);
  // Finds the input slots of the node's identity (loop, variant, type, leg).
  void locateInputs();
  // The inputs every calculator reads from its slots; false, reading
  // nothing, when not initialised or the identity addresses no slot.
  // Defined below, as inputsValid: both run for every calculator and sample.
  bool takeNodeInputs(const CTirelInput& input);
  // The answer of CCalcStress::isValid.
  bool inputsValid() const {
    return initialized && !std::isnan(pressure) && !std::isnan(transverseDeflection) &&
           !std::isnan(rotationAngle) && !std::isnan(legTemperature) &&
           !std::isnan(legThermalMoment);
  }
  // The two halves of clearValues: what a sample computes, and the inputs.
  void clearSampleResults() {
    exceeded = false;
    momentX = momentY = momentZ = kNoStressValue;
  }
  void clearInputs() {
    pressure = transverseDeflection = longitudinalShift = kNoStressValue;
    rotationAngle = legTemperature = legThermalMoment = kNoStressValue;
  }
  // Copies the section's derived constants after recomputing them.
  void takeSectionConstants();
  // SigmaB, SigmaM, SigmaR, their maxima and `exceeded` from the current
  // moments and pressure. Defined here so that it joins calcStress, which
  // runs 44 times per sample. Returns SigmaB and SigmaM for the rules that
  // follow, which then need not read back what was just stored (a load that
  // spans two fresh stores stalls).
  struct SStresses {
    double sigmaB, sigmaM;
  };
  SStresses updateStresses(int second, const std::string& timeText) {
    const double b =
        std::sqrt((momentX * momentX + momentY * momentY) + momentZ * momentZ) / sectionModulus;
    sigmaB = b;
    raiseMaximum(b, second, timeText, maxSigmaB, secMaxSigmaB, timeMaxSigmaB);
    const double m = pressureFactor * pressure + sigmaMOffset;
    sigmaM = m;
    raiseMaximum(m, second, timeText, maxSigmaM, secMaxSigmaM, timeMaxSigmaM);
    const double range = b + m;
    sigmaRange = range;
    raiseMaximum(range, second, timeText, maxSigmaRange, secMaxSigmaRange, timeMaxSigmaRange);
    exceeded = range > rangeLimit;  // never for NaN
    return {b, m};
  }
  // Fills `point` with the current sample and appends it to both lists.
  void makePoint(int second, long time, double pipeTemp, double pipeMoment, CStressData& point);
  // Reports a calculated sample (its SigmaB and SigmaM) to the day store; a
  // point is forced into the day chart as well. Defined here: it runs for
  // every calculated sample.
  void offerToDayStore(int second, bool pointMade, SStresses stresses) {
    // Reporting the state it already has changes nothing: skip the call.
    if (dayData.result->calcState != TypeTaskCalcDone) {
      dayData.result->set_TypeTaskCalc(TypeTaskCalcDone);
    }
    const double chartSample[] = {stresses.sigmaB, stresses.sigmaM};
    dayData.addSample(second, chartSample, !pointMade);
  }

 private:
  static void raiseMaximum(double value, int second, const std::string& timeText, double& maximum,
                           int& secondOfMaximum, std::string& timeOfMaximum) {
    if (value > maximum) {  // never for NaN
      maximum = value;
      secondOfMaximum = second;
      // On a day of rising stresses a maximum moves with most samples: the
      // clock's usual stamp ("2024.03.07_13:05:59") is copied in place with
      // a copy of known length, any other text by the general one.
      if (timeText.size() == kStampLength && timeOfMaximum.size() == kStampLength) {
        std::memcpy(timeOfMaximum.data(), timeText.data(), kStampLength);
      } else {
        takeTimeText(timeText, timeOfMaximum);
      }
    }
  }
  static constexpr std::size_t kStampLength = 19;
  // Out of line: it would make the per-sample path too big to be inlined
  // whole.
  [[gnu::noinline]] static void takeTimeText(const std::string& timeText,
                                             std::string& timeOfMaximum);

  // calcStress once `valid` (the answer of isValid) is known. Always inlined
  // into the list loop: a call per calculator and sample costs about a tenth
  // of the work itself.
  [[gnu::always_inline]] inline bool computeNode(bool valid, int second, long time,
                                                 const std::string& timeText, bool wantPoint,
                                                 CStressData& point);

  // Moment component i (0 IMX, 1 IMY, 2 IMZ), summed left to right.
  double moment(int i, double divisor) const;

  PointRetention retention = PointRetention::Full;
};

inline bool CCalcStress::takeNodeInputs(const CTirelInput& input) {
  if (!initialized || !slots_.addressed) return false;
  // Read before any member is written: the compiler cannot tell that the
  // record is not this object, and would read each input again after every
  // store otherwise.
  const double transverse = input.valuesM[slots_.transverse];
  const double longitudinal = input.valuesM[slots_.longitudinal];
  const double rotation = input.valuesM[slots_.rotation];
  const double temperature = input.valuesM[slots_.legTemperature] - calc_stress::kTemperatureBase;
  const double thermalMoment = input.valuesT[slots_.legThermalMoment];
  const double samplePressure = input.valuesM[calc_stress::kPressureSlot];
  transverseDeflection = transverse;
  longitudinalShift = longitudinal;
  rotationAngle = rotation;
  legTemperature = temperature;
  legThermalMoment = thermalMoment;
  pressure = samplePressure;
  return true;
}
