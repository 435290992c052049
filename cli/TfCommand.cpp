/*
 * Reads one transfer function from an XML file, or builds the general one, and reports its
 * contents as text on standard output. All arguments are parsed and checked before the function is
 * loaded, so a usage error costs no file access. The report is then collected in memory and
 * printed in one go, and saving to another file comes last. The densities asked for are read from
 * the function's look-up arrays, which must therefore be filled for the density scope first.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Cli {

namespace {
constexpr const char* TFHELP =
    "Usage: pramo-cli tf (IN.xml | --general) [--save OUT.xml] [--lookup D,D,...]\n"
    "\n"
    "Reads a transfer-function file (or makes the general one), computes its opacity and colour\n"
    "arrays for the density scope, and prints its samples, interpolation factor and back colour.\n"
    "\n"
    "  --general          the general transfer function instead of a file\n"
    "  --save OUT.xml     write the transfer function to OUT.xml\n"
    "  --lookup D,D,...   print opacity, red, green and blue (9 significant digits) of each density\n";

// The cast to unsigned keeps a colour with a high alpha, which is negative as int32_t, at eight
// digits: -16777216 gives #FF000000. The text takes 10 bytes with its terminator, so the buffer is
// large enough.
std::string hexArgb(int32_t n_Argb) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%08X", static_cast<unsigned>(static_cast<uint32_t>(n_Argb)));
  return buffer;
}
}  // namespace

int runTf(Arguments& n_Arguments) {
  std::optional<std::string> in;
  bool general = false;
  std::optional<std::string> out;
  std::vector<double> lookups;
  // Options are handled in the order given, so --help ends the command at once, while a bad option
  // before it is still refused.
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    if (argument == "--help" || argument == "-h") {
      std::fputs(TFHELP, stdout);
      return EXIT_OK;
    } else if (argument == "--general") {
      general = true;
    } else if (argument == "--save") {
      out = n_Arguments.value(argument);
    } else if (argument == "--lookup") {
      const auto values = parseDoubleList(n_Arguments.value(argument), "--lookup");
      // A repeated --lookup adds to the list, and the densities are printed in the order given.
      lookups.insert(lookups.end(), values.begin(), values.end());
    } else if (!argument.empty() && argument[0] == '-') {
      throw UsageError("Unknown option " + argument + ".");
    } else if (!in) {
      in = argument;
    } else {
      throw UsageError("Only one transfer-function file may be given, not also " + argument + ".");
    }
  }
  // Equal means both were given or neither was; exactly one source is required.
  if (general == in.has_value())
    throw UsageError("Give either a transfer-function file IN.xml or --general.");
  const int32_t scope = Volume::DataLoader::DensityScope;
  std::vector<int32_t> densities;
  for (const double d : lookups) {
    // The range test comes first and is negated, so that NaN is refused too and the cast to
    // int64_t only sees values that fit. The cast then finds fractions: 12.5 becomes 12, which
    // differs, so it is refused.
    if (!(d >= 0.0 && d <= static_cast<double>(scope - 1)) ||
        d != static_cast<double>(static_cast<int64_t>(d))) {
      throw UsageError("The density " + formatSignificant(d, 9) +
                       " of --lookup is not a whole number from 0 to " + std::to_string(scope - 1) + ".");
    }
    densities.push_back(static_cast<int32_t>(d));
  }
  // Checked before the input is read, so that a wrong output name is refused without any work.
  if (out) requireXmlName(*out);

  std::shared_ptr<Volume::DataStructures::Transferfunction> tf;
  if (general) {
    tf = Volume::DataStructures::Transferfunction::CreateGeneralTransfer(scope);
  } else {
    requireXmlName(*in);
    try {
      tf = Tools::XMLParser(*in).load_Transferfunction();
    } catch (...) {
      // Whatever the parser throws is kept as the nested cause under a message that names the
      // file.
      std::throw_with_nested(Error("Error by reading the Transfer Function-File " + *in));
    }
    // A function from a file gets its arrays here; getOpacity and getColor below depend on them.
    tf->calculateOpacityFrequency(scope);
    tf->calculateColorFrequency(scope);
  }

  std::ostringstream text;
  text << "density scope: " << scope << "\n";
  text << "opacity samples: " << tf->OpacitySamples().size() << "\n";
  for (const auto& [position, opacity] : tf->OpacitySamples())
    text << "  " << formatSignificant(position, 9) << " " << formatSignificant(opacity, 9) << "\n";
  text << "color samples: " << tf->ColorSamples().size() << "\n";
  for (const auto& [position, argb] : tf->ColorSamples()) {
    const auto c = Tools::Color::FromArgb(argb);
    // The int casts print the channels as numbers; a byte-sized channel would be streamed as a
    // character.
    text << "  " << formatSignificant(position, 9) << " " << hexArgb(argb) << " (" << int(c.R) << ", "
         << int(c.G) << ", " << int(c.B) << ")\n";
  }
  text << "interpolation factor: " << formatSignificant(tf->InterpolationFactor(), 9) << "\n";
  const auto back = tf->BackColor();
  text << "back color: " << hexArgb(back.ToArgb()) << " (" << int(back.R) << ", " << int(back.G) << ", "
       << int(back.B) << ")\n";
  for (const int32_t d : densities) {
    const auto color = tf->getColor(d);
    text << "density " << d << ": opacity " << formatSignificant(tf->getOpacity(d), 9) << " red "
         << formatSignificant(color[0], 9) << " green " << formatSignificant(color[1], 9) << " blue "
         << formatSignificant(color[2], 9) << "\n";
  }
  // Printed before the save, so the report is still given when writing the file fails.
  std::fputs(text.str().c_str(), stdout);

  if (out) {
    try {
      Tools::XMLParser(*out).save_Transferfunction(*tf);
    } catch (...) {
      std::throw_with_nested(Error("Error by writing the .xml-File " + *out));
    }
  }
  return EXIT_OK;
}

}  // namespace Pramo::Cli
