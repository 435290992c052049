// Imports arbitrary bytes as a NIfTI or NRRD file (the first byte chooses): every input must
// either give a volume on Pramo's grid or be refused with Pramo::Error.
#include "fuzz/ImportFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  if (n_Size == 0) return 0;
  Pramo::Fuzzing::clearImportFolder();
  const char* ending = n_Data[0] % 2 == 0 ? "input.nii" : "input.nrrd";
  Pramo::Fuzzing::importAndCheck(Pramo::Fuzzing::writeInFolder(ending, n_Data + 1, n_Size - 1));
  return 0;
}
