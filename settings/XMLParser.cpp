/*
 * Loads and saves two kinds of XML file, the configuration and the transfer function. Both loads
 * go through loadDocument, which reads a size-limited regular file, parses it with pugixml and
 * refuses some malformed input that pugixml accepts. Configuration sections are dispatched by
 * element name to readSection, which stores values straight into the shared defaults through the
 * pointers in CONFIGURATIONSETTINGS; load_ConfigFile rolls them back on failure. A transfer
 * function is collected in local tables by a Cursor and becomes an object only at the end. Saving
 * builds the whole document in memory before writeDocument replaces the file. Configuration values
 * are matched to keys by position alone, so the order in CreateStartConfigValues, the table rows
 * and the section savers must agree.
 */
#include "settings/XMLParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "math/AtomicFile.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "math/RegularFile.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

namespace Pramo::Tools {

using Volume::ConfigurationDefaults;
using Volume::DataLoader;

namespace {

// Written as the root element and compared exactly, case included, on loading. Changing it makes
// files saved earlier unreadable.
constexpr const char* CONFIGROOT = "configuration";
constexpr const char* TFROOT = "Transferfunction";

// Placed before the root element when saving. On loading they come back as comment nodes, which
// the section search passes over.
constexpr std::array<const char*, 3> CONFIGCOMMENTS = {
    "   This xml-File is built by the Pramo Volume Renderer System.",
    "   All default values for the initialization of Pramo ares saved in this file.",
    "   For changing specific values please mind the correct value format!"};
constexpr std::array<const char*, 3> TFCOMMENTS = {
    "   This xml-File is built by the Pramo Volume Renderer System.",
    "   This xml-File contains all data for a saved transfer function with opactiy and color values.",
    "   Please do not change any of the following data to avoid further loading errors!"};

// Returns a view into the caller's text, so that text must outlive the result. Text made only of
// blanks gives an empty view.
std::string_view trim(std::string_view n_Text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!n_Text.empty() && isBlank(n_Text.front())) n_Text.remove_prefix(1);
  while (!n_Text.empty() && isBlank(n_Text.back())) n_Text.remove_suffix(1);
  return n_Text;
}

/// The files allow blanks around a number and a leading '+': the text without them, or empty when
/// that leaves no number to parse.
std::string_view numberText(std::string_view n_Text) {
  std::string_view t = trim(n_Text);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    // A second sign is refused here, so "+-5" gives no number instead of -5, while " +5 " becomes
    // "5". A lone "+" ends up empty as well.
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) return {};
  }
  return t;
}

/// An integer that must fit into [n_Min, n_Max] (the range of its type): OutOfRange otherwise.
NumberStatus parseFileInteger(std::string_view n_Text, int64_t n_Min, int64_t n_Max, int64_t& n_Out) {
  return Tools::parseInteger(numberText(n_Text), n_Min, n_Max, n_Out);
}

/// A single-precision number; too large a magnitude gives infinity, too small zero.
bool parseFileFloat(std::string_view n_Text, float& n_Out) {
  return Tools::parseFloat(numberText(n_Text), n_Out);
}

// Keeps messages short when a file holds a huge attribute: a text of 70 bytes is shown as its
// first 64 followed by "...".
std::string quoted(std::string_view n_Text) {
  constexpr size_t MAXSHOWN = 64;
  std::string s(n_Text.substr(0, MAXSHOWN));
  if (n_Text.size() > MAXSHOWN) s += "...";
  return "\"" + s + "\"";
}

/// What a node is, for messages.
std::string describe(const pugi::xml_node& n_Node, bool n_AtEnd) {
  // Must come before the switch: a null node has no type of its own there and would be described
  // as text.
  if (!n_Node) return "the end of the file";
  if (n_AtEnd) return std::string("the end tag of <") + n_Node.name() + ">";
  switch (n_Node.type()) {
    case pugi::node_element:
      return std::string("<") + n_Node.name() + ">";
    case pugi::node_comment:
      return "a comment";
    case pugi::node_cdata:
      return "a CDATA section";
    default:
      return "text";
  }
}

/// Position in the document as a streaming reader sees it: the start of a node, or the end tag of
/// an element with children.
struct Cursor {
  // When end is true this is the element whose end tag has been reached, not the node after it. A
  // null node means the document is used up.
  pugi::xml_node node;
  bool end = false;
};

// Moves one step in reading order. For <a><b/></a> the positions are start of a, b, end of a, then
// the null node. An element without children has no separate end position.
void advance(Cursor& n_Cursor) {
  if (!n_Cursor.end && n_Cursor.node.type() == pugi::node_element && n_Cursor.node.first_child()) {
    n_Cursor.node = n_Cursor.node.first_child();
    return;
  }
  if (const pugi::xml_node sibling = n_Cursor.node.next_sibling()) {
    n_Cursor.node = sibling;
    n_Cursor.end = false;
    return;
  }
  n_Cursor.node = n_Cursor.node.parent();
  n_Cursor.end = true;
  // The parent of the root element is the document node itself. Turning it into a null node is
  // what ends loops that run while the cursor has a node.
  if (n_Cursor.node.type() == pugi::node_document) n_Cursor.node = pugi::xml_node();
}

