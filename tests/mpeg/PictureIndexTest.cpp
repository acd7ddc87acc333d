// The display-order index, its links, and the decoding chains random access plans from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/mpeg/PictureIndex.h"

namespace quillon::mpeg {
namespace {

// Builds an index from coding types in coded order; each picture's file offset is its coded
// number, so an entry shows which picture it holds.
std::vector<PictureIndexEntry> indexFor(const std::vector<std::vector<int>>& sequences) {
  PictureIndexBuilder builder;
  int coded = 0;
  for (const auto& types : sequences) {
    for (int t : types) builder.record(t, ReaderPosition{coded++, 0, 0}, 0);
    builder.endSequence();
  }
  return builder.finish();
}

constexpr int I = kIntraPicture, P = kPredictedPicture, B = kBidirectionalPicture, D = kDcPicture;

struct Linked {
  int codedNumber, type, lastIntra, forwardRef, nextRef;
};

void expectIndex(const std::vector<PictureIndexEntry>& index, const std::vector<Linked>& expected) {
  ASSERT_EQ(index.size(), expected.size());
  for (size_t i = 0; i < index.size(); ++i) {
    SCOPED_TRACE("display index " + std::to_string(i));
    const PictureIndexEntry& e = index[i];
    const Linked& x = expected[i];
    EXPECT_EQ(e.fileOffset, x.codedNumber);
    EXPECT_EQ(e.pictureType, x.type);
    EXPECT_EQ(e.lastIntra, x.lastIntra);
    EXPECT_EQ(e.forwardRef, x.forwardRef);
    EXPECT_EQ(e.nextRef, x.nextRef);
  }
}

TEST(PictureIndex, CodedOrderBecomesDisplayOrderWithLinks) {
  // Coded I0 P3 B1 B2 P6 B4 B5 is displayed I0 B1 B2 P3 B4 B5 P6.
  expectIndex(indexFor({{I, P, B, B, P, B, B}}), {
                                                     {0, kIndexIntra, 0, 0, 0},
                                                     {2, kIndexB, 0, 0, 3},
                                                     {3, kIndexB, 0, 0, 3},
                                                     {1, kIndexReference, 0, 0, 3},
                                                     {5, kIndexB, 0, 3, 6},
                                                     {6, kIndexB, 0, 3, 6},
                                                     {4, kIndexReference, 0, 3, 6},
                                                 });
}

TEST(PictureIndex, SequencesLeadingBPicturesAndDPictures) {
  // Two sequences: the second's first picture shows the first's last reference once more, in
  // the same slot; a B picture coded after that I picture is shown before it.
  expectIndex(indexFor({{I, P}, {I, B, P}}), {
                                                 {0, kIndexIntra, 0, 0, 0},
                                                 {1, kIndexReference, 0, 0, 1},
                                                 {3, kIndexB, 0, 1, 3},
                                                 {2, kIndexIntra, 3, 3, 3},
                                                 {4, kIndexReference, 3, 3, 4},
                                             });
  // B pictures of a stream cut inside an open group have nothing to predict from: dropped.
  expectIndex(indexFor({{B, B, I, P}}), {{2, kIndexIntra, 0, 0, 0}, {3, kIndexReference, 0, 0, 1}});
  // D pictures index like P pictures; without an I picture a chain starts at the beginning.
  expectIndex(indexFor({{D, D, D}}), {
                                         {0, kIndexReference, -1, -1, 0},
                                         {1, kIndexReference, -1, 0, 1},
                                         {2, kIndexReference, -1, 1, 2},
                                     });
}

TEST(PictureIndex, OpenGroupBPicturesLeanOnTheGroupBefore) {
  // I0 P3 B1 B2 | I6 B4 B5 P9 B7 B8: B4 and B5 need P3 and I6; their chain starts at I0.
  auto index = indexFor({{I, P, B, B, I, B, B, P, B, B}});
  ASSERT_EQ(index.size(), 10u);
  EXPECT_EQ(index[4].lastIntra, 0);
  EXPECT_EQ(index[4].forwardRef, 3);
  EXPECT_EQ(index[4].nextRef, 6);
  EXPECT_EQ(index[7].lastIntra, 6);
  EXPECT_EQ(index[9].lastIntra, 6);
  EXPECT_EQ(index[9].forwardRef, 6);
}

struct AccessCase {
  const char* name;
  StoreIndexes stores;  // forward, backward, aux
  int target;
  std::vector<int> steps;
};

constexpr int S = kSwapReferences;

TEST(PictureIndex, RandomAccessTakesTheShortestChain) {
  // Display order I0 B1 B2 P3 B4 B5 P6.
  const auto index = indexFor({{I, P, B, B, P, B, B}});
  const AccessCase cases[] = {
      {"I from empty stores", {-1, -1, -1}, 0, {0}},
      {"I already held", {0, 3, -1}, 0, {}},
      {"P whose reference is the backward store", {-1, 0, -1}, 3, {3}},
      {"P whose reference is the forward store", {0, 6, -1}, 3, {S, 3}},
      {"P from empty stores decodes the chain from its I", {-1, -1, -1}, 6, {0, 3, 6}},
      {"P already held", {3, 6, 5}, 6, {}},
      {"B first after open decodes its references", {-1, -1, -1}, 2, {0, 3, 2}},
      {"B beside the previous one decodes only itself", {0, 3, 2}, 1, {1}},
      {"B held in the auxiliary store", {0, 3, 1}, 1, {}},
      {"B with its references in swapped stores", {3, 0, -1}, 1, {S, 1}},
      {"B whose next reference follows from the backward store", {-1, 0, -1}, 1, {3, 1}},
      {"B whose next reference follows from the forward store", {3, 0, -1}, 4, {S, 6, 4}},
      {"B far from the stores resumes from the held I picture", {0, -1, -1}, 5, {S, 3, 6, 5}},
      {"B from empty stores decodes the whole chain", {-1, -1, -1}, 5, {0, 3, 6, 5}},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planDecoding(index, c.stores, c.target), c.steps);
  }
}

TEST(PictureIndex, FramesSkippedInOrderDecodeEachReferenceOnce) {
  // Display order I0 P1 P2 P3 P4 P5 I6 P7, and I0 B1 B2 P3 B4 B5 P6 B7 B8 P9.
  const auto pOnly = indexFor({{I, P, P, P, P, P, I, P}});
  const auto withB = indexFor({{I, P, B, B, P, B, B, P, B, B}});
  struct Case {
    const char* name;
    const std::vector<PictureIndexEntry>& index;
    StoreIndexes stores;
    int target;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"P resumes after the backward store's picture", pOnly, {1, 2, -1}, 5, {3, 4, 5}},
      {"P resumes after the forward store's picture", pOnly, {2, 1, -1}, 5, {S, 3, 4, 5}},
      {"held pictures past the target do not help", pOnly, {4, 5, -1}, 3, {0, 1, 2, 3}},
      {"held pictures of the group before do not help", pOnly, {4, 5, -1}, 7, {6, 7}},
      {"B resumes its references' chain", withB, {0, 3, 2}, 8, {6, 9, 8}},
      {"B resumes the chain from the forward store", withB, {3, 0, 2}, 8, {S, 6, 9, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planDecoding(c.index, c.stores, c.target), c.steps);
  }
}

}  // namespace
}  // namespace quillon::mpeg
