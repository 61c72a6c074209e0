// Library only, not on the per-sample path (README); kept for offline dumps (full retention).
//
// Dumps of what the calculators gathered: the report points as
// semicolon-separated tables and the day stores as a binary plot block.
// None of them is written by the running service's per-sample flow; they
// complete the module's interface for offline use.
//
// A point row has 15 fields in the order of the header: the series name, a
// time as a whole number, then the stresses, moments and inputs in fixed
// point with 4 decimals (the rotation angle, in radians, with 10). The
// stream stays in fixed notation with 4 decimals after a row.
#include <cstdint>
#include <iomanip>
#include <ostream>

#include "service/stress/stress_values.h"

namespace {

const char* const kPointTableHeader =
    "Наименование параметра;Время;SigmaM;SigmaB;IMX;IMY;IMZ;Давление, кг/см2;"
    "Поперечное отклонение, мм;Продольное подщемление, мм;Угол поворота, рад;"
    "Температура горячей (холодной) нитки ГЦТ, °C;"
    "Температурный момент горячей (холодной) нитки ГЦТ;Средняя температура СТ, °C;"
    "Температурный момент в СТ";

// time: the point's second of the day or its seconds since the epoch,
// depending on the table; an integer prints in full in any notation.
void writePointRow(std::ostream& out, const std::string& name, std::int64_t time,
                   const CStressData& point) {
  out << name << ';' << time << ';' << std::fixed << std::setprecision(4) << point.sigmaM << ';'
      << point.sigmaB << ';' << point.momentX << ';' << point.momentY << ';' << point.momentZ << ';'
      << point.pressure << ';' << point.transverseDeflection << ';' << point.longitudinalShift
      << ';' << std::setprecision(10) << point.rotationAngle << ';' << std::setprecision(4)
      << point.legTemperature << ';' << point.legThermalMoment << ';' << point.pipeTemperature
      << ';' << point.pipeThermalMoment << std::endl;
}

}  // namespace

bool CStressValues::WriteReportData(std::ofstream* stream) {
  if (stream == nullptr) return true;
  *stream << kPointTableHeader << std::endl;
  for (const auto& [name, points] : report.get_ParamPoints()) {
    for (const CStressData& point : points) writePointRow(*stream, name, point.second, point);
  }
  return true;
}

bool CStressValues::WritePlotDataCsv(std::ofstream* stream) {
  if (stream == nullptr) return true;
  *stream << kPointTableHeader << std::endl;
  forEachCalculator(*this, [&](const CCalcStress& calc) {
    const std::string name = calc.get_SigmaBName();
    for (const CStressData& point : calc.dayPoints) writePointRow(*stream, name, point.time, point);
  });
  return true;
}

bool CStressValues::WriteReportByParamData(const std::string& folder) {
  forEachCalculator(*this, [&](const CCalcStress& calc) {
    const std::string name = calc.get_SigmaBName();
    std::ofstream file(folder + name + ".csv", std::ios::out | std::ios::trunc);
    if (!file.is_open()) return;
    file << kPointTableHeader << std::endl;
    for (const CStressData& point : calc.runPoints) writePointRow(file, name, point.time, point);
  });
  return true;
}

bool CStressValues::WritePlotData(std::ofstream* stream) {
  // Writing empties the stores: without a stream to take the day's charts
  // they are kept rather than dropped.
  if (stream == nullptr || !stream->is_open()) return true;
  forEachCalculator(*this, [&](CCalcStress& calc) {
    CTirelTaskDayData& store = calc.dayData;
    if (store.taskNo == 0) {
      store.clearData();
      return;
    }
    switch (store.result->calcState) {
      case TypeTaskCalcNoData:
        return;
      case TypeTaskCalcNotDone:
        break;
      default:
        store.Write(stream);
        break;
    }
    store.result->calcState = TypeTaskCalcNoData;
    store.clearData();
  });
  return true;
}