/// The next node in document order, skipping the subtree of n_Node when asked.
pugi::xml_node nextInDocumentOrder(pugi::xml_node n_Node, bool n_SkipChildren) {
  if (!n_SkipChildren && n_Node.first_child()) return n_Node.first_child();
  // Climbs until an ancestor has a following sibling. The document node has neither sibling nor
  // parent, so the walk ends there with a null node.
  while (n_Node) {
    if (const pugi::xml_node sibling = n_Node.next_sibling()) return sibling;
    n_Node = n_Node.parent();
  }
  return n_Node;
}

/// Reads and range-checks the values of one configuration section; every refusal names the file
/// and the key.
class EntryReader {
 public:
  EntryReader(const std::string& n_FileName, const char* n_Section)
      : m_FileName(n_FileName), m_Section(n_Section) {}

  /// Calls n_Handle(key, value) for every entry of the section; comments are skipped.
  template <typename Handle>
  void forEachEntry(const pugi::xml_node& n_Section, Handle&& n_Handle) const {
    for (pugi::xml_node child = n_Section.first_child(); child; child = child.next_sibling()) {
      // Comments alone are passed over. Stray text between entries has no attributes, so it is
      // refused by the check below.
      if (child.type() == pugi::node_comment) continue;
      // Attributes are taken by position, not by name: the first is the key, the second the value.
      // In <add value="x" key="y"/> the key would be x. Further attributes are ignored.
      const pugi::xml_attribute first = child.first_attribute();
      const pugi::xml_attribute second = first ? first.next_attribute() : pugi::xml_attribute();
      if (!first || !second) {
        fail("The entry " + describe(child, false) + " in the section " + m_Section + " has no " +
             (first ? "value" : "key") + " attribute.");
      }
      n_Handle(std::string_view(first.value()), std::string_view(second.value()));
    }
  }

  /// Parses n_Text as the value of a row, range-checks it and stores it; a colour component
  /// goes to n_Components[n_Index] instead.
  void read(const Volume::ConfigurationSetting& n_Setting, size_t n_Index, std::string_view n_Text,
            std::array<int32_t, 3>& n_Components) const {
    const std::string_view key = n_Setting.keys[n_Index];
    // Whole-number bounds for the integer branches below. The float branch converts the bounds of
    // the row itself, so their fractions are not lost there.
    const auto minimum = static_cast<int64_t>(n_Setting.minimum);
    const auto maximum = static_cast<int64_t>(n_Setting.maximum);
    // The pointer type held by the row selects the parser, the type range and the wording of the
    // message. Colours reach the last branch, because a single key supplies only one of their
    // three components.
    std::visit(
        [&](auto* n_Value) {
          using T = std::remove_pointer_t<decltype(n_Value)>;
          // Text is stored exactly as the attribute gives it, neither trimmed nor checked against
          // the bounds.
          if constexpr (std::is_same_v<T, std::string>) {
            *n_Value = std::string(n_Text);
          } else if constexpr (std::is_same_v<T, float>) {
            // Held in single precision and compared against the bounds in single precision; NaN fails.
            *n_Value = readFloat(key, n_Text, static_cast<float>(n_Setting.minimum),
                                 static_cast<float>(n_Setting.maximum));
          } else if constexpr (std::is_same_v<T, uint16_t>) {
            *n_Value = static_cast<uint16_t>(
                readInteger(key, n_Text, 0, 65535, "16-bit unsigned integer", minimum, maximum));
          } else if constexpr (std::is_same_v<T, int16_t>) {
            *n_Value = static_cast<int16_t>(
                readInteger(key, n_Text, -32768, 32767, "16-bit signed integer", minimum, maximum));
          } else if constexpr (std::is_same_v<T, int32_t>) {
            *n_Value = static_cast<int32_t>(
                readInteger(key, n_Text, INT32_MIN, INT32_MAX, "32-bit signed integer", minimum, maximum));
          } else {
            // Kept at 32 bits so that the bounds of the row are checked on the full number. The
            // narrowing to a byte happens later, in colorOf.
            n_Components[n_Index] = static_cast<int32_t>(
                readInteger(key, n_Text, INT32_MIN, INT32_MAX, "32-bit signed integer", minimum, maximum));
          }
        },
        n_Setting.member);
  }

