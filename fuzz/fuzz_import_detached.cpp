// Imports NRRD and MetaImage files built from arbitrary bytes, with attached or detached data,
// raw or compressed: the first byte chooses the kind, the input's first part (see inputParts) is
// the header file, the next ones the data files "data.raw" and "data.gz" that a header may name.
// Every input must give a volume on Pramo's grid or be refused with Pramo::Error.
#include "fuzz/ImportFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  if (n_Size == 0) return 0;
  using namespace Pramo::Fuzzing;
  clearImportFolder();
  const char* names[] = {"input.nhdr", "input.mhd", "input.nrrd", "input.mha"};
  const auto parts = inputParts(n_Data + 1, n_Size - 1, 3);
  const char* data[] = {"data.raw", "data.gz"};
  for (size_t i = 1; i < parts.size(); ++i)
    writeInFolder(data[i - 1], reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
  importAndCheck(writeInFolder(names[n_Data[0] % 4], reinterpret_cast<const uint8_t*>(parts[0].data()),
                               parts[0].size()));
  return 0;
}
