/*
 * Keeps opacity and colour samples in maps keyed by pixel column and turns mouse positions into
 * changes of those maps. Loading fills both from a function's save-mode tables, presses and drags
 * alter them in place, and the save-mode getters convert them back without touching the function.
 * A drag remembers no sample between calls: each call picks again by nearness to the new position.
 */
#include "volume/TransferFuncSampleEditor.h"

#include <algorithm>
#include <cstdlib>

namespace Pramo::Volume::DataStructures {

TransferFuncSampleEditor::TransferFuncSampleEditor(int32_t n_Width, int32_t n_Height)
    : m_Width(n_Width), m_Height(n_Height) {}

void TransferFuncSampleEditor::load(const Transferfunction& n_Function) {
  m_OpacitySamples =
      Transferfunction::convertOpacitySamplesToDrawMode(n_Function.OpacitySamples(), m_Width, m_Height);
  m_ColorSamples = Transferfunction::convertColorSamplesToDrawMode(n_Function.ColorSamples(), m_Width);
}

Transferfunction::OpacitySampleTable TransferFuncSampleEditor::opacitySamplesInSaveMode() const {
  return Transferfunction::convertOpacitySamplesToSaveMode(m_OpacitySamples, m_Width, m_Height);
}

Transferfunction::ColorSampleTable TransferFuncSampleEditor::colorSamplesInSaveMode() const {
  return Transferfunction::convertColorSamplesToSaveMode(m_ColorSamples, m_Width);
}

bool TransferFuncSampleEditor::pressOpacity(int32_t n_X, int32_t n_Y) {
  for (const auto& [column, row] : m_OpacitySamples)
    if (std::abs(column - n_X) < MOUSEBUTTON_DOWNRANGE && std::abs(row - n_Y) < MOUSEBUTTON_DOWNRANGE)
      return false;
  // A column holds one row, so a press on an occupied column at least 5 rows away, say row 50 over
  // a sample at row 20, moves that sample instead of adding a second.
  m_OpacitySamples[n_X] = n_Y;
  return true;
}

bool TransferFuncSampleEditor::mayAddColorSample(int32_t n_X) const {
  for (const auto& sample : m_ColorSamples)
    if (std::abs(sample.first - n_X) < MOUSEBUTTON_DOWNRANGE) return false;
  return true;
}

std::optional<int32_t> TransferFuncSampleEditor::pickOpacity(int32_t n_X, int32_t n_Y) const {
  std::optional<int32_t> best;
  int32_t bestDistance = 0;
  // Ascending columns: on a tie the first one found, the smaller column, stays.
  for (const auto& [column, row] : m_OpacitySamples) {
    const int32_t dx = std::abs(column - n_X);
    const int32_t dy = std::abs(row - n_Y);
    if (dx >= MOUSEBUTTON_MOVERANGE || dy >= MOUSEBUTTON_MOVERANGE) continue;
    // The test of best lets the first candidate in, since bestDistance starts at 0 and no sum
    // could be smaller.
    if (!best || dx + dy < bestDistance) {
      best = column;
      bestDistance = dx + dy;
    }
  }
  return best;
}

std::optional<int32_t> TransferFuncSampleEditor::pickColor(int32_t n_X) const {
  std::optional<int32_t> best;
  int32_t bestDistance = 0;
  for (const auto& sample : m_ColorSamples) {
    const int32_t dx = std::abs(sample.first - n_X);
    if (dx >= MOUSEBUTTON_MOVERANGE) continue;
    if (!best || dx < bestDistance) {
      best = sample.first;
      bestDistance = dx;
    }
  }
  return best;
}

int32_t TransferFuncSampleEditor::collisionColumn(int32_t n_From, int32_t n_To) {
  if (n_To > n_From) return n_To + 1;
  return n_To == 0 ? 1 : n_To - 1;
}

bool TransferFuncSampleEditor::dragOpacity(int32_t n_X, int32_t n_Y) {
  // The clamp stops at W − 1, so the end sample at column W is never hit exactly and is reached
  // through the pick range.
  const int32_t x = std::clamp(n_X, 0, m_Width - 1);
  const int32_t y = std::clamp(n_Y, 0, m_Height - 1);
  const auto picked = pickOpacity(x, y);
  if (!picked) return false;
  const int32_t from = *picked;
  // The ends of the curve, and a sample dragged straight up or down, keep their column.
  if (from == 0 || from == m_Width || from == x) {
    m_OpacitySamples[from] = y;
    return true;
  }
  const int32_t to = m_OpacitySamples.count(x) != 0 ? collisionColumn(from, x) : x;
  // The erase must precede the write, because both columns can be the same: dragging column 1 onto
  // an occupied column 0 gives column 1 again.
  m_OpacitySamples.erase(from);
  m_OpacitySamples[to] = y;
  return true;
}

bool TransferFuncSampleEditor::dragColor(int32_t n_X) {
  const int32_t x = std::clamp(n_X, 0, m_Width - 1);
  const auto picked = pickColor(x);
  if (!picked) return false;
  const int32_t from = *picked;
  if (from == x) return true;
  // The colour is read first, as the erase below drops it.
  const int32_t argb = m_ColorSamples.at(from);
  const int32_t to = m_ColorSamples.count(x) != 0 ? collisionColumn(from, x) : x;
  m_ColorSamples.erase(from);
  m_ColorSamples[to] = argb;
  return true;
}

// Row H is opacity 0 and row 0 is opacity 1, so this is a rising ramp that converts to the
// save-mode samples (0, 0) and (1, 1).
void TransferFuncSampleEditor::defaultOpacity() {
  m_OpacitySamples.clear();
  m_OpacitySamples[0] = m_Height;
  m_OpacitySamples[m_Width] = 0;
}

}  // namespace Pramo::Volume::DataStructures