 private:
  float readFloat(std::string_view n_Key, std::string_view n_Text, float n_Min, float n_Max) const {
    float value = 0.0f;
    // Text that is no number and a number outside the bounds share one message. A magnitude too
    // large for a float arrives as infinity and so fails against a finite upper bound.
    if (!parseFileFloat(n_Text, value) || !(value >= n_Min && value <= n_Max)) formatError(n_Key);
    return value;
  }
  // Checks two ranges in turn, first that of the type and then that of the row. For a 16-bit
  // unsigned row limited to 0 … 100, the text 70000 is reported as too large for the type, while
  // 101 gets the format message.
  int64_t readInteger(std::string_view n_Key, std::string_view n_Text, int64_t n_TypeMin, int64_t n_TypeMax,
                      const char* n_TypeName, int64_t n_Min, int64_t n_Max) const {
    int64_t value = 0;
    switch (parseFileInteger(n_Text, n_TypeMin, n_TypeMax, value)) {
      case NumberStatus::NotANumber:
        // Neither formatError nor fail returns, so control does not run on into the next case.
        formatError(n_Key);
      case NumberStatus::OutOfRange:
        fail("The " + std::string(n_Key) + " value " + quoted(n_Text) +
             " is either too large or too small for a " + n_TypeName + ".");
      case NumberStatus::Ok:
        break;
    }
    if (value < n_Min || value > n_Max) formatError(n_Key);
    return value;
  }
  [[noreturn]] void formatError(std::string_view n_Key) const {
    fail("The format of the " + std::string(n_Key) + " value is not correct.");
  }
  // Uses the same wording as XMLParser::failReading, so a refused entry and a refused document
  // read alike. Change both together.
  [[noreturn]] void fail(const std::string& n_Problem) const {
    throw Error("An error during reading " + m_FileName + " has occured.\n " + n_Problem);
  }

  // A reference, as the section name is a bare pointer: the reader must not outlive the strings it
  // was built with. readSection keeps it as a local object for that reason.
  const std::string& m_FileName;
  const char* m_Section;
};

// Components must already lie in 0 … 255, since the casts keep only the low 8 bits: 256 would
// become 0.
Color colorOf(const std::array<int32_t, 3>& n_Components) {
  return Color(static_cast<uint8_t>(n_Components[0]), static_cast<uint8_t>(n_Components[1]),
               static_cast<uint8_t>(n_Components[2]));
}

/// The comment written before entry n_Index of a row, or empty for none.
std::string commentFor(const Volume::ConfigurationSetting& n_Setting, size_t n_Index) {
  // A row without a stated range gets no comment; appendSection recognises this by the empty
  // string.
  if (n_Setting.commentedRange == nullptr) return {};
  return std::string("  The ") + n_Setting.savedKey(n_Index) + " value must be between " +
         n_Setting.commentedRange + " ";
}

/// The decimal value a numeric field holds for a float default: the float to 7 significant
/// digits, kept inside the field's range.
double decimalOf(float n_Value, double n_Min, double n_Max) {
  // Going through seven digits removes the tail that a plain conversion to double would show: 0.1f
  // is about 0.10000000149 as a double, but 0.1 after this step.
  const double value = sevenDigitDecimal(n_Value);
  // The negated comparison is also true for NaN, so NaN ends at the minimum instead of passing
  // through std::min.
  if (!(value >= n_Min)) return n_Min;
  return std::min(value, n_Max);
}

int64_t trackOf(double n_Value, int64_t n_Min, int64_t n_Max) {
  const double rounded = std::nearbyint(n_Value);
  // Both limits are tested before the cast, because converting NaN or an out-of-range double to an
  // integer is undefined. The negated form sends NaN to the minimum.
  if (!(rounded >= static_cast<double>(n_Min))) return n_Min;
  if (rounded > static_cast<double>(n_Max)) return n_Max;
  return static_cast<int64_t>(rounded);
}

}  // namespace

XMLParser::XMLParser(std::string n_FilePath) : m_FilePath(std::move(n_FilePath)) {
  // Either kind of slash separates directories, whatever the platform: "data\a.xml" and
  // "data/a.xml" both give "a.xml". Without a slash the whole path is the name. The short name
  // serves messages, the full path file access.
  const auto slash = m_FilePath.find_last_of("\\/");
  m_FileName = slash == std::string::npos ? m_FilePath : m_FilePath.substr(slash + 1);
}

// Throws on every call. The loading code relies on this and has no return or break after a call.
void XMLParser::failReading(const std::string& n_Problem) const {
  throw Error("An error during reading " + m_FileName + " has occured.\n " + n_Problem);
}

namespace {

/// What the parser lets through although the document is not well-formed XML and the readers would
/// act on: more than one root element, an attribute given twice. Also an element with more
/// attributes than any file of ours has by far. Empty when there is none of these.
std::string wellFormednessProblem(const pugi::xml_document& n_Document) {
  int roots = 0;
  for (pugi::xml_node node = n_Document.first_child(); node; node = node.next_sibling()) {
    // Only elements count, so comments before or after the root are allowed. The name reported is
    // that of the second root.
    if (node.type() == pugi::node_element && ++roots > 1) {
      return std::string("There are multiple root elements (a second one is <") + node.name() + ">)";
    }
  }
  // Position of each name's first occurrence: one pass per element finds the first attribute
  // that is given again later.
  std::unordered_map<std::string_view, size_t> firstPosition;
  // Visits the whole tree, not just known elements, so a doubled attribute in an ignored element
  // makes the file fail too.
  for (pugi::xml_node node = n_Document.first_child(); node; node = nextInDocumentOrder(node, false)) {
    if (!node.first_attribute()) continue;
    // One map serves all elements and has to be emptied for each, or the same attribute name on
    // two elements would look like a repetition. Its keys are views of names held by the document,
    // which stays unchanged meanwhile.
    firstPosition.clear();
    size_t position = 0;
    size_t twice = SIZE_MAX;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute(), ++position) {
      // Positions start at 0, so an element with exactly MAXATTRIBUTES attributes passes and the
      // next one is refused. This also bounds the size of the map.
      if (position == XMLParser::MAXATTRIBUTES) {
        return std::string("The element <") + node.name() + "> has more than " +
               std::to_string(XMLParser::MAXATTRIBUTES) + " attributes";
      }
      const auto [it, isNew] = firstPosition.emplace(a.name(), position);
      // Keeps the smallest first position among the repeated names. For the attributes b a a b,
      // the second a sets 1 and the second b lowers it to 0, so b is the one reported.
      if (!isNew) twice = std::min(twice, it->second);
    }
    if (twice != SIZE_MAX) {
      pugi::xml_attribute a = node.first_attribute();
      // Attributes form a linked list without access by index, so the position found is reached by
      // stepping from the start again.
      for (size_t i = 0; i < twice; ++i) a = a.next_attribute();
      return std::string("The element <") + node.name() + "> has the attribute " + a.name() + " twice";
    }
  }
  return {};
}

