/*
 * Turns a Scene into XML text and back, with a summary for people beside it. Saving runs through
 * checkScene, the write functions and an atomic file write; loading reads the bytes, parses them
 * with pugixml and hands the document to Reader, which builds a new Scene and runs checkScene
 * last. Writer and reader share the name tables at the top, so a name changed there changes both
 * directions. File paths are stored relative to the scene's folder where possible and joined to
 * that folder again on reading. Problems surface as Error, in the reader mostly with the element
 * concerned.
 */
#include "scene/SceneFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "math/AtomicFile.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "math/RegularFile.h"
#include "scene/PipelineItems.h"
#include "scene/SceneSetup.h"
#include "settings/XMLParser.h"

namespace Pramo::Scenes {

namespace fs = std::filesystem;
using Tools::Color;
using Tools::Matrix4;
using Tools::Vector3;
using VolumeRenderer::RenderPrimitives::ImagePlane;
using VolumeRenderer::SWVolumeRenderer::RendererSW;
using Parameters = RenderSetup::PipelineParameters;

namespace {

// A name's position is the render-mode code: the writer indexes by the code and the reader takes
// the position found. Reordering the names would change the meaning of saved scenes.
constexpr auto MODENAMES = PipelineItems::MODENAMES;
// Indexed by axis, then 0 for the lower and 1 for the upper bound.
constexpr const char* BOXNAMES[3][2] = {{"x0", "x1"}, {"y0", "y1"}, {"z0", "z1"}};
// The position is the index into the corner arrays of CameraState, so the order has to stay that
// of ImagePlane's corner constants.
constexpr std::array<const char*, 4> CORNERNAMES = {"leftBottom", "leftUpper", "rightUpper", "rightBottom"};

// The pipeline's arguments by their command-line names.
constexpr auto DOUBLEITEMS = PipelineItems::DOUBLEITEMS;
// Each entry pairs an attribute name with a member of the parameters. Writer and reader both loop
// over these tables, and the reader requires every entry, so a new entry makes scene files without
// that attribute unreadable.
constexpr auto FLOATITEMS = PipelineItems::FLOATITEMS;
constexpr auto COLORITEMS = PipelineItems::COLORITEMS;

// ---- writing ----

template <typename T>
std::string number(T n_Value) {
  return Tools::formatShortest(n_Value);
}

// Leaves out the alpha byte when it is 255. Red 255, green 128, blue 0 gives "ff8000" when opaque
// and "80ff8000" with alpha 128; Reader::color tells the two forms apart by their length.
std::string colorText(Color n_Color) {
  char text[16];
  if (n_Color.A == 255)
    std::snprintf(text, sizeof text, "%02x%02x%02x", n_Color.R, n_Color.G, n_Color.B);
  else
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", n_Color.A, n_Color.R, n_Color.G, n_Color.B);
  return text;
}

// The path as stored in the scene. With folder /data/scenes, /data/volumes/a.dat becomes
// ../volumes/a.dat; with an empty folder the path is stored as given. Reader::path is the way
// back.
std::string pathText(const std::string& n_Path, const std::string& n_Folder) {
  if (n_Folder.empty() || n_Path.empty()) return n_Path;
  std::error_code ec;
  // Works on the text of the paths alone: relative ones count from the working directory, "." and
  // ".." are folded, symbolic links are not followed, and the file need not exist.
  const fs::path file = fs::absolute(n_Path, ec).lexically_normal();
  const fs::path folder = fs::absolute(n_Folder, ec).lexically_normal();
  // Empty when no relative path exists, as between two drives on Windows; the absolute path is
  // stored then. The generic form writes forward slashes on every platform.
  const fs::path relative = file.lexically_relative(folder);
  // Relative only where it names the same file again when read.
  if (ec || relative.empty() || (folder / relative).lexically_normal() != file) return file.generic_string();
  return relative.generic_string();
}

// Adds to the attributes the node already has, which lets a corner carry its name beside its
// coordinates.
void writeVector(pugi::xml_node n_Node, const Vector3& n_Vector) {
  n_Node.append_attribute("x") = number(n_Vector.X()).c_str();
  n_Node.append_attribute("y") = number(n_Vector.Y()).c_str();
  n_Node.append_attribute("z") = number(n_Vector.Z()).c_str();
}

// Sixteen numbers, row after row, in one text. Reader::matrix relies on this order.
void writeMatrix(pugi::xml_node n_Parent, const char* n_Name, const Matrix4& n_Matrix) {
  std::string text;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) text += (text.empty() ? "" : " ") + number(n_Matrix.getItem(r, c));
  n_Parent.append_child(n_Name).text() = text.c_str();
}

// Writes no element at all when there is neither box nor plane; the reader then leaves the region
// as it is by default. The region's KeepWhole mask is not written here, since each object writes
// its own flag.
void writeClipping(pugi::xml_node n_Parent, const VolumeRenderer::SWVolumeRenderer::ClipRegion& n_Region) {
  if (!n_Region.CropBox && n_Region.Planes.empty()) return;
  pugi::xml_node clipping = n_Parent.append_child("clipping");
  if (const auto& box = n_Region.CropBox) {
    pugi::xml_node b = clipping.append_child("box");
    for (size_t a = 0; a < 3; ++a) {
      b.append_attribute(BOXNAMES[a][0]) = number(box->Lower[a]).c_str();
      b.append_attribute(BOXNAMES[a][1]) = number(box->Upper[a]).c_str();
    }
  }
  for (const auto& plane : n_Region.Planes) {
    pugi::xml_node p = clipping.append_child("plane");
    p.append_attribute("nx") = number(plane.Normal[0]).c_str();
    p.append_attribute("ny") = number(plane.Normal[1]).c_str();
    p.append_attribute("nz") = number(plane.Normal[2]).c_str();
    p.append_attribute("offset") = number(plane.Offset).c_str();
    // Written for both states, though the reader takes a plane without the attribute as enabled.
    p.append_attribute("enabled") = plane.Enabled ? "true" : "false";
  }
}

// Serves the scene's own camera and each bookmark's. Derived fields such as the ray distances and
// the view direction are stored as they are, because the reader computes none of them from the
// others.
void writeCamera(pugi::xml_node n_Parent, const CameraState& n_Camera) {
  pugi::xml_node camera = n_Parent.append_child("camera");
  camera.append_attribute("resolution") = number(n_Camera.Resolution).c_str();
  camera.append_attribute("width") = number(n_Camera.Width).c_str();
  camera.append_attribute("height") = number(n_Camera.Heigth).c_str();
  camera.append_attribute("rayDistanceWidth") = number(n_Camera.RayDistanceWidth).c_str();
  camera.append_attribute("rayDistanceHeight") = number(n_Camera.RayDistanceHeigth).c_str();
  pugi::xml_node volume = camera.append_child("volume");
  volume.append_attribute("x") = n_Camera.VolumeDimension[0];
  volume.append_attribute("y") = n_Camera.VolumeDimension[1];
  volume.append_attribute("z") = n_Camera.VolumeDimension[2];
  // Both corner lists have the same layout, so one loop writes them through pointers to the two
  // arrays. The element names have to match those in Reader::camera.
  for (const auto& [name, corners] :
       {std::pair{"builtCorners", &n_Camera.DefaultCorners}, std::pair{"corners", &n_Camera.Corners}}) {
    pugi::xml_node list = camera.append_child(name);
    for (size_t i = 0; i < 4; ++i) {
      pugi::xml_node corner = list.append_child("corner");
      corner.append_attribute("name") = CORNERNAMES[i];
      writeVector(corner, (*corners)[i]);
    }
  }
  writeMatrix(camera, "translation", n_Camera.TranslateMatrix);
  writeMatrix(camera, "rotation", n_Camera.RotMatrix);
  writeMatrix(camera, "scaling", n_Camera.ScaleMatrix);
  writeVector(camera.append_child("viewDirection"), n_Camera.ViewDirection);
}

// Stores the rotations and also the directions they gave, so that reading needs no recomputation.
// The colour is held as one ARGB integer and is split first: -1 has all bits set, is opaque white
// and is written "ffffff".
void writeLight(pugi::xml_node n_Parent, const LightState& n_Light) {
  pugi::xml_node light = n_Parent.append_child("light");
  light.append_attribute("color") = colorText(Color::FromArgb(n_Light.LightColor)).c_str();
  // Any mode other than 0 is written as relative, and relative is read back as 1.
  light.append_attribute("viewMode") = n_Light.LightViewMode == 0 ? "absolute" : "relative";
  writeVector(light.append_child("defaultDirection"), n_Light.DefaultLightDirection);
  writeMatrix(light, "baseRotation", n_Light.BaseRotation);
  writeMatrix(light, "offsetRotation", n_Light.OffsetRotation);
  writeVector(light.append_child("baseDirection"), n_Light.BaseLightDirection);
  writeVector(light.append_child("offsetDirection"), n_Light.OffsetLightDirection);
}

// Writes the samples even when the function names a file. Since the length is there as well, the
// reader takes the stored values and does not open that file, so the scene keeps its look if the
// file changes later.
void writeTransferFunction(pugi::xml_node n_Parent, const TransferFunctionState& n_Function,
                           const std::string& n_Folder) {
  pugi::xml_node tf = n_Parent.append_child("transferFunction");
  if (n_Function.File) tf.append_attribute("file") = pathText(*n_Function.File, n_Folder).c_str();
  tf.append_attribute("length") = n_Function.FunctionLength;
  tf.append_attribute("interpolationFactor") = number(n_Function.InterpolationFactor).c_str();
  // A signed decimal number, unlike the hexadecimal colours elsewhere: opaque blue, 0xff0000ff, is
  // written as -16776961. The reader expects an integer here.
  tf.append_attribute("backColor") = n_Function.BackColor.ToArgb();
  for (const auto& [key, value] : n_Function.OpacitySamples) {
    pugi::xml_node sample = tf.append_child("opacity");
    sample.append_attribute("key") = number(key).c_str();
    sample.append_attribute("value") = number(value).c_str();
  }
  for (const auto& [key, value] : n_Function.ColorSamples) {
    pugi::xml_node sample = tf.append_child("color");
    sample.append_attribute("key") = number(key).c_str();
    sample.append_attribute("value") = value;
  }
  // Opacities stands for all four tables: when it is empty, none is written and the samples alone
  // describe the function. The reader accepts all four tables or none.
  if (n_Function.Opacities.empty()) return;
  // The values are separated by single spaces, and the reader splits them at white space. It
  // demands exactly as many numbers as the length attribute says.
  const auto table = [&](const char* n_Name, const std::vector<float>& n_Values) {
    std::string text;
    for (const float v : n_Values) text += (text.empty() ? "" : " ") + number(v);
    tf.append_child(n_Name).text() = text.c_str();
  };
  table("opacityTable", n_Function.Opacities);
  table("redTable", n_Function.Colors[0]);
  table("greenTable", n_Function.Colors[1]);
  table("blueTable", n_Function.Colors[2]);
}

// The key is the object's position in Scene::Objects. Shared transfer functions refer to it, and
// the reader refuses keys that are out of order.
void writeObject(pugi::xml_node n_Parent, const Scene::Object& n_Object, size_t n_Key,
                 const std::string& n_Folder) {
  pugi::xml_node object = n_Parent.append_child("object");
  object.append_attribute("key") = static_cast<unsigned>(n_Key);
  object.append_attribute("name") = n_Object.Name.c_str();
  if (n_Object.SourceKind == Scene::Object::Kind::Mask)
    object.append_attribute("mask") = pathText(n_Object.MaskFile, n_Folder).c_str();
  if (n_Object.SourceKind == Scene::Object::Kind::Label)
    object.append_attribute("label") = number(n_Object.Label).c_str();
  object.append_attribute("importance") = n_Object.Importance;
  // Written only when set; a missing attribute reads as false.
  if (n_Object.KeepWhole) object.append_attribute("keepWhole") = "true";
  pugi::xml_node pipeline = object.append_child("pipeline");
  // The cast turns a negative code into a huge index, so at() throws std::out_of_range for it just
  // as for a code past the last name.
  pipeline.append_attribute("mode") = MODENAMES.at(static_cast<size_t>(n_Object.RenderMode));
  const Parameters& p = n_Object.Parameters;
  for (const auto& item : DOUBLEITEMS) pipeline.append_attribute(item.name) = number(p.*item.member).c_str();
  for (const auto& item : FLOATITEMS) pipeline.append_attribute(item.name) = number(p.*item.member).c_str();
  for (const auto& item : COLORITEMS)
    pipeline.append_attribute(item.name) = colorText(p.*item.member).c_str();
  writeVector(pipeline.append_child("lightOffsetDirection"), p.LightOffsetDirection);
  // Sharing goes first: an object that shares stores only the owner's index, even if it holds a
  // function of its own. Writing a copy instead would lose the fact that several pipelines use one
  // function.
  if (n_Object.SharesTransferFunctionOf) {
    pipeline.append_child("transferFunction").append_attribute("sharedWith") =
        static_cast<unsigned>(*n_Object.SharesTransferFunctionOf);
  } else if (n_Object.TransferFunction) {
    writeTransferFunction(pipeline, *n_Object.TransferFunction, n_Folder);
  }
}

// ---- reading ----

/// The strict reader: it knows every element and attribute of its version and names the element
/// of every problem.
class Reader {
 public:
  // n_Folder is the base for relative paths in the text; when it is empty they stay relative.
  Reader(std::string n_FileName, std::string n_Folder)
      : m_FileName(std::move(n_FileName)), m_Folder(std::move(n_Folder)) {}

