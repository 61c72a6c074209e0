// The service's calculation module: runs the 44 stress calculators on every
// sample, fills the result record and writes the day's protocol into one
// dated report file per output folder.
//
// Mode S writes the protocol of stress ranges into "<date>_TirelS.trl";
// mode SV the cladding stresses into "<date>_TirelSV.trl". The calculation is
// the same in both. The protocol goes into the old files at each day change
// and into the current ones when the module is destroyed.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "service/reports/tirel_module.h"
#include "service/stress/stress_values.h"

class CStressModule : public CTirelModule {
 public:
  // reportManager must outlive the module. Opens nothing: the report files
  // are created under the date of the first record. The running service
  // asks for lean retention: it writes only the protocols.
  CStressModule(bool modeS, const std::vector<std::string>& outputDirs,
                CReportManager* reportManager, PointRetention retention = PointRetention::Full);
  // Writes the protocol of the unfinished day into the open report files.
  ~CStressModule() override;
  CStressModule(const CStressModule&) = delete;
  CStressModule& operator=(const CStressModule&) = delete;

  // One sample: switches the report files on a new day, computes, fills
  // output (when not null). Always 0: the module never stops the loop.
  std::int32_t run(const CTirelInput& input, CTirelOutput* output) override;
  void clearData4Day() override;
  // Report name: the protocol into every open report file, then two line ends.
  void beforeCloseFile(const std::string& name) override;
  // ".dat" name: the plot-file date at the head of every open file of the set.
  void afterOpenFile(const std::string& name) override;

  void prepare();
  void clearValues();
  void clearCurrentValues();
  void fillStressValues(const CTirelInput& input);
  void fillOutputData(CTirelOutput* output);
  bool printValue2Report(std::ofstream* stream);
  void printAlarm2Report(std::ofstream* stream);

  const std::string& getReportFileName() const { return reportFileName; }
  const CStressValues& getStressValues() const { return stressValues; }

 private:
  bool prepared;
  CStressValues stressValues;
  bool modeS;
  std::string reportFileName;
  std::string csvFileName;
  std::string datFileName;
};