/// The problem of a file that cannot be read, as a sentence of the message.
std::string sentence(std::string n_Problem) {
  // Only the letters a to z are raised, by plain arithmetic that does not depend on the locale. An
  // empty problem is left alone, since front() needs at least one character.
  if (!n_Problem.empty() && n_Problem.front() >= 'a' && n_Problem.front() <= 'z')
    n_Problem.front() = static_cast<char>(n_Problem.front() - 'a' + 'A');
  return n_Problem + ".";
}

}  // namespace

void XMLParser::loadDocument(pugi::xml_document& n_Document) const {
  // Only a regular file of sane size is read: a FIFO would block for ever, a directory or device
  // has no sensible content, and a document of our kind is a few kilobytes.
  RegularFile file(m_FilePath);
  // pugixml's own message for a missing file.
  if (file.missing()) failReading("File was not found.");
  std::string bytes;
  // An unopened file and a failed or oversized read both leave their reason in file.problem(). The
  // order of the tests keeps readAll from running on a file that is not open.
  if (!file.isOpen() || !file.readAll(bytes, MAXFILEBYTES)) failReading(sentence(file.problem()));

  // parse_comments keeps comments as nodes, which the default options would drop. Sections skip
  // them, but inside a sample list a comment counts as a node and is refused. load_buffer makes
  // its own copy, so the document does not depend on bytes after this function returns.
  const pugi::xml_parse_result result =
      n_Document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
  if (result) {
    // The readers take attributes by position and walk every node, so a malformed document must
    // not pass for a well-formed one.
    const std::string problem = wellFormednessProblem(n_Document);
    if (!problem.empty()) failReading(problem + ".");
    return;
  }
  std::string problem = result.description();
  // An offset says something only about errors in the text itself, so it is left out for the
  // missing-file, input/output and memory errors.
  if (result.status != pugi::status_file_not_found && result.status != pugi::status_io_error &&
      result.status != pugi::status_out_of_memory) {
    problem += " at offset " + std::to_string(result.offset);
  }
  failReading(problem + ".");
}

// The complete text exists in memory before the target is touched, so a failure while building it
// leaves the existing file as it was.
void XMLParser::writeDocument(const pugi::xml_document& n_Document) const {
  std::ostringstream text;
  n_Document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
  writeFileAtomically(m_FilePath, text.str(), "The file " + m_FileName);
}

// ---------------------------------------------------------------------------------------------
// Configuration file

void XMLParser::load_ConfigFile() {
  using namespace Volume::ConfigurationSections;
  using Reader = void (XMLParser::*)(const pugi::xml_node&);
  // Pairs each section element name with the member that reads it. An element that is not listed
  // is not an error; the search continues among its children.
  static constexpr std::array<std::pair<const char*, Reader>, 7> READERS = {{
      {APPSETTINGS, &XMLParser::read_DatafileSettings},
      {PHONGSHADINGSETTINGS, &XMLParser::read_PhongShadingSettings},
      {OPTIMATIONSETTINGS, &XMLParser::read_OptimationSettings},
      {DEPTHCUEINGSETTINGS, &XMLParser::read_DepthCueingSettings},
      {MIPSETTINGS, &XMLParser::read_MIPSettings},
      {CONTOURSETTINGS, &XMLParser::read_ContourSettings},
      {TONESETTINGS, &XMLParser::read_ToneSettings},
  }};

  // Taken before anything is read, because the section readers store each value as soon as it has
  // been checked.
  const ConfigurationDefaults before = ConfigurationDefaults::save();
  try {
    pugi::xml_document document;
    loadDocument(document);
    if (std::strcmp(document.document_element().name(), CONFIGROOT) != 0) {
      throw Error("The file " + m_FileName + " is not a valid Pramo configuration file!");
    }
    // Finds sections at whatever depth they stand. The subtree of a section that was read is
    // skipped, since its reader has already handled the entries. If a section occurs twice, both
    // are read in document order and the later values win.
    for (pugi::xml_node node = document.first_child(); node;) {
      bool section = false;
      if (node.type() == pugi::node_element) {
        for (const auto& [name, reader] : READERS) {
          if (std::strcmp(node.name(), name) == 0) {
            (this->*reader)(node);
            section = true;
            break;
          }
        }
      }
      node = nextInDocumentOrder(node, section);
    }
  } catch (...) {
    // A failed read changes nothing, not even the values read before the failing entry.
    ConfigurationDefaults::restore(before);
    // Rethrows the same exception, so the caller still receives the message that names the file
    // and the problem.
    throw;
  }
}