  /// What an unknown element or attribute is told with: a later program may write it.
  std::string versionNote() const {
    return " (scene files of version " + std::to_string(m_Version) + " have none; a later version may)";
  }

  // The common exit for problems inside an element. Because it never returns, callers go on after
  // a check as if the value were good. clipping() recognises these messages by their first words,
  // so a change to the opening must be made there too.
  [[noreturn]] void fail(const pugi::xml_node& n_Node, const std::string& n_Problem) const {
    throw Error("The scene file " + m_FileName + " is refused: " + where(n_Node) + ": " + n_Problem);
  }

  /// Refuses attributes other than n_Known, and any given twice.
  void attributes(const pugi::xml_node& n_Node, std::initializer_list<const char*> n_Known) const {
    // pugixml keeps repeated attributes and attribute() finds the first of them, so without this
    // set a second value would be dropped unnoticed.
    std::set<std::string> seen;
    for (pugi::xml_attribute a = n_Node.first_attribute(); a; a = a.next_attribute()) {
      const std::string name = a.name();
      if (std::none_of(n_Known.begin(), n_Known.end(), [&](const char* k) { return name == k; }))
        fail(n_Node, "unknown attribute " + name + versionNote());
      if (!seen.insert(name).second) fail(n_Node, "the attribute " + name + " is given twice");
    }
  }
  /// The element children (comments skipped), refusing text and elements other than n_Known.
  std::vector<pugi::xml_node> children(const pugi::xml_node& n_Node,
                                       std::initializer_list<const char*> n_Known,
                                       bool n_Text = false) const {
    // Many callers ignore the result and call this just for its checks; an empty list of names
    // means that the element may hold no elements.
    std::vector<pugi::xml_node> result;
    for (pugi::xml_node c = n_Node.first_child(); c; c = c.next_sibling()) {
      // Comments arrive as nodes because read() parses with parse_comments.
      if (c.type() == pugi::node_comment) continue;
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
        // Indentation does not end up here: with its default options pugixml makes no nodes of
        // text that is only white space.
        if (!n_Text) fail(n_Node, "unexpected text");
        continue;
      }
      if (c.type() != pugi::node_element) fail(n_Node, "unexpected content");
      const std::string name = c.name();
      if (std::none_of(n_Known.begin(), n_Known.end(), [&](const char* k) { return name == k; }))
        fail(n_Node, "unknown element <" + name + ">" + versionNote());
      result.push_back(c);
    }
    return result;
  }
  // The one child of that name. A second one is refused, and so is a missing one if it is
  // required; otherwise the null node returned tests as false, which is how callers recognise an
  // optional element left out.
  pugi::xml_node only(const pugi::xml_node& n_Node, const char* n_Name, bool n_Required = true) const {
    pugi::xml_node found;
    for (pugi::xml_node c = n_Node.child(n_Name); c; c = c.next_sibling(n_Name)) {
      if (found) fail(c, "given twice");
      found = c;
    }
    if (!found && n_Required) fail(n_Node, std::string("the element <") + n_Name + "> is missing");
    return found;
  }

