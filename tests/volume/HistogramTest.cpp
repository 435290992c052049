/*
 * Exercises the density histogram through its public calls: single counts, direct bucket values,
 * construction from an array, and down-sampling into a new, shorter histogram. Expected figures
 * are worked out by hand from the counts entered. The largest count is checked beside the buckets,
 * because it is kept as separate state and need not match what a bucket holds now.
 */
#include <gtest/gtest.h>

#include "math/Error.h"
#include "volume/Histogram.h"

using Pramo::Volume::DataStructures::Histogram;

TEST(Histogram, CountsAndKeepsTheLargestCount) {
  Histogram h(16);
  EXPECT_EQ(h.HistogramLength(), 16);
  EXPECT_EQ(h.MaxVoxelCount(), 0);
  h.addNewValue(3);
  h.addNewValue(3);
  h.addNewValue(5);
  EXPECT_EQ(h.getHistogramValue(3), 2);
  EXPECT_EQ(h.getHistogramValue(5), 1);
  EXPECT_EQ(h.MaxVoxelCount(), 2);

  // With a second argument the bucket is set, not increased: 9 and then 5 leaves 5, while the
  // maximum stays at 9.
  h.addNewValue(7, 9);
  h.addNewValue(7, 5);  // the maximum never decreases
  EXPECT_EQ(h.getHistogramValue(7), 5);
  EXPECT_EQ(h.MaxVoxelCount(), 9);
}

TEST(Histogram, TakesAnArrayAndItsMaximumOverTheGivenLength) {
  // The length argument bounds the maximum: among 1, 8 and 3 it is 8, and the 20 at index 3 is
  // ignored although the array keeps its four entries.
  Histogram h(std::vector<int32_t>{1, 8, 3, 20}, 3);
  EXPECT_EQ(h.HistogramLength(), 3);
  EXPECT_EQ(h.MaxVoxelCount(), 8);
  EXPECT_EQ(h.HistogramValues().size(), 4u);
  EXPECT_THROW(Histogram(-1), Pramo::Error);
}

TEST(Histogram, DownSamplingLeavesOutTheLowestDensities) {
  Histogram h(4096);
  // These eight densities make up the whole of bucket 0 at factor 8, so leaving them out empties
  // it and keeps the maximum at 0.
  for (int d = 0; d < 8; ++d) h.addNewValue(d, 1000);
  Histogram low = h.getDownSampledHistogramValues(8);
  EXPECT_EQ(low.HistogramLength(), 512);
  EXPECT_EQ(low.MaxVoxelCount(), 0);
  for (int b = 0; b < 512; ++b) ASSERT_EQ(low.getHistogramValue(b), 0) << b;
}

TEST(Histogram, DownSampledBucketsAreRoundedMeans) {
  Histogram h(4096);
  // Bucket 1 (densities 8..15): sum 12 → 1.5 → 2 (ties to even).
  h.addNewValue(8, 12);
  // Bucket 2 (16..23): sum 20 → 2.5 → 2.
  h.addNewValue(16, 10);
  h.addNewValue(23, 10);
  // Bucket 3: sum 29 → 3.625 → 4.
  h.addNewValue(30, 29);
  // Bucket 511 (4088..4095): 8 × 80 → 80.
  for (int d = 4088; d < 4096; ++d) h.addNewValue(d, 80);
  Histogram s = h.getDownSampledHistogramValues(8);
  EXPECT_EQ(s.getHistogramValue(0), 0);
  EXPECT_EQ(s.getHistogramValue(1), 2);
  EXPECT_EQ(s.getHistogramValue(2), 2);
  EXPECT_EQ(s.getHistogramValue(3), 4);
  EXPECT_EQ(s.getHistogramValue(511), 80);
  EXPECT_EQ(s.MaxVoxelCount(), 80);
}

TEST(Histogram, DownSamplingByOtherFactors) {
  Histogram h(64);
  for (int d = 0; d < 64; ++d) h.addNewValue(d, 4);
  // Factor 16: bucket 0 holds only densities 8..15 of its 16, still divided by 16.
  Histogram s16 = h.getDownSampledHistogramValues(16);
  ASSERT_EQ(s16.HistogramLength(), 4);
  // Eight densities of 4 give 32 / 16 = 2; bucket 1 has all sixteen, 64 / 16 = 4.
  EXPECT_EQ(s16.getHistogramValue(0), 2);
  EXPECT_EQ(s16.getHistogramValue(1), 4);
  // Factor 4: buckets 0 and 1 lie wholly below density 8.
  Histogram s4 = h.getDownSampledHistogramValues(4);
  ASSERT_EQ(s4.HistogramLength(), 16);
  EXPECT_EQ(s4.getHistogramValue(0), 0);
  EXPECT_EQ(s4.getHistogramValue(1), 0);
  EXPECT_EQ(s4.getHistogramValue(2), 4);
  // A length that the factor does not divide drops the remainder.
  Histogram odd(20);
  for (int d = 0; d < 20; ++d) odd.addNewValue(d, 8);
  Histogram s8 = odd.getDownSampledHistogramValues(8);
  // 20 / 8 gives two buckets, so densities 16 to 19 appear in neither.
  ASSERT_EQ(s8.HistogramLength(), 2);
  EXPECT_EQ(s8.getHistogramValue(1), 8);
  EXPECT_THROW(h.getDownSampledHistogramValues(0), Pramo::Error);
}