// Searches the rows of the table for the key of each entry and stores the value through the
// pointer of the matching row. Scalars are stored at once, colours when the section ends. A key
// missing from the section leaves its scalar unchanged, but a missing colour component becomes 0
// instead of keeping its earlier value.
void XMLParser::readSection(const pugi::xml_node& n_Section, const char* n_Name) const {
  // Limits the search to one section, so a key is not matched against rows that belong to another.
  const auto inSection = [n_Name](const Volume::ConfigurationSetting& n_Setting) {
    return std::strcmp(n_Setting.section, n_Name) == 0;
  };
  // Every colour of the section is set from its components when the section ends; each
  // component starts at 0.
  struct Components {
    // Where the finished colour is stored, and also what links a row to its components: the search
    // below compares this pointer with the one in the row.
    Color* color;
    std::array<int32_t, 3> values{0, 0, 0};
  };
  std::vector<Components> colors;
  for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
    if (const auto* color = std::get_if<Color*>(&setting.member); color != nullptr && inSection(setting))
      colors.push_back({*color});
  }

  const EntryReader reader(m_FileName, n_Name);
  reader.forEachEntry(n_Section, [&](std::string_view n_Key, std::string_view n_Value) {
    for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
      if (!inSection(setting)) continue;
      for (size_t k = 0; k < setting.keyCount(); ++k) {
        if (n_Key != setting.keys[k]) continue;
        // read always takes a component array, but only colour rows write to it. Other rows
        // receive this unused one.
        std::array<int32_t, 3> ignored{};
        std::array<int32_t, 3>* components = &ignored;
        if (const auto* color = std::get_if<Color*>(&setting.member)) {
          for (Components& c : colors)
            if (c.color == *color) components = &c.values;
        }
        reader.read(setting, k, n_Value, *components);
        // Leaves the handler for this entry only, and the loop in forEachEntry goes on with the
        // next. The first matching row takes the value, and a key repeated in the file overwrites
        // the earlier one.
        return;
      }
    }
    // An unknown key is ignored.
  });
  // Reached only when no entry was refused. Colours are therefore never set from a partly read
  // section.
  for (const Components& c : colors) *c.color = colorOf(c.values);
}

// This reader and the six after it differ only in the section name. Separate members with one
// signature let READERS hold a pointer for each section.
void XMLParser::read_DatafileSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::APPSETTINGS);
}
void XMLParser::read_PhongShadingSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::PHONGSHADINGSETTINGS);
}
void XMLParser::read_OptimationSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::OPTIMATIONSETTINGS);
}
void XMLParser::read_DepthCueingSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::DEPTHCUEINGSETTINGS);
}
void XMLParser::read_MIPSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::MIPSETTINGS);
}
void XMLParser::read_ContourSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::CONTOURSETTINGS);
}
void XMLParser::read_ToneSettings(const pugi::xml_node& n_Section) {
  readSection(n_Section, Volume::ConfigurationSections::TONESETTINGS);
}

namespace {

/// Appends one section with the entries of its rows (and their comments), consuming one value per
/// entry.
void appendSection(pugi::xml_node& n_Root, const char* n_Name, const XMLParser::ConfigValues& n_Values,
                   size_t& n_Position) {
  // Created before the rows are searched, so a section without rows is still written, as an empty
  // element.
  pugi::xml_node section = n_Root.append_child(n_Name);
  for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
    if (std::strcmp(setting.section, n_Name) != 0) continue;
    // n_Position runs on across rows and sections, while k restarts for each row. A row with one
    // key uses one value and a colour row with three keys uses three.
    for (size_t k = 0; k < setting.keyCount(); ++k, ++n_Position) {
      const std::string comment = commentFor(setting, k);
      if (!comment.empty()) section.append_child(pugi::node_comment).set_value(comment.c_str());
      pugi::xml_node add = section.append_child("add");
      // The key has to be written before the value, because forEachEntry tells them apart by
      // position.
      add.append_attribute("key").set_value(setting.savedKey(k));
      // The index is not checked here; save_ConfigFile compares the number of values with
      // CONFIGVALUECOUNT beforehand.
      add.append_attribute("value").set_value(XMLParser::formatConfigValue(n_Values[n_Position]).c_str());
    }
  }
}

}  // namespace

