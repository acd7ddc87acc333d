/*
 * Checks the reading of QuickTime atoms, and the refusal of sample counts a file could not hold,
 * against movies assembled byte by byte in memory. Small builders return byte vectors that nest: a
 * body goes into atom(), which puts size and type before it, and join() sets siblings side by
 * side. parseMovieAtom and sampleTableRefusal receive the body of a movie atom without its own
 * header, while fragmentRefusal and readMovieAtom read a whole file from a temporary stream. The
 * refusal functions answer an empty string when the counts are believed and a reason otherwise.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "containers/QuickTimeAtoms.h"

namespace quillon::quicktime {
namespace {

using Bytes = std::vector<uint8_t>;

/// Big-endian, `bytes` wide; wider than 8 pads with leading zeros.
void put(Bytes& b, uint64_t v, int bytes) {
  // The test on i keeps the shift below 64 bits, beyond which it would be undefined; the 16-byte
  // zero fields of the track header rely on it.
  for (int i = bytes - 1; i >= 0; --i) b.push_back(i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0);
}

// The size field counts its own eight header bytes, so a body of 12 bytes is stored with size 20.
// The array reference of five accepts just a four-letter literal and its terminator.
Bytes atom(const char (&type)[5], const Bytes& body) {
  Bytes b;
  put(b, 8 + body.size(), 4);
  put(b, fourCc(type), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The body comes to 100 bytes: 20 written field by field and 80 of zeros for the rest of the
// version 0 layout. With its header the atom takes 108.
Bytes movieHeader(uint32_t timeScale, uint32_t duration) {
  Bytes b;
  put(b, 0, 4);  // version 0
  put(b, 0, 8);  // dates
  put(b, timeScale, 4);
  put(b, duration, 4);
  b.resize(b.size() + 4 + 2 + 10 + 36 + 28, 0);
  return atom("mvhd", b);
}

/// A track header of either layout: id 7, enabled, moved by (16, 8), 320 × 240.
Bytes trackHeader(int version) {
  // Version 1 widens the dates and the duration to 64 bits; the id and the fields after the
  // duration keep their width but move, which is what reading both layouts puts to the test.
  const int wide = version == 1 ? 8 : 4;
  Bytes b;
  put(b, uint64_t(version) << 24 | 1, 4);  // flags: enabled
  put(b, 0, 2 * wide);                     // dates
  put(b, 7, 4);                            // id
  put(b, 0, 4);
  put(b, 1234, wide);  // duration
  put(b, 0, 8 + 8);    // reserved, layer, group, volume, reserved
  // Row by row, with the translation in the last row. Entries are 16.16 fixed point except the
  // third column, which is 2.30, so 0x40000000 is 1.0 there.
  const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 16 << 16, 8 << 16, 0x40000000};
  for (uint32_t m : matrix) put(b, m, 4);
  put(b, 320u << 16, 4);
  put(b, 240u << 16, 4);
  return atom("tkhd", b);
}

/// An empty edit of 500 units, then the media from 1024 on for 1500.
Bytes editList(int version) {
  const int wide = version == 1 ? 8 : 4;
  Bytes b;
  put(b, uint64_t(version) << 24, 4);
  put(b, 2, 4);
  put(b, 500, wide);
  // A media time of -1 marks an empty edit. In version 0 it is stored as 32 one-bits, so the
  // reader has to extend the sign to arrive at -1 rather than 4294967295.
  put(b, version == 1 ? ~uint64_t{0} : 0xFFFFFFFF, wide);
  put(b, 0x10000, 4);
  put(b, 1500, wide);
  put(b, 1024, wide);
  put(b, 0x10000, 4);
  return atom("edts", atom("elst", b));
}

// The single sample description is an 'avc1' entry of 16 bytes whatever the handler, so a 'soun'
// track made here has a sound media type but no sound description.
Bytes media(const char (&handler)[5]) {
  Bytes hdlr;
  put(hdlr, 0, 4);
  put(hdlr, fourCc("mhlr"), 4);
  put(hdlr, fourCc(handler), 4);
  hdlr.resize(hdlr.size() + 12, 0);
  Bytes entry;
  put(entry, 16, 4);
  put(entry, fourCc("avc1"), 4);
  put(entry, 0, 8);
  Bytes stsd;
  put(stsd, 0, 4);
  put(stsd, 1, 4);
  stsd.insert(stsd.end(), entry.begin(), entry.end());
  return atom("mdia", join({atom("hdlr", hdlr), atom("minf", atom("stbl", atom("stsd", stsd)))}));
}

TEST(QuickTimeAtomsTest, TrackFieldsReadInBothLayouts) {
  // The expectations are the same for both versions: only the stored widths differ, never the
  // values read.
  for (int version : {0, 1}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Bytes moov = join({movieHeader(600, 2000),
                             atom("trak", join({trackHeader(version), editList(version), media("vide")}))});
    const std::optional<MovieAtoms> movie = parseMovieAtom(moov);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->timeScale, 600u);
    EXPECT_EQ(movie->duration, 2000u);
    ASSERT_EQ(movie->tracks.size(), 1u);
    const TrackAtoms& t = movie->tracks[0];
    EXPECT_EQ(t.trackId, 7u);
    EXPECT_TRUE(t.enabled);
    EXPECT_TRUE(t.hasMedia);
    EXPECT_EQ(t.mediaType, fourCc("vide"));
    EXPECT_EQ(t.matrix.values[6], 16 << 16);
    EXPECT_EQ(t.matrix.values[7], 8 << 16);
    EXPECT_EQ(t.width, 320 << 16);
    EXPECT_EQ(t.height, 240 << 16);
    ASSERT_EQ(t.edits.size(), 2u);
    EXPECT_EQ(t.edits[0].duration, 500);
    EXPECT_EQ(t.edits[0].mediaTime, -1);
    EXPECT_EQ(t.edits[1].duration, 1500);
    EXPECT_EQ(t.edits[1].mediaTime, 1024);
    // Just the 16-byte entry is kept, without the version and entry count that precede it in the
    // 'stsd' body.
    EXPECT_EQ(t.sampleDescription.size(), 16u);
  }
}

TEST(QuickTimeAtomsTest, BrokenAtomsKeepWhatCameBefore) {
  const Bytes good = atom("trak", join({trackHeader(0), media("soun")}));
  Bytes overlong = atom("trak", trackHeader(0));
  // The low byte of the size: the track atom is really 100 bytes long and now claims 255, with
  // nothing after it to fill the difference.
  overlong[3] = 0xFF;  // claims more than the movie atom holds
  Bytes countOverrun = editList(0);
  // Skips the 'edts' and 'elst' headers, then version and flags, to the low byte of the entry
  // count at offset 23.
  countOverrun[8 + 8 + 7] = 200;  // 200 entries in a list of two
  struct Row {
    const char* name;
    Bytes moov;
    size_t tracks;
    size_t edits;
  };
  // Damage ends the reading at that point without failing the movie. The overlong track is dropped
  // but the one before it stays, the two edits really present are kept, and a size of 4, too small
  // for its own header, hides even the good track behind it.
  const Row rows[] = {
      {"child beyond its parent", join({movieHeader(600, 1), good, overlong}), 1, 0},
      {"edit count beyond the list",
       join({movieHeader(600, 1), atom("trak", join({trackHeader(0), countOverrun}))}), 1, 2},
      {"size below the header", join({movieHeader(600, 1), Bytes{0, 0, 0, 4, 't', 'r', 'a', 'k'}, good}), 0,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<MovieAtoms> movie = parseMovieAtom(row.moov);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->tracks.size(), row.tracks);
    if (row.tracks) {
      EXPECT_EQ(movie->tracks[0].edits.size(), row.edits);
    }
  }
  EXPECT_FALSE(parseMovieAtom(good)) << "no movie header";
  const Bytes header = movieHeader(600, 1);
  // Twenty bytes end just before the time scale: 8 of atom header, 4 of version and flags, 8 of
  // dates. The movie header is the one atom here whose damage fails the whole parse.
  EXPECT_FALSE(parseMovieAtom(Bytes(header.begin(), header.begin() + 20))) << "movie header cut short";
}

TEST(QuickTimeAtomsTest, TrackAtomsBeyondAnyRealMovieAreRefused) {
  // Empty track atoms cost eight bytes of file and far more in memory each: a movie atom full
  // of them is refused past 4096 tracks instead of growing without bound.
  for (const auto& [tracks, parsed] : {std::pair{4096, true}, std::pair{4097, false}}) {
    SCOPED_TRACE(tracks);
    Bytes moov = movieHeader(600, 1);
    for (int i = 0; i < tracks; ++i) {
      const Bytes empty = atom("trak", {});
      moov.insert(moov.end(), empty.begin(), empty.end());
    }
    std::string why;
    const std::optional<MovieAtoms> movie = parseMovieAtom(moov, &why);
    EXPECT_EQ(movie.has_value(), parsed);
    if (movie) {
      EXPECT_EQ(movie->tracks.size(), static_cast<size_t>(tracks));
    } else {
      EXPECT_EQ(why, "its movie atom holds more than 4096 tracks");
    }
  }
}

/// A track of `handler` media whose sample table holds the given atoms.
Bytes trackWithTable(const char (&handler)[5], const Bytes& tables) {
  Bytes hdlr;
  // Covers version, flags and the component type, left zero here where media() writes 'mhlr'; the
  // handler still lands at offset 8.
  put(hdlr, 0, 8);
  put(hdlr, fourCc(handler), 4);
  hdlr.resize(hdlr.size() + 12, 0);
  return atom("trak", atom("mdia", join({atom("hdlr", hdlr), atom("minf", atom("stbl", tables))})));
}

/// A full atom: version and flags 0, then the 32-bit fields.
Bytes table(const char (&type)[5], std::initializer_list<uint64_t> fields) {
  Bytes b;
  put(b, 0, 4);
  for (uint64_t f : fields) put(b, f, 4);
  return atom(type, b);
}

TEST(QuickTimeAtomsTest, SampleTablesMustFitTheFileAndTheBudget) {
  // The file size is only passed as a number, so no file of a million bytes has to exist.
  constexpr uint64_t kFile = 1'000'000, kBudget = uint64_t{1} << 30;
  // One run of 1000 samples, each lasting one time unit. The sound rows need it to count as
  // uncompressed sound.
  const Bytes oneTimeUnit = table("stts", {1, 1000, 1});
  struct Row {
    const char* name;
    Bytes tracks;
    const char* refusal;  ///< a phrase of the reason; null when the tables are believed
  };
  // An 'stsz' table holds a common sample size and a count; a common size of 0 means that a list
  // of sizes follows. Three listed sizes need 12 + 12 = 24 bytes where the body has 20, and five
  // one-byte 'stz2' sizes need 17 where it has 16. In the last row 4,000,000,000 samples in one
  // chunk are counted in pieces of 1024, which gives 3,906,250.
  const Row rows[] = {
      {"a sample for every byte of the file", trackWithTable("vide", table("stsz", {1, 1'000'000})), nullptr},
      {"one sample more than the file's bytes", trackWithTable("vide", table("stsz", {1, 1'000'001})),
       "claims 1000001 samples, more than its 1000000 bytes could hold"},
      // The samples of a file cut short run past its end; those before the cut still play.
      {"large samples past the end of the file", trackWithTable("vide", table("stsz", {524512, 3})), nullptr},
      {"80 million one-byte samples", trackWithTable("vide", table("stsz", {1, 80'000'000})),
       "claims 80000000 samples"},
      {"listed sizes beyond their table", trackWithTable("vide", table("stsz", {0, 3, 10, 20})),
       "lists 3 samples in 20 bytes"},
      {"listed sizes within their table", trackWithTable("vide", table("stsz", {0, 2, 10, 20})), nullptr},
      {"compact sizes beyond their table",
       trackWithTable("vide", atom("stz2", Bytes{0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 5, 1, 2, 3, 4})),
       "lists 5 samples in 16 bytes"},
      {"the second track's claim",
       join({trackWithTable("vide", table("stsz", {1, 10})),
             trackWithTable("vide", table("stsz", {2, 1'000'001}))}),
       "claims 1000001 samples"},
      // Sound of one unit per sample is indexed a chunk at a time, whatever its sample count.
      {"uncompressed sound in chunks",
       trackWithTable("soun", join({oneTimeUnit, table("stsz", {1, 4'000'000'000}),
                                    table("stsc", {1, 1, 2048, 1}), table("stco", {4, 0, 10, 20, 30})})),
       nullptr},
      {"sound chunks claiming more pieces than bytes",
       trackWithTable("soun", join({oneTimeUnit, table("stsz", {1, 1}),
                                    table("stsc", {1, 1, 4'000'000'000u, 1}), table("stco", {1, 0})})),
       "claims 3906250 samples"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string refusal = sampleTableRefusal(join({movieHeader(600, 1), row.tracks}), kFile, kBudget);
    if (row.refusal) {
      EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
  }
  // 2.7 million samples of 48 index bytes each pass a budget of 100 MiB.
  const Bytes many = join({movieHeader(600, 1), trackWithTable("vide", table("stsz", {1, 900'000})),
                           trackWithTable("vide", table("stsz", {1, 900'000})),
                           trackWithTable("vide", table("stsz", {1, 900'000}))});
  // Together the tracks claim 2.7 million samples for a file of a million bytes, yet pass: the
  // limit of one sample per byte holds for each track by itself, while the budget applies to their
  // sum.
  EXPECT_EQ(sampleTableRefusal(many, kFile, uint64_t{200} << 20), "");
  // 2,700,000 × 48 = 129,600,000 bytes, or 123.6 MiB, printed without the fraction.
  EXPECT_EQ(sampleTableRefusal(many, kFile, uint64_t{100} << 20),
            "indexing its 2700000 samples needs 123 MiB, more than the memory budget of 99 MiB");
}

TEST(QuickTimeAtomsTest, MovieFragmentsMustFitTheFileAndTheBudget) {
  // A track run of `count` samples with the given flags and `fields` bytes of fields after the count.
  const auto run = [](uint32_t flags, uint64_t count, size_t fields) {
    // The body is 8 + `fields` bytes, so 400 bytes of fields give the 408 named in the reasons
    // below.
    Bytes b;
    put(b, flags, 4);
    put(b, count, 4);
    b.resize(b.size() + fields, 0);
    return atom("moof", atom("traf", atom("trun", b)));
  };
  const Bytes moov = atom("moov", movieHeader(600, 1));
  const Bytes data = atom("mdat", Bytes(1000, 0));  // the file is 1,000 bytes and a few more
  struct Row {
    const char* name;
    Bytes file;
    const char* refusal;  ///< a phrase of the reason; null when the fragments are believed
  };
  // Flag 0x200 says that each sample lists a 4-byte size, and 0x001 that a 4-byte data offset
  // comes first. So 101 sizes need 404 bytes and overrun the 400 given, as do 100 sizes behind an
  // offset. Without flags nothing is listed and the count is held against the file size instead:
  // two runs of 500 fit in a file of 1,188 bytes.
  const Row rows[] = {
      {"none", join({moov, data}), nullptr},
      {"sizes listed for every sample", join({moov, run(0x200, 100, 400), data}), nullptr},
      {"sizes listed for fewer samples than claimed", join({moov, run(0x200, 101, 400), data}),
       "lists 101 samples in 408 bytes"},
      {"a data offset before the sizes", join({moov, run(0x201, 100, 400), data}),
       "lists 100 samples in 408 bytes"},
      {"samples of the default size, one for every byte", join({moov, run(0, 500, 0), run(0, 500, 0), data}),
       nullptr},
      {"80 million samples of the default size", join({moov, run(0, 80'000'000, 0), data}),
       "its movie fragments claim 80000000 samples, more than its"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(row.file.data(), 1, row.file.size(), file), row.file.size());
    // The stream is still positioned at its end after the write, so the function has to seek for
    // itself before it reads.
    const std::string refusal = fragmentRefusal(file, row.file.size(), uint64_t{1} << 30);
    std::fclose(file);
    if (row.refusal) {
      EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
  }
}

TEST(QuickTimeAtomsTest, MovieAtomFoundBehindLargeAndOpenEndedAtoms) {
  const Bytes moov = join({movieHeader(90000, 1)});
  Bytes large;  // a 64-bit sized media data atom of 24 bytes
  // A size of 1 means that the real size follows the type in 64 bits; the 24 counts the 16-byte
  // header and 8 bytes of data.
  put(large, 1, 4);
  put(large, fourCc("mdat"), 4);
  put(large, 24, 8);
  put(large, 0, 8);
  Bytes openEnded;  // size 0: the atom runs to the end of the file
  put(openEnded, 0, 4);
  put(openEnded, fourCc("moov"), 4);
  openEnded.insert(openEnded.end(), moov.begin(), moov.end());
  struct Row {
    const char* name;
    Bytes file;
    bool found;
  };
  // The last row stops one byte into the 64-bit size that its size of 1 announces, so the header
  // cannot be completed and no movie atom is found.
  const Row rows[] = {
      {"after a 64-bit size", join({atom("ftyp", Bytes(12, 0)), large, atom("moov", moov)}), true},
      {"size 0 to the end", join({large, openEnded}), true},
      {"none", join({atom("ftyp", Bytes(12, 0)), large}), false},
      {"header cut short", Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(row.file.data(), 1, row.file.size(), file), row.file.size());
    const std::optional<Bytes> body = readMovieAtom(file);
    std::fclose(file);
    // Must stop the test on a mismatch, since the body is dereferenced below.
    ASSERT_EQ(body.has_value(), row.found);
    if (row.found) {
      // The answer is the body alone, without the atom's header, which is the form parseMovieAtom
      // takes.
      EXPECT_EQ(*body, moov);
    }
  }
}

}  // namespace
}  // namespace quillon::quicktime
