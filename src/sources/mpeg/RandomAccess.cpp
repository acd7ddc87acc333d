/*
 * Replays a decoding plan against the decoder's frame stores to reach one display picture. Each
 * step either swaps the reference stores or seeks to an indexed header and decodes there, and
 * later steps predict from what earlier ones left behind, so their order must hold. An empty plan
 * falls straight through to the store lookup.
 */
#include "sources/mpeg/RandomAccess.h"

namespace quillon::mpeg {

const FrameStore* decodeDisplayPicture(MpegDecoder& decoder, const PictureIndex& index, int target,
                                       int& decoded, std::vector<int>* sameAs, bool* wholePictures) {
  const auto& entries = index.entries;
  for (int step : planDecoding(entries, decoder.storeIndexes(), target)) {
    if (step == kSwapReferences) {
      decoder.swapReferenceStores();
      continue;
    }
    const PictureIndexEntry& e = entries[static_cast<size_t>(step)];
    decoder.seek(e.position());
    decoder.pictureHeader();
    decoder.decodePicture(step, e.sequence);
    ++decoded;
    if (wholePictures && !decoder.wroteWholePicture()) *wholePictures = false;
    if (sameAs && static_cast<size_t>(step) < sameAs->size()) {
      // Read after decoding, when the forward store holds the picture this one was predicted from.
      // If 7 copies 4 and 4 is known to repeat 1, 7 records 1; if 4 is still −1, 7 records itself.
      const int forward = decoder.storeIndexes().forward;
      const bool known =
          forward >= 0 && static_cast<size_t>(forward) < sameAs->size() && (*sameAs)[forward] >= 0;
      (*sameAs)[static_cast<size_t>(step)] =
          decoder.copiesForwardReference() && known ? (*sameAs)[forward] : step;
    }
  }
  const StoreIndexes& s = decoder.storeIndexes();
  if (target < 0) return nullptr;
  if (s.aux == target) return &decoder.auxStore();
  if (s.forward == target) return &decoder.forwardStore();
  if (s.backward == target) return &decoder.backwardStore();
  return nullptr;
}

}  // namespace quillon::mpeg