// This saver and the six after it each continue at the n_Position left by the one before and
// advance it past their own entries. Calling one alone or out of turn would pair keys with the
// wrong values.
void XMLParser::save_DatafileSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values,
                                      size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::APPSETTINGS, n_Values, n_Position);
}
void XMLParser::save_PhongShadingSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values,
                                          size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::PHONGSHADINGSETTINGS, n_Values, n_Position);
}
void XMLParser::save_OptimationSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values,
                                        size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::OPTIMATIONSETTINGS, n_Values, n_Position);
}
void XMLParser::save_DepthCueingSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values,
                                         size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::DEPTHCUEINGSETTINGS, n_Values, n_Position);
}
void XMLParser::save_MIPSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::MIPSETTINGS, n_Values, n_Position);
}
void XMLParser::save_ContourSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values,
                                     size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::CONTOURSETTINGS, n_Values, n_Position);
}
void XMLParser::save_ToneSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position) {
  appendSection(n_Root, Volume::ConfigurationSections::TONESETTINGS, n_Values, n_Position);
}

void XMLParser::save_ConfigFile(const ConfigValues& n_Values) {
  // Refuses a list of the wrong length before the document is built, so the existing file is not
  // touched. Only the count is checked, not the order or the types.
  if (n_Values.size() != CONFIGVALUECOUNT) {
    throw Error("The file " + m_FileName + " could not be written: a configuration needs " +
                std::to_string(CONFIGVALUECOUNT) + " values, not " + std::to_string(n_Values.size()) + ".");
  }
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("standalone").set_value("no");
  for (const char* comment : CONFIGCOMMENTS) document.append_child(pugi::node_comment).set_value(comment);
  pugi::xml_node root = document.append_child(CONFIGROOT);

  size_t position = 0;
  // The order of these calls decides which value belongs to which section and has to match the
  // order in CreateStartConfigValues.
  save_DatafileSettings(root, n_Values, position);
  save_PhongShadingSettings(root, n_Values, position);
  save_OptimationSettings(root, n_Values, position);
  save_DepthCueingSettings(root, n_Values, position);
  save_MIPSettings(root, n_Values, position);
  save_ContourSettings(root, n_Values, position);
  save_ToneSettings(root, n_Values, position);
  writeDocument(document);
}

// Turns the current defaults into the flat list that save_ConfigFile expects. It holds 37 values,
// by section 6 + 4 + 3 + 2 + 4 + 7 + 11. A new setting needs its value at the matching place here,
// a row in the table and a matching CONFIGVALUECOUNT.
XMLParser::ConfigValues XMLParser::CreateStartConfigValues() {
  // Appends red, green and blue as three separate values, in the same order in which colorOf takes
  // the components back.
  const auto color = [](ConfigValues& values, const Color& c) {
    values.emplace_back(int64_t{c.R});
    values.emplace_back(int64_t{c.G});
    values.emplace_back(int64_t{c.B});
  };
  // Track bars: sampling 1 … 20 (value / (maximum · 0.5)); MIP 0 … 4095; thresholds 0 … 100 (value / 100).
  const int64_t samplingTrack = trackOf(DataLoader::Default_SamplingDistance * 10.0f, 1, 20);
  const int64_t mipTrack = std::clamp<int64_t>(DataLoader::Default_MipThreshold, 0, 4095);
  // Percent steps: 0.254 gives track 25 and is written as 0.25. The tone threshold below is
  // treated the same way.
  const int64_t contourTrack = trackOf(DataLoader::Default_ContourThreshold * 100.0f, 0, 100);
  const int64_t toneTrack = trackOf(DataLoader::Default_ToneThreshold * 100.0f, 0, 100);

  ConfigValues values;
  values.reserve(CONFIGVALUECOUNT);
  values.emplace_back(int64_t{DataLoader::DensityScope});
  values.emplace_back(DataLoader::Default_DataFileDirectory);
  values.emplace_back(DataLoader::Default_MaskFileDirectory);
  values.emplace_back(DataLoader::Default_TransFuncFileDirectory);
  values.emplace_back(DataLoader::Default_ConfigFileDirectory);
  values.emplace_back(int64_t{DataLoader::MaxUsableMemory});
  values.emplace_back(decimalOf(DataLoader::Default_Ambient, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_Diffuse, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_Specular, 0.0, 1.0));
  values.emplace_back(decimalOf(static_cast<float>(DataLoader::Default_SpExponent), 0.0, 999.0));
  // Divides the track position by 20 · 0.5 = 10, undoing the scaling above, so track 7 gives 0.7.
  // The result is stored as a float, whereas the fields from decimalOf are doubles.
  values.emplace_back(static_cast<float>(static_cast<double>(samplingTrack) / (20 * 0.5)));
  values.emplace_back(decimalOf(DataLoader::Default_GradientThreshold, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_OpacityThreshold, 0.0, 1.0));
  // The lower bound is 0.1 here, not 0 as for the second factor: a smaller default is saved as
  // 0.1.
  values.emplace_back(decimalOf(DataLoader::Default_K1DepthCueing, 0.1, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_K2DepthCueing, 0.0, 1.0));
  values.emplace_back(mipTrack);
  color(values, DataLoader::Default_MipColor);
  values.emplace_back(static_cast<float>(contourTrack) / 100.0f);
  values.emplace_back(decimalOf(DataLoader::Default_ContourGradientThreshold, 0.0, 1.0));
  values.emplace_back(decimalOf(static_cast<float>(DataLoader::Default_ContourExponent), 1.0, 20.0));
  values.emplace_back(decimalOf(DataLoader::Default_ContourKTF, 0.0, 1.0));
  color(values, DataLoader::Default_ContourColor);
  values.emplace_back(static_cast<float>(toneTrack) / 100.0f);
  values.emplace_back(decimalOf(DataLoader::Default_ToneMagnitudeThreshold, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_ToneKWarm, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_ToneKCold, 0.0, 1.0));
  values.emplace_back(decimalOf(DataLoader::Default_ToneKTF, 0.0, 1.0));
  color(values, DataLoader::Default_ToneWarmColor);
  color(values, DataLoader::Default_ToneColdColor);
  return values;
}

