// Imports compressed NIfTI files built from arbitrary bytes: by the first byte, the input is the
// .nii.gz file itself, or a .nii file that is compressed here (so that headers and voxels change
// in the clear), whole or with its last bytes cut off. Every input must give a volume on Pramo's
// grid or be refused with Pramo::Error.
#include "fuzz/ImportFuzzing.h"
#include "import/VoxelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  if (n_Size == 0) return 0;
  using namespace Pramo::Fuzzing;
  clearImportFolder();
  const uint8_t mode = n_Data[0];
  std::string file(reinterpret_cast<const char*>(n_Data + 1), n_Size - 1);
  if (mode % 3 != 0) {
    file = Pramo::Import::deflated(file, true);
    if (mode % 3 == 2) file.resize(file.size() - std::min<size_t>(file.size(), 1 + mode / 3 % 12));
  }
  importAndCheck(writeInFolder("input.nii.gz", reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  return 0;
}
