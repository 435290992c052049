// Imports a DICOM folder built from arbitrary bytes: the input's parts (see inputParts) become the
// folder's files; the first byte chooses whether missing slices are filled. Every input must give
// a volume on Pramo's grid or be refused with Pramo::Error, and GDCM must never see a file whose
// structure does not fit.
#include "fuzz/ImportFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  if (n_Size == 0) return 0;
  using namespace Pramo::Fuzzing;
  clearImportFolder();
  const auto parts = inputParts(n_Data + 1, n_Size - 1, 8);
  for (size_t i = 0; i < parts.size(); ++i) {
    writeInFolder("series/slice" + std::to_string(i) + ".dcm",
                  reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
  }
  Pramo::Import::ImportOptions options;
  options.allowGaps = (n_Data[0] & 1) != 0;
  importAndCheck(importFolder() + "/series", options);
  return 0;
}