  // A missing attribute is refused, but an empty value is passed on. Callers that need some text,
  // such as path() and the object names, test for it themselves.
  std::string text(const pugi::xml_node& n_Node, const char* n_Name) const {
    const pugi::xml_attribute a = n_Node.attribute(n_Name);
    if (!a) fail(n_Node, std::string("the attribute ") + n_Name + " is missing");
    return a.value();
  }
  // The extra isfinite keeps infinities and NaN out of the scene even if the parser takes them as
  // numbers.
  double real(const pugi::xml_node& n_Node, const char* n_Name) const {
    const std::string t = text(n_Node, n_Name);
    double v = 0.0;
    if (!Tools::parseDouble(t, v) || !std::isfinite(v))
      fail(n_Node, std::string(n_Name) + " \"" + t + "\" is not a finite number");
    return v;
  }
  // Parses straight to float. Going through double would round twice and could end on a
  // neighbouring float, so that a value read would differ from the one written.
  float single(const pugi::xml_node& n_Node, const char* n_Name) const {
    const std::string t = text(n_Node, n_Name);
    float v = 0.0f;
    if (!Tools::parseFloat(t, v) || !std::isfinite(v))
      fail(n_Node, std::string(n_Name) + " \"" + t + "\" is not a finite number");
    return v;
  }
  // Callers cast the result to narrower types without a further test, so the bounds they pass must
  // fit the target: 1 to 65535 for uint16_t, for instance.
  int64_t integer(const pugi::xml_node& n_Node, const char* n_Name, int64_t n_Min, int64_t n_Max) const {
    const std::string t = text(n_Node, n_Name);
    int64_t v = 0;
    if (Tools::parseInteger(t, n_Min, n_Max, v) != Tools::NumberStatus::Ok)
      fail(n_Node, std::string(n_Name) + " \"" + t + "\" is not a whole number from " +
                       std::to_string(n_Min) + " to " + std::to_string(n_Max));
    return v;
  }
  // For "ff8000" the number is 0xff8000: shifting by 16 gives red 0xff, by 8 and cutting to a byte
  // green 0x80, and the low byte is blue 0x00. Eight digits carry alpha in the top byte.
  Color color(const pugi::xml_node& n_Node, const char* n_Name) const {
    const std::string t = text(n_Node, n_Name);
    // Length and digits are tested first because std::stoul alone would also take a sign, leading
    // blanks or "0x", and would throw its own exceptions instead of Error. Eight hexadecimal
    // digits fit into 32 bits.
    if ((t.size() != 6 && t.size() != 8) ||
        t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      fail(n_Node, std::string(n_Name) + " \"" + t + "\" is not a colour RRGGBB or AARRGGBB");
    const auto v = static_cast<uint32_t>(std::stoul(t, nullptr, 16));
    return t.size() == 6
               ? Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v))
               : Color::FromArgb(static_cast<int32_t>(v));
  }
  // The way back from pathText: with folder /data/scenes, "../volumes/a.dat" gives
  // /data/volumes/a.dat. An absolute path ignores the folder. Whether the file exists is not asked
  // here.
  std::string path(const pugi::xml_node& n_Node, const char* n_Name) const {
    const std::string t = text(n_Node, n_Name);
    if (t.empty()) fail(n_Node, std::string(n_Name) + " is empty");
    const fs::path p(t);
    return (p.is_absolute() || m_Folder.empty() ? p : fs::path(m_Folder) / p).lexically_normal().string();
  }
  // Just the two lower-case words count; "1", "yes" or "True" are refused.
  bool boolean(const pugi::xml_node& n_Node, const char* n_Name) const {
    const std::string t = text(n_Node, n_Name);
    if (t != "true" && t != "false")
      fail(n_Node, std::string(n_Name) + " \"" + t + "\" is not true or false");
    return t == "true";
  }
  /// The crop box and the clip planes; each checked where it stands.
  void clipping(const pugi::xml_node& n_Node, VolumeRenderer::SWVolumeRenderer::ClipRegion& n_Region) const {
    // Planes are appended in the order of the file, which the writer keeps as well. Box and planes
    // may be mixed, but a second box is refused.
    attributes(n_Node, {});
    const auto items = children(n_Node, {"box", "plane"});
    for (const pugi::xml_node& item : items) {
      // The check functions get no element and so cannot name one. The catch below adds it.
      try {
        if (std::string(item.name()) == "box") {
          if (n_Region.CropBox) fail(item, "given twice");
          attributes(item, {"x0", "x1", "y0", "y1", "z0", "z1"});
          children(item, {});
          Scene::CropBox box;
          for (size_t a = 0; a < 3; ++a) {
            box.Lower[a] = real(item, BOXNAMES[a][0]);
            box.Upper[a] = real(item, BOXNAMES[a][1]);
          }
          // Checked as a whole once all six bounds are there, and before the region takes it.
          checkCropBox(box);
          n_Region.CropBox = box;
        } else {
          // Tested before the plane is read and appended, so the list stops at MAXPLANES.
          if (n_Region.Planes.size() == VolumeRenderer::SWVolumeRenderer::ClipRegion::MAXPLANES)
            fail(item, "more than six clip planes");
          attributes(item, {"nx", "ny", "nz", "offset", "enabled"});
          children(item, {});
          Scene::ClipPlane plane;
          plane.Normal = {real(item, "nx"), real(item, "ny"), real(item, "nz")};
          plane.Offset = real(item, "offset");
          plane.Enabled = !item.attribute("enabled") || boolean(item, "enabled");
          // The second argument counts from 1: with two planes already in the list, this one is
          // number 3.
          checkClipPlane(plane, n_Region.Planes.size() + 1);
          n_Region.Planes.push_back(plane);
        }
      } catch (const Error& e) {
        // Problems raised by fail() already name the file and the element and pass through
        // unchanged; wrapping them again would repeat that opening. Other errors, such as those of
        // the two checks, get it here.
        if (std::string(e.what()).rfind("The scene file ", 0) == 0) throw;
        fail(item, e.what());
      }
    }
  }
  // Refuses attributes beyond the three coordinates. The corners of a camera carry a name too, so
  // camera() reads those itself.
  Vector3 vector(const pugi::xml_node& n_Node) const {
    attributes(n_Node, {"x", "y", "z"});
    children(n_Node, {});
    return Vector3(real(n_Node, "x"), real(n_Node, "y"), real(n_Node, "z"));
  }
  // Exactly n_Count finite numbers, separated by any white space, line breaks included. Used for
  // matrices and for the tables of a transfer function.
  std::vector<double> numbers(const pugi::xml_node& n_Node, size_t n_Count) const {
    attributes(n_Node, {});
    children(n_Node, {}, true);
    std::istringstream in(n_Node.text().get());
    std::vector<double> values;
    std::string word;
    while (in >> word) {
      double v = 0.0;
      // Stops at the first number too many, so an overlong text does not fill the list beyond
      // n_Count.
      if (values.size() == n_Count) fail(n_Node, "more than " + std::to_string(n_Count) + " numbers");
      if (!Tools::parseDouble(word, v) || !std::isfinite(v))
        fail(n_Node, "\"" + word + "\" is not a finite number");
      values.push_back(v);
    }
    if (values.size() != n_Count)
      fail(n_Node,
           std::to_string(values.size()) + " numbers where " + std::to_string(n_Count) + " are needed");
    return values;
  }
  // The number at index 6 goes to row 1, column 2, since 1 * 4 + 2 = 6. This has to match the
  // order in writeMatrix.
  Matrix4 matrix(const pugi::xml_node& n_Node) const {
    const auto v = numbers(n_Node, 16);
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.setItem(r, c, v[static_cast<size_t>(r * 4 + c)]);
    return m;
  }

  // Reads the scene's camera and each bookmark's. The names are checked first, then each field is
  // required. Whether the fields fit one another is not tested in this method.
  CameraState camera(const pugi::xml_node& n_Node) const {
    attributes(n_Node, {"resolution", "width", "height", "rayDistanceWidth", "rayDistanceHeight"});
    children(n_Node,
             {"volume", "builtCorners", "corners", "translation", "rotation", "scaling", "viewDirection"});
    CameraState c;
    c.Resolution = real(n_Node, "resolution");
    c.Width = real(n_Node, "width");
    c.Heigth = real(n_Node, "height");
    c.RayDistanceWidth = real(n_Node, "rayDistanceWidth");
    c.RayDistanceHeigth = real(n_Node, "rayDistanceHeight");
    const pugi::xml_node volume = only(n_Node, "volume");
    attributes(volume, {"x", "y", "z"});
    children(volume, {});
    // The range keeps the casts to uint16_t free of loss and rules out a volume with an empty
    // side.
    c.VolumeDimension = {static_cast<uint16_t>(integer(volume, "x", 1, 65535)),
                         static_cast<uint16_t>(integer(volume, "y", 1, 65535)),
                         static_cast<uint16_t>(integer(volume, "z", 1, 65535))};
    for (const auto& [name, corners] :
         {std::pair{"builtCorners", &c.DefaultCorners}, std::pair{"corners", &c.Corners}}) {
      const pugi::xml_node list = only(n_Node, name);
      attributes(list, {});
      const auto items = children(list, {"corner"});
      // Four entries, each with a known name and none repeated, can only be the four different
      // corners. Together with the test in the loop this makes sure that every array element is
      // set, in whatever order the file lists them.
      if (items.size() != 4) fail(list, "four corners are needed");
      std::set<std::string> seen;
      for (const pugi::xml_node& corner : items) {
        attributes(corner, {"name", "x", "y", "z"});
        children(corner, {});
        const std::string cornerName = text(corner, "name");
        // Looked up by name, not by place in the file; the position in CORNERNAMES becomes the
        // array index.
        const auto it = std::find_if(CORNERNAMES.begin(), CORNERNAMES.end(),
                                     [&](const char* n) { return cornerName == n; });
        if (it == CORNERNAMES.end() || !seen.insert(cornerName).second)
          fail(corner, "the corner \"" + cornerName + "\" is unknown or given twice");
        (*corners)[static_cast<size_t>(it - CORNERNAMES.begin())] =
            Vector3(real(corner, "x"), real(corner, "y"), real(corner, "z"));
      }
    }
    c.TranslateMatrix = matrix(only(n_Node, "translation"));
    c.RotMatrix = matrix(only(n_Node, "rotation"));
    c.ScaleMatrix = matrix(only(n_Node, "scaling"));
    c.ViewDirection = vector(only(n_Node, "viewDirection"));
    return c;
  }

  // Takes every direction as stored and does not work any out from the rotations, so the light
  // comes back as it was saved.
  LightState light(const pugi::xml_node& n_Node) const {
    attributes(n_Node, {"color", "viewMode"});
    children(n_Node,
             {"defaultDirection", "baseRotation", "offsetRotation", "baseDirection", "offsetDirection"});
    LightState l;
    l.LightColor = color(n_Node, "color").ToArgb();
    const std::string mode = text(n_Node, "viewMode");
    if (mode != "absolute" && mode != "relative")
      fail(n_Node, "viewMode \"" + mode + "\" is not absolute or relative");
    l.LightViewMode = mode == "absolute" ? 0 : 1;
    l.DefaultLightDirection = vector(only(n_Node, "defaultDirection"));
    l.BaseRotation = matrix(only(n_Node, "baseRotation"));
    l.OffsetRotation = matrix(only(n_Node, "offsetRotation"));
    l.BaseLightDirection = vector(only(n_Node, "baseDirection"));
    l.OffsetLightDirection = vector(only(n_Node, "offsetDirection"));
    return l;
  }

  // Handles two forms: a reference, which has a file but no length, and a function written out in
  // full, which may also name the file it came from. A function shared with another object is
  // dealt with in object() and does not reach this method.
  TransferFunctionState transferFunction(const pugi::xml_node& n_Node) const {
    attributes(n_Node, {"file", "length", "interpolationFactor", "backColor"});
    const auto items =
        children(n_Node, {"opacity", "color", "opacityTable", "redTable", "greenTable", "blueTable"});
    TransferFunctionState f;
    if (n_Node.attribute("file")) f.File = path(n_Node, "file");
    if (f.File && !n_Node.attribute("length")) {
      // By reference only: the file as the window loads an input function.
      if (!items.empty()) fail(n_Node, "a function by reference holds no samples");
      try {
        // The tables are computed for DataLoader::DensityScope as it stands at this moment, so
        // what a reference gives depends on program state as well as on the file.
        auto tf = Tools::XMLParser(*f.File).load_Transferfunction();
        tf->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
        tf->calculateColorFrequency(Volume::DataLoader::DensityScope);
        // Kept aside because the next assignment replaces the whole of f, its File included.
        const std::string file = *f.File;
        f = TransferFunctionState::of(*tf);
        f.File = file;
      } catch (const Error& e) {
        // The loader's message says nothing of the scene; this adds the scene file and the element
        // that refers to the function.
        fail(n_Node, e.what());
      }
      return f;
    }
    // Also the number of entries each look-up table must have, so it is read before them.
    f.FunctionLength = static_cast<int32_t>(integer(n_Node, "length", 1, 65536));
    f.InterpolationFactor = single(n_Node, "interpolationFactor");
    f.BackColor = Color::FromArgb(static_cast<int32_t>(integer(n_Node, "backColor", INT32_MIN, INT32_MAX)));
    // Handles the samples only; table elements match neither name here and are read further down.
    for (const pugi::xml_node& item : items) {
      const std::string name = item.name();
      if (name == "opacity" || name == "color") {
        attributes(item, {"key", "value"});
        children(item, {});
        const float key = single(item, "key");
        // emplace does not overwrite: at a key already present it keeps the first value and
        // returns false, which is refused below. Keys are compared as floats, so "0.5" and "0.50"
        // are the same key.
        const bool added =
            name == "opacity"
                ? f.OpacitySamples.emplace(key, single(item, "value")).second
                : f.ColorSamples
                      .emplace(key, static_cast<int32_t>(integer(item, "value", INT32_MIN, INT32_MAX)))
                      .second;
        if (!added) fail(item, "a second sample at " + Tools::formatShortest(key));
      }
    }
    // Counts which of the four tables are present, not how often each occurs; a repeated one is
    // caught by only() when it is read.
    const std::array<const char*, 4> tables = {"opacityTable", "redTable", "greenTable", "blueTable"};
    const size_t given = static_cast<size_t>(std::count_if(
        tables.begin(), tables.end(), [&](const char* t) { return static_cast<bool>(n_Node.child(t)); }));
    if (given != 0 && given != 4)
      fail(n_Node, "the tables are incomplete (opacity, red, green and blue are needed)");
    // Without tables both members stay empty, which says that the samples give the look-up tables.
    // With them, a length of 4096 needs 4096 numbers in each of the four.
    if (given == 4) {
      const auto table = [&](const char* n_Name) {
        const auto v = numbers(only(n_Node, n_Name), static_cast<size_t>(f.FunctionLength));
        return std::vector<float>(v.begin(), v.end());
      };
      f.Opacities = table("opacityTable");
      f.Colors = {table("redTable"), table("greenTable"), table("blueTable")};
    }
    return f;
  }

  // n_Key is the object's place in the list. The accepted attributes depend on the file's version,
  // so keepWhole in a version 1 file is refused as unknown instead of being read.
  Scene::Object object(const pugi::xml_node& n_Node, size_t n_Key) const {
    if (m_Version >= 2)
      attributes(n_Node, {"key", "name", "mask", "label", "importance", "keepWhole"});
    else
      attributes(n_Node, {"key", "name", "mask", "label", "importance"});
    children(n_Node, {"pipeline"});
    Scene::Object o;
    // The key says nothing that the place does not, but a mismatch shows that objects were moved
    // or removed by hand, and sharedWith would then point to the wrong one.
    if (static_cast<size_t>(integer(n_Node, "key", 0, 15)) != n_Key)
      fail(n_Node, "the objects must be numbered 0, 1, 2, … in order");
    o.Name = text(n_Node, "name");
    if (n_Node.attribute("mask") && n_Node.attribute("label"))
      fail(n_Node, "an object has a mask or a label, not both");
    if (n_Key == 0 && (n_Node.attribute("mask") || n_Node.attribute("label")))
      fail(n_Node, "the general object has no mask or label");
    // Key 0 keeps the default Kind::General. Every later object must have exactly one of mask and
    // label: both were refused above, neither is refused below.
    if (n_Key > 0) {
      if (n_Node.attribute("mask")) {
        o.SourceKind = Scene::Object::Kind::Mask;
        o.MaskFile = path(n_Node, "mask");
      } else if (n_Node.attribute("label")) {
        o.SourceKind = Scene::Object::Kind::Label;
        o.Label = integer(n_Node, "label", INT64_MIN, INT64_MAX);
        if (o.Label == 0) fail(n_Node, "the label 0 is the background of a label map");
      } else {
        fail(n_Node, "a mask object needs a mask or a label");
      }
      // Asked only of mask and label objects; the general object may have an empty name, though
      // the attribute itself is required.
      if (o.Name.empty()) fail(n_Node, "the name is empty");
    }
    o.Importance = static_cast<uint16_t>(integer(n_Node, "importance", 0, 20));
    if (n_Node.attribute("keepWhole")) o.KeepWhole = boolean(n_Node, "keepWhole");
    const pugi::xml_node pipeline = only(n_Node, "pipeline");
    // The names come partly from the tables and are known only as a run-time list, which
    // attributes() cannot take. The loop below therefore repeats its two checks, for unknown and
    // for repeated attributes.
    std::vector<const char*> known = {"mode"};
    for (const auto& item : DOUBLEITEMS) known.push_back(item.name);
    for (const auto& item : FLOATITEMS) known.push_back(item.name);
    for (const auto& item : COLORITEMS) known.push_back(item.name);
    std::set<std::string> seen;
    for (pugi::xml_attribute a = pipeline.first_attribute(); a; a = a.next_attribute()) {
      const std::string name = a.name();
      if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
        fail(pipeline, "unknown attribute " + name + versionNote());
      if (!seen.insert(name).second) fail(pipeline, "the attribute " + name + " is given twice");
    }
    children(pipeline, {"lightOffsetDirection", "transferFunction"});
    const std::string mode = text(pipeline, "mode");
    const auto it =
        std::find_if(MODENAMES.begin(), MODENAMES.end(), [&](const char* m) { return mode == m; });
    if (it == MODENAMES.end()) fail(pipeline, "unknown render mode \"" + mode + "\"");
    // The position in MODENAMES is the code, the reverse of the lookup in writeObject.
    o.RenderMode = static_cast<int8_t>(it - MODENAMES.begin());
    // Each argument is required, including those the object's render mode may not use, so no
    // parameter silently falls back to its default.
    for (const auto& item : DOUBLEITEMS) o.Parameters.*item.member = real(pipeline, item.name);
    for (const auto& item : FLOATITEMS) o.Parameters.*item.member = single(pipeline, item.name);
    for (const auto& item : COLORITEMS) o.Parameters.*item.member = color(pipeline, item.name);
    o.Parameters.LightOffsetDirection = vector(only(pipeline, "lightOffsetDirection"));
    // Optional here; whether the render mode needs a function is not asked in this method.
    if (const pugi::xml_node tf = only(pipeline, "transferFunction", false)) {
      if (tf.attribute("sharedWith")) {
        attributes(tf, {"sharedWith"});
        children(tf, {});
        const auto owner = static_cast<size_t>(integer(tf, "sharedWith", 0, 15));
        // The owner must come earlier, so an object cannot share with itself, references form no
        // circle, and object 0 cannot share at all. Object 3 may name 0, 1 or 2.
        if (owner >= n_Key) fail(tf, "sharedWith names an object that is not an earlier one");
        o.SharesTransferFunctionOf = owner;
      } else {
        o.TransferFunction = transferFunction(tf);
      }
    }
    return o;
  }

  // Reads the version before anything else, because it decides which names are known. The parts
  // are then fetched by name, so their order in the file does not matter, and checkScene judges
  // the finished scene.
  Scene scene(const pugi::xml_document& n_Document) const {
    pugi::xml_node root;
    for (pugi::xml_node c = n_Document.first_child(); c; c = c.next_sibling()) {
      // Comments may stand before or after the root element.
      if (c.type() != pugi::node_element) continue;
      if (root) fail(c, "a second root element");
      root = c;
    }
    if (!root || std::string(root.name()) != SceneFile::ROOT)
      throw Error("The file " + m_FileName + " is not a Pramo scene file: its root element is not <" +
                  SceneFile::ROOT + ">.");
    const std::string version = root.attribute("version").value();
    int64_t v = 0;
    if (Tools::parseInteger(version, 1, INT32_MAX, v) != Tools::NumberStatus::Ok)
      fail(root, "the version \"" + version + "\" is not a whole number from 1");
    // Refused before the contents are looked at. Otherwise a newer file would fail at its first
    // new element, with a message that hides the real reason.
    if (v > Scene::VERSION) {
      throw Error("The scene file " + m_FileName + " is of version " + version +
                  ", written by a later Pramo; this " + "program reads scene files of version " +
                  std::to_string(Scene::VERSION) + " and cannot tell what the newer fields mean.");
    }
    attributes(root, {"version"});
    // Set before the children are checked, since object() chooses its attributes by it and
    // versionNote() names it. It is mutable because the reading methods are const.
    m_Version = static_cast<int>(v);
    // Version 1 knows no clipping element. Listing it for both versions would let a file use a
    // feature that its stated version does not have.
    if (m_Version >= 2)
      children(root, {"volume", "objects", "importance", "casting", "clipping", "camera", "light", "picture",
                      "views"});
    else
      children(root, {"volume", "objects", "importance", "casting", "camera", "light", "picture", "views"});
    Scene s;
    // The volume.
    const pugi::xml_node volume = only(root, "volume");
    if (v >= 2)
      attributes(volume, {"file", "series", "labelMap", "labelNames", "density", "low", "high", "units"});
    else
      attributes(volume, {"file", "series", "labelMap", "labelNames", "density", "low", "high"});
    children(volume, {"spacing"});
    // Version 1 rendered every volume in voxel units, and its cameras were set up so.
    s.VolumeSource.VoxelUnits = v < 2;
    // Only a version 2 file gets this far with the attribute. Without it the value just set stays:
    // physical proportions for version 2, voxel units for version 1.
    if (volume.attribute("units")) {
      const std::string units = text(volume, "units");
      if (units != "physical" && units != "voxel")
        fail(volume, "units \"" + units + "\" is not physical or voxel");
      s.VolumeSource.VoxelUnits = units == "voxel";
    }
    s.VolumeSource.Volume = path(volume, "file");
    if (volume.attribute("series")) s.VolumeSource.Import.series = text(volume, "series");
    if (volume.attribute("labelMap")) s.VolumeSource.Import.labelMap = path(volume, "labelMap");
    if (volume.attribute("labelNames")) s.VolumeSource.Import.labelNames = path(volume, "labelNames");
    // Left out by the writer for the min-max rule, so a missing attribute leaves the default of
    // ImportOptions in place.
    if (volume.attribute("density")) {
      const std::string rule = text(volume, "density");
      if (rule == "minmax") {
        s.VolumeSource.Import.density = Import::DensityRule::minMax();
      } else if (rule == "as-is") {
        s.VolumeSource.Import.density = Import::DensityRule::asIs();
      } else if (rule == "window") {
        try {
          s.VolumeSource.Import.density =
              Import::DensityRule::window(real(volume, "low"), real(volume, "high"));
        } catch (const Error& e) {
          fail(volume, e.what());
        }
      } else {
        fail(volume, "density \"" + rule + "\" is not minmax, as-is or window");
      }
    }
    if (const pugi::xml_node spacing = only(volume, "spacing", false)) {
      const Vector3 v3 = vector(spacing);
      // Copied before it is checked because isValidSpacing takes the array; a refused spacing goes
      // nowhere, as fail() abandons the whole scene.
      s.VolumeSource.Spacing = std::array<double, 3>{v3.X(), v3.Y(), v3.Z()};
      if (!Volume::isValidSpacing(*s.VolumeSource.Spacing)) fail(spacing, "a component is not positive");
    }
    // The objects.
    const pugi::xml_node objects = only(root, "objects");
    attributes(objects, {});
    const auto list = children(objects, {"object"});
    if (list.empty()) fail(objects, "the general object is missing");
    if (list.size() > 16) fail(objects, "more than 16 objects");
    // The index passed is the key the object must state, and the limit of 16 above agrees with the
    // key range 0 to 15 in object().
    for (size_t i = 0; i < list.size(); ++i) s.Objects.push_back(object(list[i], i));
    // Done here because object() sees a single object and not the volume that names the label map.
    for (const Scene::Object& o : s.Objects)
      if (o.SourceKind == Scene::Object::Kind::Label && !s.VolumeSource.Import.labelMap)
        fail(objects, "an object picks a label, but the volume names no labelMap");
    // No element means that the data set has no importance model, which is different from a model
    // with default values. The two names are taken as text without a test here.
    if (const pugi::xml_node importance = only(root, "importance", false)) {
      attributes(importance, {"compositing", "modulation", "countersinkSlope", "gradientScale"});
      children(importance, {});
      Scene::ImportanceSettings m;
      m.Compositing = text(importance, "compositing");
      m.Modulation = text(importance, "modulation");
      m.CountersinkSlope = real(importance, "countersinkSlope");
      m.GradientScale = real(importance, "gradientScale");
      s.ImportanceModel = m;
    }
    // Casting.
    const pugi::xml_node casting = only(root, "casting");
    attributes(casting, {"mode", "machine", "sampling", "opacityThreshold", "gradientThreshold",
                         "densityInterpolation", "gradientInterpolation", "idInterpolation", "gradientMethod",
                         "densityScope"});
    children(casting, {});
    const std::string mode = text(casting, "mode");
    if (mode != "normal" && mode != "two-level" && mode != "importance")
      fail(casting, "mode \"" + mode + "\" is not normal, two-level or importance");
    // One word sets two flags: "normal" neither, "two-level" the first, "importance" both.
    // Importance-driven casting without two-level casting therefore cannot come out of a file.
    s.Settings.TwoLevelRendering = mode != "normal";
    s.Settings.ImportanceDrivenRendering = mode == "importance";
    const std::string machine = text(casting, "machine");
    if (machine != "software" && machine != "hardware")
      fail(casting, "machine \"" + machine + "\" is not software or hardware");
    s.MachineKind = machine == "software" ? Scene::Machine::Software : Scene::Machine::Hardware;
    s.Settings.SamplingDistance = real(casting, "sampling");
    s.Settings.OpacityThreshold = real(casting, "opacityThreshold");
    s.Settings.GradientThreshold = real(casting, "gradientThreshold");
    // Shared by the three interpolation attributes: "tl" gives 1 and "nn" gives 0.
    const auto interpolation = [&](const char* n_Name) -> uint8_t {
      const std::string t = text(casting, n_Name);
      if (t != "nn" && t != "tl") fail(casting, std::string(n_Name) + " \"" + t + "\" is not nn or tl");
      return t == "tl" ? 1 : 0;
    };
    s.Settings.DensityInterpolationMode = interpolation("densityInterpolation");
    s.Settings.GradientInterpolationMode = interpolation("gradientInterpolation");
    s.Settings.VoxelIDInterpolationMode = interpolation("idInterpolation");
    const std::string method = text(casting, "gradientMethod");
    if (method != "central" && method != "regression")
      fail(casting, "gradientMethod \"" + method + "\" is not central or regression");
    s.Settings.GradientEstimationMode = method == "regression" ? 1 : 0;
    s.DensityScope = static_cast<uint16_t>(integer(casting, "densityScope", 1, 65535));
    // Without the element the region stays empty and nothing is cut away; a version 1 file always
    // takes that way, as the element was refused above.
    if (const pugi::xml_node clip = only(root, "clipping", false)) clipping(clip, s.Settings.Clipping);
    s.Camera = camera(only(root, "camera"));
    s.Light = light(only(root, "light"));
    const pugi::xml_node picture = only(root, "picture");
    attributes(picture, {"background", "canvas"});
    children(picture, {});
    s.Background = color(picture, "background");
    // Without the attribute Canvas stays unset, and the picture's side follows the resolution.
    if (picture.attribute("canvas")) s.Canvas = integer(picture, "canvas", 1, 4096);
    if (const pugi::xml_node views = only(root, "views", false)) {
      attributes(views, {});
      for (const pugi::xml_node& view : children(views, {"view"})) {
        attributes(view, {"name"});
        children(view, {"camera", "light"});
        ViewBookmark b;
        b.Name = text(view, "name");
        if (b.Name.empty()) fail(view, "the name is empty");
        // Names of standard views such as "+x" are reserved, so that a name stands for either a
        // standard view or a bookmark.
        if (standardViewNamed(b.Name)) fail(view, "\"" + b.Name + "\" is the name of a standard view");
        // Looks among the bookmarks already taken over, so of two with the same name the second is
        // reported.
        if (s.view(b.Name)) fail(view, "a second view named \"" + b.Name + "\"");
        b.Camera = camera(only(view, "camera"));
        b.Light = light(only(view, "light"));
        s.Views.push_back(std::move(b));
      }
    }
    // The same check that write() makes, so both directions accept the same scenes. It knows
    // nothing of the file, hence the new message with the file's name.
    try {
      checkScene(s);
    } catch (const Error& e) {
      throw Error("The scene file " + m_FileName + " is refused: " + e.what());
    }
    return s;
  }

 private:
  // Describes the place of an element by climbing from it through its parents until the document
  // node, which is not an element. A key, or the name of a view, is added because siblings of the
  // same kind could not be told apart otherwise.
  static std::string where(pugi::xml_node n_Node) {
    std::string path;
    for (; n_Node && n_Node.type() == pugi::node_element; n_Node = n_Node.parent()) {
      std::string step = std::string("<") + n_Node.name();
      if (const pugi::xml_attribute key = n_Node.attribute("key")) step += std::string(" key=") + key.value();
      if (const pugi::xml_attribute name = n_Node.attribute("name");
          name && std::string(n_Node.name()) == "view")
        step += std::string(" name=\"") + name.value() + "\"";
      path = step + ">" + (path.empty() ? "" : " in " + path);
    }
    return path.empty() ? "the document" : "the element " + path;
  }

  // Used only in messages; the reader does not open the scene file itself.
  std::string m_FileName;
  std::string m_Folder;
  /// The version the file states: what it may hold.
  mutable int m_Version = Scene::VERSION;
};

}  // namespace

