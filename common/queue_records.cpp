/*
 * Fills the two output-queue records from one in-memory result: GetOutputS takes the sigmaB,
 * sigmaR and exceeded arrays, GetOutputSV the sigmaSurf arrays, and both take the sample's time.
 */
#include "common/queue_records.h"

#include <algorithm>
#include <iterator>

// Each copy takes its length from the source array alone, so both structures must size a member
// with the same count constant; a longer source would write past the destination.
bool GetOutputS(CTirelOutputS& out, const CTirelOutput& in) {
  out.time = in.time;
  std::copy(std::begin(in.sigmaB1), std::end(in.sigmaB1), out.sigmaB1);
  std::copy(std::begin(in.sigmaR1), std::end(in.sigmaR1), out.sigmaR1);
  std::copy(std::begin(in.exceeded1), std::end(in.exceeded1), out.exceeded1);
  std::copy(std::begin(in.sigmaB2), std::end(in.sigmaB2), out.sigmaB2);
  std::copy(std::begin(in.sigmaR2), std::end(in.sigmaR2), out.sigmaR2);
  std::copy(std::begin(in.exceeded2), std::end(in.exceeded2), out.exceeded2);
  std::copy(std::begin(in.sigmaBPipe), std::end(in.sigmaBPipe), out.sigmaBPipe);
  std::copy(std::begin(in.sigmaRPipe), std::end(in.sigmaRPipe), out.sigmaRPipe);
  std::copy(std::begin(in.exceededPipe), std::end(in.exceededPipe), out.exceededPipe);
  return true;
}

bool GetOutputSV(CTirelOutputSV& out, const CTirelOutput& in) {
  out.time = in.time;
  std::copy(std::begin(in.sigmaSurf1), std::end(in.sigmaSurf1), out.sigmaSurf1);
  std::copy(std::begin(in.sigmaSurf2), std::end(in.sigmaSurf2), out.sigmaSurf2);
  std::copy(std::begin(in.sigmaSurfPipe), std::end(in.sigmaSurfPipe), out.sigmaSurfPipe);
  return true;
}