std::string XMLParser::formatConfigValue(const ConfigValue& n_Value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // Strings pass through unchanged. Characters such as & and < are escaped by pugixml when
        // the document is written, so escaping them here would do it twice.
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else {
          return formatShortest(v);
        }
      },
      n_Value);
}

// ---------------------------------------------------------------------------------------------
// Transfer-function file

std::shared_ptr<XMLParser::Transferfunction> XMLParser::load_Transferfunction() {
  pugi::xml_document document;
  loadDocument(document);
  if (std::strcmp(document.document_element().name(), TFROOT) != 0) {
    throw Error("The file " + m_FileName + " is not a valid Pramo transfer function file!");
  }

  // Messages read "The <noun> "<text>"<where> is ...", e.g. where = " in <opacitySamples>".
  const auto readInt32 = [this](std::string_view n_Text, const std::string& n_Noun,
                                const std::string& n_Where = std::string()) -> int32_t {
    // Stays 0 only until parsing succeeds: both failure cases below throw through failReading, so
    // the cast at the end sees a number within 32 bits.
    int64_t value = 0;
    const std::string subject = "The " + n_Noun + " " + quoted(n_Text) + n_Where;
    switch (parseFileInteger(n_Text, INT32_MIN, INT32_MAX, value)) {
      case NumberStatus::NotANumber:
        failReading(subject + " is not a valid integer.");
      case NumberStatus::OutOfRange:
        failReading(subject + " is either too large or too small for a 32-bit signed integer.");
      case NumberStatus::Ok:
        break;
    }
    return static_cast<int32_t>(value);
  };
  const auto readFinite = [this](std::string_view n_Text, const std::string& n_Noun,
                                 const std::string& n_Where = std::string()) -> float {
    float value = 0.0f;
    const std::string subject = "The " + n_Noun + " " + quoted(n_Text) + n_Where;
    if (!parseFileFloat(n_Text, value)) failReading(subject + " is not a valid number.");
    // parseFileFloat accepts a number that is too large and returns infinity, so it needs a test
    // of its own: "1e50" is a valid number but is refused here.
    if (!std::isfinite(value)) failReading(subject + " is not a finite number.");
    return value;
  };
  const auto lengthOf = [&](const pugi::xml_node& n_List) -> int32_t {
    // A list without a length counts as having none. No samples are read then, and the main loop
    // walks past its children.
    const pugi::xml_attribute length = n_List.attribute("length");
    return length ? readInt32(length.value(), "length", std::string(" of <") + n_List.name() + ">") : 0;
  };
  // Takes whichever attribute comes first, whatever its name. The view returned points into the
  // document and is valid only while that exists.
  const auto firstAttribute = [this](const pugi::xml_node& n_Element) -> std::string_view {
    const pugi::xml_attribute attribute = n_Element.first_attribute();
    if (!attribute)
      failReading(std::string("The element <") + n_Element.name() + "> has no value attribute.");
    return attribute.value();
  };

  // Values are gathered in locals and handed over at the end, so a refused file yields no
  // half-filled object. Elements missing from the file leave empty tables and zeros.
  Transferfunction::OpacitySampleTable opacitySamples;
  Transferfunction::ColorSampleTable colorSamples;
  float interpolationFactor = 0.0f;
  int32_t backColor = 0;

  Cursor cursor{document.first_child(), false};
  // Reads the n samples that follow the list element directly, node by node.
  const auto readSamples = [&](const char* n_List, auto& n_Table, auto&& n_ReadValue) {
    // Expects the cursor on the start of the list element. A negative length reads nothing,
    // because the loop below does not start.
    const int32_t length = lengthOf(cursor.node);
    // If the file holds the same list twice, the later one replaces the earlier instead of adding
    // to it.
    n_Table.clear();
    const std::string list = std::string("<") + n_List + ">";
    for (int32_t i = 0; i < length; ++i) {
      // Steps before reading, so the first round moves from the list element to its first child.
      // Each step counts as a sample whatever the node is, so a comment between samples is
      // refused.
      advance(cursor);
      // At an end tag the node is the element being closed, and its own attributes must not pass
      // for a sample. With length="3" and two samples, the third step lands on the end tag of the
      // list and is refused.
      const pugi::xml_attribute first =
          cursor.node && !cursor.end ? cursor.node.first_attribute() : pugi::xml_attribute();
      const pugi::xml_attribute second = first ? first.next_attribute() : pugi::xml_attribute();
      if (!first || !second) {
        failReading("The sample " + std::to_string(i + 1) + " of " + list + " (" +
                    describe(cursor.node, cursor.end) + ") has no " + (first ? "value" : "key") +
                    " attribute.");
      }
      const float key = readFinite(first.value(), "sample position", " in " + list);
      // Both ends of the range are allowed. NaN does not get this far, as readFinite has already
      // refused it.
      if (!(key >= 0.0f && key <= 1.0f)) {
        failReading("The sample position " + quoted(first.value()) + " in " + list + " lies outside [0, 1].");
      }
      const auto value = n_ReadValue(std::string_view(second.value()), "sample value", " in " + list);
      // emplace does not overwrite, so a false result means the position is taken. Positions are
      // compared as floats: "0.5" and "0.50" count as the same.
      if (!n_Table.emplace(key, value).second) {
        failReading("The list " + list + " holds two samples with the position " + quoted(first.value()) +
                    ".");
      }
    }
  };

  while (cursor.node) {
    // An element with children is met at its start and again at its end tag. Without the test of
    // end, a list would be read a second time on leaving it.
    if (!cursor.end && cursor.node.type() == pugi::node_element) {
      const std::string_view name = cursor.node.name();
      if (name == TFROOT) {
        // Read for its format only: the result always takes the current density scope.
        if (const pugi::xml_attribute length = cursor.node.attribute("functionLength")) {
          readInt32(length.value(), "functionLength");
        }
      } else if (name == "opacitySamples") {
        readSamples("opacitySamples", opacitySamples, readFinite);
      } else if (name == "colorSamples") {
        readSamples("colorSamples", colorSamples, readInt32);
      } else if (name == "interpolationFactor") {
        // Only has to be finite; no range is checked here.
        interpolationFactor = readFinite(firstAttribute(cursor.node), "interpolation factor");
      } else if (name == "backColor") {
        // The whole colour is a single signed 32-bit integer, passed to Color::FromArgb below.
        // Saving writes the result of ToArgb in the same place.
        backColor = readInt32(firstAttribute(cursor.node), "back colour");
      }
    }
    // After a list the cursor stands on its last counted sample, so this step leads to the end tag
    // or to a surplus sample. Surplus samples named newElement match no branch above and are
    // walked over.
    advance(cursor);
  }

  auto result = std::make_shared<Transferfunction>(static_cast<int32_t>(DataLoader::DensityScope));
  result->InterpolationFactor(interpolationFactor);
  result->BackColor(Color::FromArgb(backColor));
  result->OpacitySamples(std::move(opacitySamples));
  result->ColorSamples(std::move(colorSamples));
  return result;
}