// Checks the scene first, so one that checkScene refuses gives an Error and no text. Optional
// parts that are unset, and some defaults, are left out; the reader fills in the same meaning.
// With an empty n_Folder the paths are written as given.
std::string SceneFile::write(const Scene& n_Scene, const std::string& n_Folder) {
  checkScene(n_Scene);
  pugi::xml_document document;
  // pugixml adds a declaration of its own when the document has none; appending this one lets it
  // state the encoding, which matches the one passed to save() below.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  document.append_child(pugi::node_comment)
      .set_value(" A Pramo scene: the volume, its objects with their pipelines, the camera and the light. ");
  pugi::xml_node root = document.append_child(ROOT);
  // The current version whatever the scene was read from. A scene from a version 1 file carries
  // VoxelUnits, which is written as units="voxel" below, so it still renders in voxel units after
  // the change of version.
  root.append_attribute("version") = Scene::VERSION;

  const Scene::Source& source = n_Scene.VolumeSource;
  pugi::xml_node volume = root.append_child("volume");
  volume.append_attribute("file") = pathText(source.Volume, n_Folder).c_str();
  if (source.Import.series) volume.append_attribute("series") = source.Import.series->c_str();
  if (source.Import.labelMap)
    volume.append_attribute("labelMap") = pathText(*source.Import.labelMap, n_Folder).c_str();
  if (source.Import.labelNames)
    volume.append_attribute("labelNames") = pathText(*source.Import.labelNames, n_Folder).c_str();
  const Import::DensityRule& rule = source.Import.density;
  // The min-max rule is left out. This counts on new ImportOptions starting with that rule, since
  // the reader sets nothing when the attribute is missing.
  if (rule.kind != Import::DensityRule::Kind::MinMax) {
    volume.append_attribute("density") = rule.kind == Import::DensityRule::Kind::AsIs ? "as-is" : "window";
    if (rule.kind == Import::DensityRule::Kind::Window) {
      volume.append_attribute("low") = number(rule.low).c_str();
      volume.append_attribute("high") = number(rule.high).c_str();
    }
  }
  // Physical units are the meaning of a missing attribute in the version written here, so only the
  // exception is stored.
  if (source.VoxelUnits) volume.append_attribute("units") = "voxel";
  if (const auto& spacing = source.Spacing)
    writeVector(volume.append_child("spacing"), Vector3((*spacing)[0], (*spacing)[1], (*spacing)[2]));

  pugi::xml_node objects = root.append_child("objects");
  // The objects' order is part of the data: keys and sharedWith are positions in this list.
  for (size_t i = 0; i < n_Scene.Objects.size(); ++i) writeObject(objects, n_Scene.Objects[i], i, n_Folder);
  if (const auto& model = n_Scene.ImportanceModel) {
    pugi::xml_node importance = root.append_child("importance");
    importance.append_attribute("compositing") = model->Compositing.c_str();
    importance.append_attribute("modulation") = model->Modulation.c_str();
    importance.append_attribute("countersinkSlope") = number(model->CountersinkSlope).c_str();
    importance.append_attribute("gradientScale") = number(model->GradientScale).c_str();
  }
  const auto& settings = n_Scene.Settings;
  pugi::xml_node casting = root.append_child("casting");
  // Importance is asked first because that mode has the two-level flag set as well; the other way
  // round it would be saved as "two-level".
  casting.append_attribute("mode") = settings.ImportanceDrivenRendering ? "importance"
                                     : settings.TwoLevelRendering       ? "two-level"
                                                                        : "normal";
  casting.append_attribute("machine") =
      n_Scene.MachineKind == Scene::Machine::Software ? "software" : "hardware";
  casting.append_attribute("sampling") = number(settings.SamplingDistance).c_str();
  casting.append_attribute("opacityThreshold") = number(settings.OpacityThreshold).c_str();
  casting.append_attribute("gradientThreshold") = number(settings.GradientThreshold).c_str();
  // Any value other than 0 is written as "tl" and comes back as 1; the gradient method below is
  // treated the same way.
  casting.append_attribute("densityInterpolation") = settings.DensityInterpolationMode ? "tl" : "nn";
  casting.append_attribute("gradientInterpolation") = settings.GradientInterpolationMode ? "tl" : "nn";
  casting.append_attribute("idInterpolation") = settings.VoxelIDInterpolationMode ? "tl" : "nn";
  casting.append_attribute("gradientMethod") = settings.GradientEstimationMode ? "regression" : "central";
  casting.append_attribute("densityScope") = n_Scene.DensityScope;
  writeClipping(root, settings.Clipping);
  writeCamera(root, n_Scene.Camera);
  writeLight(root, n_Scene.Light);
  pugi::xml_node picture = root.append_child("picture");
  picture.append_attribute("background") = colorText(n_Scene.Background).c_str();
  if (n_Scene.Canvas) picture.append_attribute("canvas") = number(*n_Scene.Canvas).c_str();
  if (!n_Scene.Views.empty()) {
    pugi::xml_node views = root.append_child("views");
    // Bookmarks use the same camera and light writers as the scene, so a field added there is
    // stored for both.
    for (const ViewBookmark& bookmark : n_Scene.Views) {
      pugi::xml_node view = views.append_child("view");
      view.append_attribute("name") = bookmark.Name.c_str();
      writeCamera(view, bookmark.Camera);
      writeLight(view, bookmark.Light);
    }
  }
  std::ostringstream text;
  // The two-space indentation is harmless on reading, since the parser drops text that is only
  // white space.
  document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
  return text.str();
}

