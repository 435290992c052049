#include <gtest/gtest.h>

#include "volume/TransferFuncSampleEditor.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Volume::DataStructures::TransferFuncSampleEditor;
using Volume::DataStructures::Transferfunction;
using Table = Transferfunction::DrawOpacitySampleTable;

TransferFuncSampleEditor defaultEditor() {
  TransferFuncSampleEditor editor(512, 264);
  editor.defaultOpacity();
  return editor;
}

TEST(TransferFuncSampleEditor, LoadsAndStoresInSaveMode) {
  TransferFuncSampleEditor editor(512, 264);
  editor.load(*Transferfunction::CreateGeneralTransfer(4096));
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 264}, {512, 0}}));
  EXPECT_TRUE(editor.colorSamples().empty());
  editor.opacitySamples({{0, 264}, {256, 0}, {512, 264}});
  EXPECT_EQ(editor.opacitySamplesInSaveMode(),
            (Transferfunction::OpacitySampleTable{{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}));
  editor.setColorSample(128, -65536);
  EXPECT_EQ(editor.colorSamplesInSaveMode(), (Transferfunction::ColorSampleTable{{0.25f, -65536}}));
}

TEST(TransferFuncSampleEditor, PressAddsOnlyAwayFromAHandle) {
  struct Case {
    int x, y;
    bool adds;
  };
  // The handle at (200, 100); a press must be 5 pixels away in one direction.
  const Case cases[] = {{204, 100, false}, {205, 100, true}, {196, 96, false},
                        {201, 105, true},  {195, 104, true}, {204, 104, false}};
  for (const Case& c : cases) {
    TransferFuncSampleEditor editor = defaultEditor();
    editor.pressOpacity(200, 100);
    EXPECT_EQ(editor.pressOpacity(c.x, c.y), c.adds) << c.x << "," << c.y;
    EXPECT_EQ(editor.opacitySamples().size(), c.adds ? 4u : 3u) << c.x << "," << c.y;
  }
  // A press in a column that holds a sample (far from it) replaces that sample's row.
  TransferFuncSampleEditor editor = defaultEditor();
  EXPECT_TRUE(editor.pressOpacity(0, 10));
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 10}, {512, 0}}));
}

TEST(TransferFuncSampleEditor, DragPicksTheNearestWithinTenPixels) {
  TransferFuncSampleEditor editor = defaultEditor();
  editor.opacitySamples({{0, 264}, {100, 100}, {106, 100}, {512, 0}});
  EXPECT_EQ(editor.pickOpacity(103, 100), 100) << "a tie goes to the smaller column";
  EXPECT_EQ(editor.pickOpacity(104, 100), 106);
  EXPECT_EQ(editor.pickOpacity(100, 109), 100);
  EXPECT_FALSE(editor.pickOpacity(100, 110).has_value());
  EXPECT_FALSE(editor.pickOpacity(90, 100).has_value());
  EXPECT_EQ(editor.pickOpacity(91, 100), 100);
  // Nothing within reach: nothing moves.
  EXPECT_FALSE(editor.dragOpacity(300, 50));
  EXPECT_EQ(editor.opacitySamples().size(), 4u);
}

TEST(TransferFuncSampleEditor, EndSamplesMoveOnlyVertically) {
  TransferFuncSampleEditor editor = defaultEditor();
  EXPECT_TRUE(editor.dragOpacity(6, 258));
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 258}, {512, 0}}));
  // The right end lies beyond the last column: a drag there is clamped to column 511 and row 0.
  EXPECT_TRUE(editor.dragOpacity(600, -40));
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 258}, {512, 0}}));
  EXPECT_TRUE(editor.dragOpacity(505, 7));
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 258}, {512, 7}}));
}

TEST(TransferFuncSampleEditor, DragClampsToThePanel) {
  TransferFuncSampleEditor editor = defaultEditor();
  editor.pressOpacity(300, 258);
  EXPECT_TRUE(editor.dragOpacity(305, 300));  // row clamped to 263
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 264}, {305, 263}, {512, 0}}));
  editor.opacitySamples({{0, 264}, {3, 100}, {512, 0}});
  EXPECT_TRUE(editor.dragOpacity(-20, 100));  // column clamped to 0, which the end holds
  EXPECT_EQ(editor.opacitySamples(), (Table{{0, 264}, {1, 100}, {512, 0}}));
}

