// Reads arbitrary bytes as a label table: every input must give names, or be refused with
// Pramo::Error. Every name is UTF-8 and becomes an object name that is a valid file name.
#include "fuzz/ImportFuzzing.h"
#include "import/LabelMap.h"
#include "import/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  using namespace Pramo::Fuzzing;
  const std::string file = writeInFolder("table.txt", n_Data, n_Size);
  try {
    for (const auto& [value, name] : Pramo::Import::readLabelTable(file)) {
      check(!name.empty() && Pramo::Import::isUtf8(name));
      const std::string object = Pramo::Import::objectName(name, value);
      check(!object.empty() && object.size() <= 200 && object != "." && object != ".." &&
            Pramo::Import::isUtf8(object));
      for (const char c : object) check(c != '/' && c != '\0' && static_cast<unsigned char>(c) >= 32);
    }
  } catch (const Pramo::Error&) {
  }
  return 0;
}