// Paths are made relative to the folder the scene goes into, so a scene and its data can be moved
// together. The text is complete before writeFileAtomically is called, so a scene that write()
// refuses leaves an existing file untouched.
void SceneFile::save(const Scene& n_Scene, const std::string& n_Path) {
  std::error_code ec;
  // Made absolute first: a bare name such as a.xml has an empty parent path, and an empty folder
  // would make write() store the paths unchanged.
  const fs::path folder = fs::absolute(n_Path, ec).parent_path();
  Tools::writeFileAtomically(n_Path, write(n_Scene, folder.string()), "The scene file " + n_Path);
}

// Works on text already in memory; n_FileName serves the messages and n_Folder the relative paths.
// Other files may still be opened, since a transfer function given by reference is loaded at once.
Scene SceneFile::read(const std::string& n_Text, const std::string& n_FileName, const std::string& n_Folder) {
  pugi::xml_document document;
  const pugi::xml_parse_result result =
      document.load_buffer(n_Text.data(), n_Text.size(), pugi::parse_default | pugi::parse_comments);
  // Only the XML itself is judged here, and the offset counts bytes from the start of the text.
  // What the elements mean is the Reader's concern.
  if (!result) {
    throw Error("The scene file " + n_FileName + " is not well-formed XML: " + result.description() +
                " at offset " + std::to_string(result.offset) + ".");
  }
  return Reader(n_FileName, n_Folder).scene(document);
}

