#include "service/stress/stress_module.h"

#include <ostream>

#include "common/calendar.h"

CStressModule::CStressModule(bool modeS, const std::vector<std::string>& outputDirs,
                             CReportManager* reportManager, PointRetention retention)
    : CTirelModule(outputDirs, reportManager), prepared(false), modeS(modeS) {
  // A day's report file is written afresh by each run; the protocol is the
  // whole content, so appending to an earlier run's file would repeat it.
  textOpenMode = std::ios::out | std::ios::trunc;
  binaryOpenMode = std::ios::binary | std::ios::out | std::ios::trunc;
  stressValues.setRetention(retention);
  stressValues.initTaskList();
  reportFileName = reportFileSuffix(modeS);
  csvFileName = modeS ? "_TirelS.csv" : "_TirelSV.csv";
  datFileName = modeS ? "_TirelS.dat" : "_TirelSV.dat";
}

CStressModule::~CStressModule() { beforeCloseFile(reportFileName); }

std::int32_t CStressModule::run(const CTirelInput& input, CTirelOutput* output) {
  if (!prepared) prepare();
  // The first record of a new day closes the old day before it is computed,
  // so it already counts for the new day.
  checkAndUpdateOutputPath();
  CStressData scratch;
  stressValues.fillStressValues(input);
  stressValues.computeStress(*reportManager, scratch);
  stressValues.fillOutputData(output);
  return 0;
}

void CStressModule::prepare() {
  addOutputStream(reportFileName, false);
  prepared = true;
}

void CStressModule::clearData4Day() { clearValues(); }

void CStressModule::clearValues() { stressValues.clearValues(); }

void CStressModule::clearCurrentValues() { stressValues.clearCurrentValues(); }

void CStressModule::fillStressValues(const CTirelInput& input) {
  stressValues.fillStressValues(input);
}

void CStressModule::fillOutputData(CTirelOutput* output) { stressValues.fillOutputData(output); }

bool CStressModule::printValue2Report(std::ofstream* stream) {
  return modeS ? stressValues.WriteProtocolDataS(stream) : stressValues.WriteProtocolDataSV(stream);
}

void CStressModule::printAlarm2Report(std::ofstream*) {}

void CStressModule::beforeCloseFile(const std::string& name) {
  // Before the first record no set exists, and there is nothing to close.
  if (name != reportFileName || !hasOutputStreams(name)) return;
  for (const auto& stream : getOutputStreams(name)) {
    if (!stream || !stream->is_open()) continue;
    printValue2Report(stream.get());
    // Written even when there was nothing to report, so that every closed
    // day ends the same way.
    *stream << std::endl << std::endl;
  }
}

void CStressModule::afterOpenFile(const std::string& name) {
  if (name != datFileName || !hasOutputStreams(name)) return;
  const std::string date = reportManager->getTime4PlotFile();
  for (const auto& stream : getOutputStreams(name)) {
    if (!stream || !stream->is_open()) continue;
    *stream << date << std::flush;
  }
}
