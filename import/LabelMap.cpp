/*
 * Turns an image of label values into at most 15 named mask objects on the grid.
 * LabelMapReader::count makes the first pass and tallies the values. build takes those counts, so
 * they must come from the same image; it has label attach names, chooses the labels that become
 * objects and makes a second pass that writes an object key per voxel. labelTableFile decides
 * whether the names come from a table, which readLabelTable parses, or from elsewhere. Both passes
 * convert voxels with labelValue, so a value counted in the first is looked up under the same
 * number in the second.
 */
#include "import/LabelMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "import/Text.h"
#include "math/Error.h"
#include "math/RegularFile.h"
#include "volume/DataLoader.h"

namespace Pramo::Import {

namespace {

namespace fs = std::filesystem;

// A label map with more different values than this is an intensity image.
constexpr size_t MAXLABELS = 65536;
// With the ending ".mask" this makes 205 bytes, under the 255 that common file systems allow for
// one file name.
constexpr size_t MAXNAMEBYTES = 200;
// A label table of 65536 lines of 4096 characters; anything larger is no label table.
constexpr uint64_t MAXTABLEBYTES = uint64_t{1} << 28;

/// Whether the tokens after the value end in a colour: VALUE NAME... R G B A, each 0..255.
bool isColourLine(const std::vector<std::string>& n_Parts) {
  // The value, at least one word of name and four channels make six tokens. "7 10 20 30 40" has
  // only five: taking four of them as channels would leave no name.
  if (n_Parts.size() < 6) return false;
  for (size_t i = n_Parts.size() - 4; i < n_Parts.size(); ++i) {
    // One token that is no number within range settles it: in "2 Left Hand of 3 4" the last four
    // tokens begin with "Hand", so the line is no colour line.
    const auto channel = wholeNumber(n_Parts[i]);
    if (!channel || *channel < 0 || *channel > 255) return false;
  }
  return true;
}

/// The text of tokens [n_First, n_End) of a line, with the spacing between them as it is.
std::string restAfter(const std::string& n_Text, size_t n_First, size_t n_End) {
  // Walks the line itself instead of joining split words, which would lose double spaces. For "4
  // Left  Hand 1 2 3 4" with n_First 1 and n_End 3, begin lands on the "L" and end just behind
  // "Hand".
  size_t at = 0, begin = std::string::npos, end = 0;
  for (size_t token = 0; token < n_End; ++token) {
    while (at < n_Text.size() && std::isspace(static_cast<unsigned char>(n_Text[at]))) ++at;
    if (token == n_First) begin = at;
    while (at < n_Text.size() && !std::isspace(static_cast<unsigned char>(n_Text[at]))) ++at;
    end = at;
  }
  // begin is never set when n_First is not below n_End, as for a line that holds only its value (1
  // and 1). The empty result makes readLabelTable report a label without a name.
  return begin == std::string::npos ? std::string() : n_Text.substr(begin, end - begin);
}

/// Per label value: its voxel count. Small integer types count in an array.
class LabelCounter {
 public:
  void add(int64_t n_Value) {
    // Covers the whole range of the 8 and 16 bit integer types, signed and unsigned, so their
    // voxels never touch the hash map. Value -32768 falls on slot 0, value 0 on slot 32768 and
    // value 65535 on slot 98303, the last one.
    if (n_Value >= -32768 && n_Value < 65536) {
      ++m_Dense[static_cast<size_t>(n_Value + 32768)];
    } else {
      ++m_Sparse[n_Value];
    }
  }
  // Leaves out the values in the array, whose number is known only after counts() has scanned it.
  size_t sparseCount() const { return m_Sparse.size(); }
  std::vector<std::pair<int64_t, uint64_t>> counts() const {
    std::vector<std::pair<int64_t, uint64_t>> out;
    for (size_t i = 0; i < m_Dense.size(); ++i)
      if (m_Dense[i] > 0) out.emplace_back(static_cast<int64_t>(i) - 32768, m_Dense[i]);
    for (const auto& entry : m_Sparse) out.push_back(entry);
    // The hash map yields its entries in no fixed order, and they can lie below the array's range
    // as well as above it, so the joined list is sorted. The label lists built from it depend on
    // ascending values.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<uint64_t> m_Dense = std::vector<uint64_t>(65536 + 32768, 0);
  std::unordered_map<int64_t, uint64_t> m_Sparse;
};

// The number under which a voxel is counted and later looked up, or nothing where the value is not
// whole or does not fit.
template <typename T>
std::optional<int64_t> labelValue(T n_Value) {
  if constexpr (std::is_floating_point_v<T>) {
    // NaN and infinity are refused first. The bound lies just below 2^53, up to which a double
    // holds each whole number exactly, so neighbouring labels cannot merge and the cast below
    // stays in range. 3.0 passes as 3, while 2.5 gives nothing.
    if (!std::isfinite(n_Value) || std::floor(n_Value) != n_Value || std::fabs(n_Value) > 9.0e15)
      return std::nullopt;
    return static_cast<int64_t>(n_Value);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    // Beyond this bound the cast would give a negative label: the largest uint64_t would turn into
    // -1.
    if (n_Value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(n_Value);
  } else {
    return static_cast<int64_t>(n_Value);
  }
}

// Tallies the image slab by slab. An Error thrown from the visitor ends the pass at the first
// voxel that rules the image out; an empty result means the pass was stopped before its end.
template <typename T>
std::optional<LabelCounts> countTyped(const ImageFile& n_Image, const std::string& n_What,
                                      Interfaces::IProgressWin* n_Progress) {
  LabelCounter counter;
  const bool done = forEachSlab<T>(n_Image, n_Progress, [&](const T* n_Values, uint64_t, uint64_t n_Slices) {
    // A slab is a run of whole slices. Counting does not depend on where a voxel lies, so the
    // slab's first slice goes unused.
    const uint64_t count = n_Slices * n_Image.sliceVoxels();
    for (uint64_t i = 0; i < count; ++i) {
      const auto value = labelValue(n_Values[i]);
      if (!value) {
        throw Error(n_What + " holds the value " + numberText(static_cast<double>(n_Values[i])) +
                    ", which is no whole number: a label map holds whole label values");
      }
      counter.add(*value);
      // Tested during the pass so that the hash map stops at 65537 entries instead of growing with
      // the image, as it would for a large floating-point intensity image. The array has a fixed
      // size and can wait for the check after the pass.
      if (counter.sparseCount() > MAXLABELS) {
        throw Error(n_What + " holds more than " + std::to_string(MAXLABELS) +
                    " different values: it is an intensity image, not a label map");
      }
    }
  });
  if (!done) return std::nullopt;
  auto counts = counter.counts();
  // The check inside the pass sees the hash map alone. The array can hold up to 98304 different
  // values by itself, and 40000 values in each of the two would also pass the first check but not
  // this one.
  if (counts.size() > MAXLABELS) {
    throw Error(n_What + " holds " + std::to_string(counts.size()) +
                " different values: it is an intensity image, not a label map");
  }
  return counts;
}

// Second pass: stores the key of each voxel's label at the voxel's place on the grid. When it
// returns false the pass was stopped and n_Out may be only partly filled, so the caller has to
// discard it.
template <typename T>
bool fillObjectGrid(const ImageFile& n_Image, const AxisOrder& n_Order,
                    const std::unordered_map<int64_t, uint8_t>& n_KeyOf, Interfaces::IProgressWin* n_Progress,
                    std::vector<uint8_t>& n_Out) {
  // Reordering axes does not change the number of voxels, so the image's count is also the grid's,
  // and n_Place can index this array directly.
  n_Out.assign(static_cast<size_t>(n_Image.geometry.voxelCount()), 0);
  uint8_t* out = n_Out.data();
  return AxisOrder::forEachPlacedVoxel<T>(n_Image, n_Order.scatter(n_Image.geometry.size, false), n_Progress,
                                          [&](T n_Value, int64_t n_Place) {
                                            // A label without a key, whether it is 0, left out or
                                            // not picked, ends up as 0 and so belongs to no mask
                                            // object.
                                            const auto value = labelValue(n_Value);
                                            const auto it = value ? n_KeyOf.find(*value) : n_KeyOf.end();
                                            out[n_Place] = it == n_KeyOf.end() ? uint8_t{0} : it->second;
                                          });
}

std::string labelText(const LabelInfo& n_Label) {
  return "label " + std::to_string(n_Label.value) + " " + inQuotes(n_Label.name) + " (" +
         std::to_string(n_Label.voxels) + " voxels)";
}

}  // namespace

LabelNames readLabelTable(const std::string& n_File) {
  const std::string what = "The label table " + inQuotes(n_File);
  Tools::RegularFile file(n_File);
  if (!file.isOpen()) throw Error(what + " cannot be opened: " + file.problem());
  std::string content;
  if (!file.readAll(content, MAXTABLEBYTES)) {
    throw Error(what + " cannot be read: " + file.problem() +
                (file.size() > MAXTABLEBYTES ? " (larger than any label table)" : ""));
  }
  // A table is one encoding: one that is not UTF-8 is taken as Latin-1.
  content = asUtf8(content);

  // Lines are collected first and named in a second loop, because whether the table has a code
  // column shows only when all its lines are known.
  struct Line {
    size_t number;
    int64_t value;
    std::string text;  // the whole line, trimmed
    std::vector<std::string> parts;
  };
  std::vector<Line> lines;
  size_t number = 0;
  for (size_t at = 0; at < content.size();) {
    // Lines end in LF, CR LF or CR alone.
    const size_t end = content.find_first_of("\r\n", at);
    const std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // CR LF counts as one line end: in "1 A\r\n2 B" end is 3 and at moves to 5. Taking the two
    // characters as separate ends would add an empty line and shift the line numbers in the
    // messages.
    at = end == std::string::npos
             ? content.size()
             : end + (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n' ? 2 : 1);
    // Counted before blank lines and '#' lines are skipped, so that the messages give the line's
    // position in the file.
    ++number;
    const std::string where = what + ", line " + std::to_string(number);
    if (line.size() > 4096) throw Error(where + " is longer than 4096 characters: this is no label table");
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    auto parts = words(text);
    const auto value = wholeNumber(parts[0]);
    if (!value) throw Error(where + " does not begin with a whole label value: " + inQuotes(text));
    lines.push_back({number, *value, text, std::move(parts)});
  }

  // "VALUE NAME CODE" (aal.nii.txt) is told from a name that ends in a number ("label 2") by the
  // column: at least two lines of one word and one whole number after the value.
  const auto codeLine = [](const Line& n_Line) {
    return n_Line.parts.size() == 3 && wholeNumber(n_Line.parts[2]).has_value() &&
           n_Line.text.find('"') == std::string::npos;
  };
  // "1 Frontal 2001" and "2 Parietal 2002" together make a code column, so the names are "Frontal"
  // and "Parietal". If "2 label 2" is the only line of that shape, the count is 1 and its name
  // stays "label 2".
  const bool codeColumn = std::count_if(lines.begin(), lines.end(), codeLine) >= 2;

  LabelNames names;
  std::map<int64_t, size_t> lineOf;
  for (const Line& line : lines) {
    const std::string where = what + ", line " + std::to_string(line.number);
    std::string name;
    // Quotes are tested before the other forms because numbers may stand between the value and the
    // name: from 1 255 0 0 1 1 1 "Left" the last branch would take the numbers into the name. Only
    // the first pair of quotes counts.
    const size_t open = line.text.find('"');
    if (open != std::string::npos) {
      const size_t close = line.text.find('"', open + 1);
      if (close == std::string::npos) throw Error(where + " has a name without its closing quote");
      name = line.text.substr(open + 1, close - open - 1);
    } else if (isColourLine(line.parts)) {
      // FreeSurfer's colour table: VALUE NAME R G B A.
      name = restAfter(line.text, 1, line.parts.size() - 4);
    } else if (codeColumn && codeLine(line)) {
      name = line.parts[1];
    } else {
      // The rest of the line after the value.
      name = restAfter(line.text, 1, line.parts.size());
    }
    // Quoted text can have blanks at its ends or consist of nothing else, so it is trimmed before
    // the test for an empty name.
    name = trimmed(name);
    if (name.empty()) throw Error(where + " gives the label " + std::to_string(line.value) + " no name");
    // A repeated value is refused even if both names agree. lineOf keeps the line of the first one
    // for the message.
    if (const auto seen = lineOf.find(line.value); seen != lineOf.end()) {
      throw Error(where + " names the label " + std::to_string(line.value) +
                  " a second time (first on line " + std::to_string(seen->second) + ")");
    }
    lineOf[line.value] = line.number;
    names[line.value] = name;
  }
  return names;
}

LabelNames labelNamesFromHeader(const ImageFile& n_Image) {
  LabelNames names;
  const std::string prefix = "Segment";
  for (const auto& [key, value] : n_Image.header) {
    const std::string suffix = "_LabelValue";
    // rfind with position 0 tests the beginning of the key only. The length is compared before the
    // subtraction, which would otherwise wrap around for a key shorter than the suffix.
    // "Segment0_LabelValue" passes and leads to "Segment0_Name".
    if (key.rfind(prefix, 0) != 0 || key.size() <= suffix.size() ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string segment = key.substr(0, key.size() - suffix.size());
    const auto label = wholeNumber(trimmed(value));
    const std::string name = trimmed(asUtf8(n_Image.headerValue(segment + "_Name")));
    // An entry with no whole number or no name is passed over without an error, so the other
    // segments keep their names. If two segments give the same value, the one visited later wins.
    if (label && !name.empty()) names[*label] = name;
  }
  return names;
}

std::vector<std::string> labelTableCandidates(const std::string& n_LabelMap, const ImageFile& n_Image) {
  const fs::path path(n_LabelMap);
  const fs::path folder = path.parent_path();
  const std::string file = path.filename().string();
  // A file called just ".gz" is not treated as compressed, since cutting the ending would leave an
  // empty name.
  const bool compressed = lowerAscii(file).size() > 3 && lowerAscii(file).ends_with(".gz");
  const std::string bare = compressed ? file.substr(0, file.size() - 3) : file;
  // For "atlas.nrrd" bare is the whole name and stem is "atlas", so "atlas.nrrd.txt" is tried
  // before "atlas.txt".
  const std::string stem = fs::path(bare).stem().string();
  std::vector<std::string> candidates;
  auto add = [&](const std::string& n_Name) {
    const std::string candidate = (folder / n_Name).string();
    // A map without an extension has the same bare name and stem, which would list one candidate
    // twice.
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
      candidates.push_back(candidate);
  };
  add(bare + ".txt");
  add(stem + ".txt");
  if (compressed) add(file + ".txt");
  // NIfTI's aux_file names a file that goes with the image; a text one is its label table.
  const std::string aux = trimmed(n_Image.headerValue("aux_file"));
  // An entry containing '/' is ignored; the others are taken as plain names in the label map's own
  // folder.
  if (!aux.empty() && lowerAscii(aux).ends_with(".txt") && aux.find('/') == std::string::npos) add(aux);
  return candidates;
}

std::string objectName(const std::string& n_Name, int64_t n_Value) {
  const std::string text = asUtf8(n_Name);
  std::string name;
  // Goes byte by byte: the bytes of longer UTF-8 characters are 0x80 or above and match none of
  // the replaced characters, so they pass through unchanged. "Thigh/left" becomes "Thigh_left".
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // The C1 controls U+0080..U+009F, as UTF-8 C2 80..C2 9F, are no more printable than C0 ones.
    if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // One '_' stands for both bytes. The second is skipped, or it would remain as a continuation
      // byte without its lead byte.
      name += '_';
      ++i;
      continue;
    }
    name += (u < 32 || u == 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
             c == '<' || c == '>' || c == '|')
                ? '_'
                : c;
  }
  name = trimmed(name);
  // name[cut] is the first byte to be dropped. If a two-byte character occupies bytes 199 and 200,
  // byte 200 is a continuation byte, cut moves back to 199 and the character goes as a whole.
  if (name.size() > MAXNAMEBYTES) {
    // Cut at a character boundary of UTF-8.
    size_t cut = MAXNAMEBYTES;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  // A name made only of blanks is empty after trimming, and "." and ".." stand for folders, so
  // these fall back to the label's number.
  if (name.empty() || name == "." || name == "..") name = "label " + std::to_string(n_Value);
  return name;
}

std::string LabelObjects::maskFileBytes(size_t n_Index) const {
  // Keys start at 1 because 0 marks a voxel without an object. n_Index has to be below the number
  // of objects.
  const auto key = static_cast<uint8_t>(n_Index + 1);
  // Rounded up to whole bytes, with unused bits left 0: ten voxels take two bytes, and voxel 9 is
  // bit 0x40 of the second.
  std::string bytes((m_ObjectOfVoxel.size() + 7) / 8, '\0');
  for (size_t j = 0; j < m_ObjectOfVoxel.size(); ++j)
    if (m_ObjectOfVoxel[j] == key) bytes[j / 8] = static_cast<char>(bytes[j / 8] | (0x80u >> (j % 8)));
  return bytes;
}

std::optional<std::string> labelTableFile(const ImageFile& n_Image,
                                          const std::optional<std::string>& n_NamesFile) {
  // The given path is returned without checking that it exists; readLabelTable raises the error if
  // it cannot be opened.
  if (n_NamesFile) return n_NamesFile;
  // Nothing is returned both here and when no table is found. label() tells the two apart by
  // reading the header again.
  if (!labelNamesFromHeader(n_Image).empty()) return std::nullopt;
  // An image held in memory (an array) has no file beside which a table could lie.
  if (n_Image.path.empty()) return std::nullopt;
  for (const std::string& candidate : labelTableCandidates(n_Image.path, n_Image)) {
    // With the error code, a candidate that cannot be examined counts as absent and the search
    // goes on, where the other overload would throw.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<LabelCounts> LabelMapReader::count(const ImageFile& n_Image, const std::string& n_What,
                                                 Interfaces::IProgressWin* n_Progress) {
  // Only the type of n_Tag matters: it selects the countTyped instance that matches the image's
  // voxels.
  return visitComponent(n_Image.component,
                        [&](auto n_Tag) { return countTyped<decltype(n_Tag)>(n_Image, n_What, n_Progress); });
}

std::vector<LabelInfo> LabelMapReader::label(const ImageFile& n_Image, const LabelCounts& n_Counts,
                                             const std::optional<std::string>& n_NamesFile,
                                             std::string* n_NamesFrom) {
  // Names: the given table, else the header, else a side file, else "label N".
  LabelNames names;
  std::string namesFrom;
  const auto table = labelTableFile(n_Image, n_NamesFile);
  if (table) {
    names = readLabelTable(*table);
    namesFrom = "names from " + inQuotes(*table);
  } else if (names = labelNamesFromHeader(n_Image); !names.empty()) {
    namesFrom = "names from the file's header";
  } else {
    namesFrom = "no label table found, so the objects are named \"label N\"";
  }
  if (n_NamesFrom) *n_NamesFrom = namesFrom;
  std::vector<LabelInfo> labels;
  for (const auto& [value, voxels] : n_Counts) {
    // Value 0 is the background and never becomes an object.
    if (value == 0) continue;
    const auto named = names.find(value);
    // Table entries for values that do not occur in the image have no effect. The labels keep the
    // ascending order of n_Counts, which build() relies on.
    labels.push_back(
        {value, named == names.end() ? "label " + std::to_string(value) : named->second, voxels});
  }
  return labels;
}

std::optional<LabelObjects> LabelMapReader::build(const ImageFile& n_Image, const AxisOrder& n_Order,
                                                  const LabelCounts& n_Counts,
                                                  const std::optional<std::string>& n_NamesFile,
                                                  const std::vector<int64_t>& n_Pick,
                                                  const std::string& n_What,
                                                  Interfaces::IProgressWin* n_Progress) {
  LabelObjects result;
  std::string namesFrom;
  result.m_Labels = label(n_Image, n_Counts, n_NamesFile, &namesFrom);
  if (result.m_Labels.empty()) throw Error(n_What + " holds no label other than 0, so it gives no object");

  std::vector<LabelInfo> chosen;
  // The order of the picks sets the keys: picking 7 and then 3 gives label 7 the key 1 and label 3
  // the key 2.
  if (!n_Pick.empty()) {
    if (n_Pick.size() > MAXOBJECTS) {
      throw Error(std::to_string(n_Pick.size()) + " labels are picked, but a data set holds at most " +
                  std::to_string(MAXOBJECTS) + " objects besides the general one");
    }
    std::set<int64_t> seen;
    for (const int64_t value : n_Pick) {
      if (!seen.insert(value).second) throw Error("The label " + std::to_string(value) + " is picked twice");
      const auto it = std::find_if(result.m_Labels.begin(), result.m_Labels.end(),
                                   [&](const LabelInfo& l) { return l.value == value; });
      // Front and back are the smallest and largest label because m_Labels is ascending.
      if (it == result.m_Labels.end()) {
        throw Error("The picked label " + std::to_string(value) + " does not occur in " + n_What +
                    " (its labels run from " + std::to_string(result.m_Labels.front().value) + " to " +
                    std::to_string(result.m_Labels.back().value) + ")");
      }
      chosen.push_back(*it);
    }
  } else if (result.m_Labels.size() <= MAXOBJECTS) {
    chosen = result.m_Labels;
  } else {
    // The copy starts in ascending order of value, so the stable sort leaves equal sizes with the
    // lower value first. After the cut at MAXOBJECTS the survivors are sorted by value again, so
    // that keys follow label values, not sizes.
    std::vector<LabelInfo> bySize = result.m_Labels;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const LabelInfo& a, const LabelInfo& b) { return a.voxels > b.voxels; });
    chosen.assign(bySize.begin(), bySize.begin() + MAXOBJECTS);
    std::sort(chosen.begin(), chosen.end(),
              [](const LabelInfo& a, const LabelInfo& b) { return a.value < b.value; });
  }
  for (const LabelInfo& label : result.m_Labels) {
    if (std::none_of(chosen.begin(), chosen.end(),
                     [&](const LabelInfo& c) { return c.value == label.value; }))
      result.m_LeftOut.push_back(label);
  }
  std::stable_sort(result.m_LeftOut.begin(), result.m_LeftOut.end(),
                   [](const LabelInfo& a, const LabelInfo& b) { return a.voxels > b.voxels; });

  // Object names: usable as file names and distinct from each other and from the general object.
  std::set<std::string> taken = {Volume::DataLoader::GeneralDescription};
  // Only the copies in chosen are renamed; m_Labels and m_LeftOut keep the names as they were
  // found.
  for (LabelInfo& label : chosen) {
    std::string name = objectName(label.name, label.value);
    if (taken.count(name))
      name = objectName(name + " (label " + std::to_string(label.value) + ")", label.value);
    for (int n = 2; taken.count(name); ++n)
      name = objectName(label.name + " " + std::to_string(n), label.value);
    taken.insert(name);
    label.name = name;
  }
  result.m_Objects = chosen;

  // At most 15 labels are chosen, so a key fits into a uint8_t. The key is the position in chosen
  // plus one, which maskFileBytes relies on when it turns an index back into a key.
  std::unordered_map<int64_t, uint8_t> keyOf;
  for (size_t i = 0; i < chosen.size(); ++i) keyOf[chosen[i].value] = static_cast<uint8_t>(i + 1);
  const bool done = visitComponent(n_Image.component, [&](auto n_Tag) {
    return fillObjectGrid<decltype(n_Tag)>(n_Image, n_Order, keyOf, n_Progress, result.m_ObjectOfVoxel);
  });
  // A stopped pass drops the whole result, including the partly filled grid.
  if (!done) return std::nullopt;

  result.m_Report.push_back("label map: " + std::to_string(result.m_Labels.size()) +
                            " labels other than 0; " + namesFrom);
  for (size_t i = 0; i < chosen.size(); ++i)
    result.m_Report.push_back("object " + std::to_string(i + 1) + ": " + labelText(chosen[i]));
  // Labels a user did not pick are only counted, while labels dropped for lack of room are listed
  // with their sizes, so that the report shows what --pick could bring back.
  if (!result.m_LeftOut.empty() && !n_Pick.empty()) {
    result.m_Report.push_back(std::to_string(result.m_LeftOut.size()) + " other labels are not picked");
  } else if (!result.m_LeftOut.empty()) {
    // The number 15 is written out in this text, so it has to change together with MAXOBJECTS.
    std::string line =
        std::to_string(result.m_LeftOut.size()) +
        " labels left out (a data set holds at most 15 objects; the 15 largest are taken, --pick "
        "chooses others):";
    for (size_t i = 0; i < result.m_LeftOut.size(); ++i)
      line += (i ? ", " : " ") + labelText(result.m_LeftOut[i]);
    result.m_Report.push_back(line);
  }
  return result;
}

}  // namespace Pramo::Import
