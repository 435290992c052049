/*
 * Exercises a ray as a growing list of compact samples, each with a colour, an opacity and an
 * object ID, together with the sample type itself. Space is reserved first, samples are appended
 * in order, and clearing empties the ray for reuse without giving up its storage. Misuse is
 * reported as an error that wraps the underlying cause.
 */
#include <gtest/gtest.h>

#include <exception>

#include "engine/Ray.h"
#include "math/Error.h"

using Pramo::Tools::Vector3;
using Pramo::VolumeRenderer::RenderPrimitives::Ray;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;

namespace {

RaySample compact(uint16_t n_ObjectID, float n_Opacity = 0.5f) {
  return RaySample(RaySample::Color3{0.1f, 0.2f, 0.3f}, n_Opacity, n_ObjectID);
}

/// True when the error carries a nested cause.
bool hasCause(const Pramo::Error& e) {
  // rethrow_if_nested throws the stored cause if there is one and otherwise simply returns, so
  // reaching the catch block means a cause was present.
  try {
    std::rethrow_if_nested(e);
  } catch (...) {
    return true;
  }
  return false;
}

}  // namespace

TEST(RayTest, EmptyRayGivesAbsentLists) {
  const Ray ray;
  EXPECT_EQ(ray.getSampleCount(), 0);
  // An empty ray gives no list at all rather than an empty one, so callers must test before
  // dereferencing. Only samples() can be used directly in both states.
  EXPECT_FALSE(ray.getRaySamples().has_value());
  EXPECT_FALSE(ray.getUsedObjectIDs().has_value());
  EXPECT_TRUE(ray.samples().empty());
}

TEST(RayTest, InsertKeepsOrderAndRepeatedIDs) {
  Ray ray;
  ray.setRayCapacity(8);
  ray.insertSample(compact(2, 0.1f));
  ray.insertSample(compact(2, 0.2f));
  ray.insertSample(compact(0, 0.3f));
  EXPECT_EQ(ray.getSampleCount(), 3);
  ASSERT_TRUE(ray.getUsedObjectIDs().has_value());
  // One ID is listed per sample, in insertion order and with repeats, so entry i belongs to sample
  // i.
  EXPECT_EQ(*ray.getUsedObjectIDs(), (std::vector<uint16_t>{2, 2, 0}));
  EXPECT_EQ(ray.usedObjectIDs(), (std::vector<uint16_t>{2, 2, 0}));
  const auto samples = ray.getRaySamples();
  ASSERT_TRUE(samples.has_value());
  ASSERT_EQ(samples->size(), 3u);
  EXPECT_EQ((*samples)[0].Opacity(), 0.1f);
  EXPECT_EQ((*samples)[2].Opacity(), 0.3f);
  EXPECT_EQ((*samples)[2].ObjectID(), 0);
  EXPECT_EQ(ray.getRaySample(1).Opacity(), 0.2f);
  EXPECT_EQ(ray.getRaySample(1).Color(), (RaySample::Color3{0.1f, 0.2f, 0.3f}));
}

TEST(RayTest, CopiesAreIndependentOfTheRay) {
  Ray ray;
  ray.insertSample(compact(1));
  auto copy = ray.getRaySamples();
  // Clearing the ray afterwards would empty the result if it were only a view of the ray's own
  // storage.
  ray.clearRay();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->size(), 1u);
}

TEST(RayTest, ReservedCapacityIsKeptAndReused) {
  Ray ray;
  ray.setRayCapacity(0);  // allowed on an empty ray
  ray.setRayCapacity(16);
  const RaySample* storage = ray.samples().data();
  // Exactly as many samples as were reserved; one more could move the storage and invalidate the
  // pointer taken above.
  for (uint16_t i = 0; i < 16; ++i) ray.insertSample(compact(i % 4));
  EXPECT_EQ(ray.samples().data(), storage);  // no reallocation within the capacity
  ray.clearRay();
  EXPECT_EQ(ray.getSampleCount(), 0);
  EXPECT_FALSE(ray.getRaySamples().has_value());
  ray.insertSample(compact(5));
  // The same address after clearing shows that the next ray reuses the memory instead of
  // allocating again.
  EXPECT_EQ(ray.samples().data(), storage);
  EXPECT_EQ(*ray.getUsedObjectIDs(), (std::vector<uint16_t>{5}));
}

TEST(RayTest, CapacityBelowTheCountIsAnError) {
  Ray ray;
  for (int i = 0; i < 3; ++i) ray.insertSample(compact(1));
  // 1 and 2 would cut off samples already stored, and -1 is no valid size. ADD_FAILURE is reached
  // only if the call does not throw.
  for (int32_t capacity : {1, 2, -1}) {
    try {
      ray.setRayCapacity(capacity);
      ADD_FAILURE() << "capacity " << capacity << " accepted";
    } catch (const Pramo::Error& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      EXPECT_TRUE(hasCause(e)) << "capacity " << capacity;
    }
  }
  EXPECT_EQ(ray.getSampleCount(), 3);  // the ray is intact
  // A capacity equal to the count is the smallest one accepted.
  EXPECT_NO_THROW(ray.setRayCapacity(3));
}

TEST(RayTest, InvalidIndexIsAnError) {
  Ray ray;
  ray.insertSample(compact(1));
  // With one sample, index 0 is the only valid one: 1 is just past the end, -1 lies before it and
  // 1000 far beyond.
  for (int32_t index : {1, -1, 1000}) {
    try {
      (void)ray.getRaySample(index);
      ADD_FAILURE() << "index " << index << " accepted";
    } catch (const Pramo::Error& e) {
      EXPECT_TRUE(hasCause(e)) << "index " << index;
    }
  }
  EXPECT_NO_THROW((void)ray.getRaySample(0));
}

TEST(RayTest, SampleConstructors) {
  // The flags tell an unset vector or colour from one that was set to zeros. The plain numbers
  // have no flag and start at 0.
  const RaySample empty;
  EXPECT_FALSE(empty.hasCoords());
  EXPECT_FALSE(empty.hasColor());
  EXPECT_FALSE(empty.hasGradient());
  EXPECT_EQ(empty.Density(), 0);
  EXPECT_EQ(empty.ObjectID(), 0);
  EXPECT_EQ(empty.Opacity(), 0.0f);

  const RaySample positioned(Vector3(1.5, 2, 3));
  EXPECT_TRUE(positioned.hasCoords());
  EXPECT_EQ(positioned.Coords(), Vector3(1.5, 2, 3));
  EXPECT_EQ(positioned.Opacity(), 0.0f);
  EXPECT_EQ(positioned.Density(), 0);
  EXPECT_FALSE(positioned.hasColor());
  EXPECT_FALSE(positioned.hasGradient());

  // The compact form carries what compositing needs and leaves the position unset.
  const RaySample c = compact(7, 0.25f);
  EXPECT_TRUE(c.hasColor());
  EXPECT_FALSE(c.hasCoords());
  EXPECT_EQ(c.ObjectID(), 7);
  EXPECT_EQ(c.Opacity(), 0.25f);
  EXPECT_EQ(c.Density(), 0);
}
