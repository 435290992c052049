#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "import/TestImages.h"
#include "math/Error.h"
#include "support/TempDir.h"

namespace Pramo::Testing {

/// A small scan in every format the importer reads, with a label map on its grid, and the .dat
/// and .mask files that importing them gives. Written once per test run.
struct ImportFiles {
  static constexpr uint64_t X = 24, Y = 20, Z = 16;

  TempDir directory;
  std::string nifti, nrrd, metaImage, dicomFolder, dicomFile;
  std::string labelMap, labelNames;
  /// The equivalent of the scan and of its label map in Pramo's own files.
  std::string dat;
  struct Mask {
    std::string file;
    std::string name;
    int64_t label;
  };
  std::vector<Mask> masks;

  /// An ellipsoid head with a denser core on a slanted background, int16 values.
  static TestImage scan() {
    return filled([](uint64_t i, uint64_t j, uint64_t k) {
      const double r = radius(i, j, k);
      double v = -200.0 + 6.0 * i + 4.0 * j + 3.0 * k;
      if (r < 1.0) v += 1400.0;
      if (r < 0.5) v += 900.0;
      return v;
    });
  }
  /// Label 1 the shell, 2 the core, 3 a corner block.
  static TestImage labels() {
    return filled([](uint64_t i, uint64_t j, uint64_t k) {
      if (i < 5 && j < 5 && k < 4) return 3.0;
      const double r = radius(i, j, k);
      return r < 0.5 ? 2.0 : (r < 1.0 ? 1.0 : 0.0);
    });
  }

  static const ImportFiles& get() {
    static const ImportFiles files;
    return files;
  }

  std::string file(const std::string& n_Name) const { return directory.file(n_Name); }

 private:
  template <class F>
  static TestImage filled(F n_Value) {
    TestImage image;
    image.size = {X, Y, Z};
    for (uint64_t k = 0; k < Z; ++k)
      for (uint64_t j = 0; j < Y; ++j)
        for (uint64_t i = 0; i < X; ++i) image.values.push_back(n_Value(i, j, k));
    return image;
  }
  static double radius(uint64_t i, uint64_t j, uint64_t k) {
    const double dx = (static_cast<double>(i) - 11.5) / 9.0;
    const double dy = (static_cast<double>(j) - 9.5) / 7.5;
    const double dz = (static_cast<double>(k) - 7.5) / 6.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  static void write(const std::string& n_Path, const std::string& n_Bytes) {
    std::ofstream out(n_Path, std::ios::binary);
    out.write(n_Bytes.data(), static_cast<std::streamsize>(n_Bytes.size()));
  }

  ImportFiles() {
    const TestImage image = scan();
    nifti = file("head.nii.gz");
    writeWithItk(nifti, image);
    metaImage = file("head.mha");
    writeWithItk(metaImage, image);
    // NRRD as a text header written by hand, with the voxels after it.
    nrrd = file("head.nrrd");
    write(nrrd, "NRRD0004\ntype: short\ndimension: 3\nsizes: " + std::to_string(X) + " " + std::to_string(Y) +
                    " " + std::to_string(Z) +
                    "\nencoding: raw\nendian: little\nspace: left-posterior-superior\n"
                    "space directions: (1,0,0) (0,1,0) (0,0,1)\nspace origin: (0,0,0)\n\n" +
                    int16Bytes(image.values));
    dicomFolder = file("series");
    writeDicomSeries(dicomFolder, image, "1.2.826.0.1.3680043.2.1125.7.1");
    dicomFile = (std::filesystem::path(dicomFolder) / "slice3.dcm").string();

    labelMap = file("labels.nii.gz");
    writeWithItk(labelMap, labels(), PixelKind::UInt8);
    labelNames = file("labels.nii.txt");
    write(labelNames, "1 shell\n2 core\n3 corner\n");

    Import::ImportOptions options;
    options.labelMap = labelMap;
    auto volume = Import::Importer(options).importVolume(nifti, nullptr);
    if (!volume || !volume->labels) throw Error("the test scan cannot be imported");
    dat = file("head.dat");
    write(dat, volume->volumeFileBytes());
    for (size_t i = 0; i < volume->labels->objects().size(); ++i) {
      const auto& object = volume->labels->objects()[i];
      masks.push_back({file(object.name + ".mask"), object.name, object.value});
      write(masks.back().file, volume->labels->maskFileBytes(i));
    }
  }
};

}  // namespace Pramo::Testing