void XMLParser::save_Transferfunction(const std::shared_ptr<Transferfunction>& n_Transferfunction) {
  // Refused before anything is written, so an existing file stays as it is. The overload below can
  // then take a reference.
  if (!n_Transferfunction)
    throw Error("The file " + m_FileName + " could not be written: no transfer function.");
  save_Transferfunction(*n_Transferfunction);
}

// Writes the layout that load_Transferfunction reads back: each list states its length first, and
// its samples follow directly with no comments between them.
void XMLParser::save_Transferfunction(const Transferfunction& n_Transferfunction) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("standalone").set_value("no");
  for (const char* comment : TFCOMMENTS) document.append_child(pugi::node_comment).set_value(comment);

  pugi::xml_node root = document.append_child(TFROOT);
  root.append_attribute("functionLength")
      .set_value(formatShortest(n_Transferfunction.FunctionLength()).c_str());

  pugi::xml_node opacity = root.append_child("opacitySamples");
  // Has to equal the number of elements appended below, because the loader steps over exactly this
  // many nodes.
  opacity.append_attribute("length").set_value(
      formatShortest(n_Transferfunction.OpacitySamples().size()).c_str());
  for (const auto& [key, value] : n_Transferfunction.OpacitySamples()) {
    pugi::xml_node element = opacity.append_child("newElement");
    // The position comes before the value, since readSamples takes the first attribute as the
    // position. Seven significant digits are used for the floats in this file.
    element.append_attribute("key").set_value(formatSignificant(key, 7).c_str());
    element.append_attribute("value").set_value(formatSignificant(value, 7).c_str());
  }
  pugi::xml_node color = root.append_child("colorSamples");
  color.append_attribute("length").set_value(
      formatShortest(n_Transferfunction.ColorSamples().size()).c_str());
  for (const auto& [key, value] : n_Transferfunction.ColorSamples()) {
    pugi::xml_node element = color.append_child("newElement");
    element.append_attribute("key").set_value(formatSignificant(key, 7).c_str());
    // Colour samples are integers, read back by readInt32, so they are written in full and not cut
    // to seven digits.
    element.append_attribute("value").set_value(formatShortest(value).c_str());
  }
  root.append_child("interpolationFactor")
      .append_attribute("value")
      .set_value(formatSignificant(n_Transferfunction.InterpolationFactor(), 7).c_str());
  // Holds a single attribute, because the loader reads the first one it finds on this element.
  root.append_child("backColor")
      .append_attribute("value")
      .set_value(formatShortest(n_Transferfunction.BackColor().ToArgb()).c_str());
  writeDocument(document);
}

}  // namespace Pramo::Tools