TEST(TransferFuncSampleEditor, CollisionsGoOneFurtherInTheDirectionOfTheMove) {
  struct Case {
    const char* what;
    Table before;
    int x, y;
    Table after;
  };
  const Case cases[] = {
      // The sample at column 108 lies 10 rows away, out of reach: the one from 100 is dragged.
      {"moving right onto another sample",
       {{0, 264}, {100, 50}, {108, 60}, {512, 0}},
       108,
       50,
       {{0, 264}, {108, 60}, {109, 50}, {512, 0}}},
      {"moving left onto another sample",
       {{0, 264}, {100, 50}, {108, 60}, {512, 0}},
       100,
       60,
       {{0, 264}, {99, 60}, {100, 50}, {512, 0}}},
      {"replacing the sample one further",
       {{0, 264}, {99, 40}, {100, 50}, {106, 60}, {512, 0}},
       100,
       60,
       {{0, 264}, {99, 60}, {100, 50}, {512, 0}}},
      {"straight down keeps the column",
       {{0, 264}, {100, 50}, {512, 0}},
       100,
       57,
       {{0, 264}, {100, 57}, {512, 0}}},
      {"to a free column", {{0, 264}, {100, 50}, {512, 0}}, 93, 45, {{0, 264}, {93, 45}, {512, 0}}},
      // 505 and the right end are both 6 away: the smaller column is dragged, onto 511 and on to 512.
      {"onto the last column next to the right end",
       {{0, 264}, {505, 5}, {511, 20}, {512, 0}},
       511,
       5,
       {{0, 264}, {511, 20}, {512, 5}}},
  };

  for (const Case& c : cases) {
    TransferFuncSampleEditor editor(512, 264);
    editor.opacitySamples(c.before);
    EXPECT_TRUE(editor.dragOpacity(c.x, c.y)) << c.what;
    EXPECT_EQ(editor.opacitySamples(), c.after) << c.what;
  }
}

TEST(TransferFuncSampleEditor, ColorSamplesPressAndDrag) {
  TransferFuncSampleEditor editor = defaultEditor();
  EXPECT_TRUE(editor.mayAddColorSample(100));
  editor.setColorSample(100, -65536);
  EXPECT_FALSE(editor.mayAddColorSample(104));
  EXPECT_FALSE(editor.mayAddColorSample(96));
  EXPECT_TRUE(editor.mayAddColorSample(105));
  editor.setColorSample(120, -16776961);
  // Picked within 10 pixels in x, whatever the row; moved keeping its colour.
  EXPECT_TRUE(editor.dragColor(108));
  EXPECT_EQ(editor.colorSamples(), (Transferfunction::DrawColorSampleTable{{108, -65536}, {120, -16776961}}));
  EXPECT_FALSE(editor.dragColor(300));
  EXPECT_TRUE(editor.dragColor(117));  // picks 120 (3 away) over 108 (9 away)
  EXPECT_EQ(editor.colorSamples(), (Transferfunction::DrawColorSampleTable{{108, -65536}, {117, -16776961}}));
  EXPECT_TRUE(editor.dragColor(112));  // picks 108 (4 away) over 117 (5 away)
  EXPECT_EQ(editor.colorSamples(), (Transferfunction::DrawColorSampleTable{{112, -65536}, {117, -16776961}}));
  // On another sample's column that one is the nearest: it is taken, and nothing collides.
  EXPECT_TRUE(editor.dragColor(117));
  EXPECT_EQ(editor.colorSamples(), (Transferfunction::DrawColorSampleTable{{112, -65536}, {117, -16776961}}));
  editor.colorSamples({{3, 1}, {9, 2}});
  EXPECT_TRUE(editor.dragColor(-3));  // clamped to 0: picks 3
  EXPECT_EQ(editor.colorSamples(), (Transferfunction::DrawColorSampleTable{{0, 1}, {9, 2}}));
  editor.clearColorSamples();
  EXPECT_TRUE(editor.colorSamples().empty());
}

}  // namespace
}  // namespace Pramo::Testing