Scene SceneFile::load(const std::string& n_Path) {
  Tools::RegularFile file(n_Path);
  // Asked first so that a wrong path gets its own plain message and not the general one about a
  // file that cannot be read.
  if (file.missing()) throw Error("The scene file " + n_Path + " does not exist.");
  std::string bytes;
  // MAXFILEBYTES limits what is read into memory, before any parsing starts.
  if (!file.isOpen() || !file.readAll(bytes, MAXFILEBYTES))
    throw Error("The scene file " + n_Path + " cannot be read: " + file.problem() + ".");
  std::error_code ec;
  // The same base folder as in save(), which is what makes the relative paths name the same files
  // again.
  const fs::path folder = fs::absolute(n_Path, ec).parent_path();
  return read(bytes, n_Path, folder.string());
}

// A text for people, which nothing here reads back. It does not call checkScene, so a render mode
// without a name makes at() throw.
std::string SceneFile::summary(const Scene& n_Scene) {
  std::ostringstream out;
  out << "volume: " << n_Scene.VolumeSource.Volume << "\n";
  if (n_Scene.VolumeSource.Import.labelMap)
    out << "label map: " << *n_Scene.VolumeSource.Import.labelMap << "\n";
  // Shown only when the scene departs from the default. With voxel units alone the line is
  // "spacing: the volume's own, rendered in voxel units".
  if (n_Scene.VolumeSource.Spacing || n_Scene.VolumeSource.VoxelUnits) {
    out << "spacing: "
        << (n_Scene.VolumeSource.Spacing ? Volume::spacingText(*n_Scene.VolumeSource.Spacing)
                                         : "the volume's own")
        << (n_Scene.VolumeSource.VoxelUnits ? ", rendered in voxel units" : "") << "\n";
  }
  const auto& s = n_Scene.Settings;
  out << "mode: "
      << (s.ImportanceDrivenRendering ? "importance"
          : s.TwoLevelRendering       ? "two-level"
                                      : "normal")
      << ", sampling " << number(s.SamplingDistance) << ", " << n_Scene.resolution() << " rays per side";
  // The line is still open at this point, so the canvas can join it; the line break comes with the
  // object count.
  if (n_Scene.Canvas) out << ", canvas " << *n_Scene.Canvas;
  out << "\nobjects: " << n_Scene.Objects.size() << "\n";
  for (size_t i = 0; i < n_Scene.Objects.size(); ++i) {
    const Scene::Object& o = n_Scene.Objects[i];
    out << "  " << i << " \"" << o.Name << "\" " << MODENAMES.at(static_cast<size_t>(o.RenderMode))
        << ", importance " << o.Importance;
    if (o.SourceKind == Scene::Object::Kind::Mask) out << ", mask " << o.MaskFile;
    if (o.SourceKind == Scene::Object::Kind::Label) out << ", label " << o.Label;
    // Only a function with a file has something short to show; shared functions and those given by
    // samples alone are not mentioned.
    if (o.TransferFunction && o.TransferFunction->File)
      out << ", transfer function " << *o.TransferFunction->File;
    if (o.KeepWhole) out << ", kept whole";
    out << "\n";
  }
  const auto& clip = n_Scene.Settings.Clipping;
  if (clip.CropBox) {
    const auto& b = *clip.CropBox;
    // One lower:upper pair per axis, in the order x, y, z, separated by commas.
    out << "crop box: " << number(b.Lower[0]) << ":" << number(b.Upper[0]) << "," << number(b.Lower[1]) << ":"
        << number(b.Upper[1]) << "," << number(b.Lower[2]) << ":" << number(b.Upper[2]) << "\n";
  }
  // Planes that are switched off are listed too and marked, since they are part of the scene and
  // are saved with it.
  for (const auto& plane : clip.Planes)
    out << "clip plane: " << number(plane.Normal[0]) << "," << number(plane.Normal[1]) << ","
        << number(plane.Normal[2]) << "," << number(plane.Offset) << (plane.Enabled ? "" : " (off)") << "\n";
  const Vector3& d = n_Scene.Camera.ViewDirection;
  out << "view direction: " << number(d.X()) << " " << number(d.Y()) << " " << number(d.Z()) << "\n";
  out << "views: " << (n_Scene.Views.empty() ? "none" : "");
  // The comma goes before each name but the first: views a, b and c give "views: a, b, c".
  for (size_t i = 0; i < n_Scene.Views.size(); ++i) out << (i ? ", " : "") << n_Scene.Views[i].Name;
  out << "\n";
  return out.str();
}

}  // namespace Pramo::Scenes
