// Frames between monitors and the outside monitor program.
#include "dataaccess/ora/SQLMonitorProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvora {
namespace {

// Drains every frame that is complete so far. It stops at the first incomplete one, leaving its
// bytes in the reader.
std::vector<TMonitorFrame> ReadAll(TMonitorFrameReader& reader) {
  std::vector<TMonitorFrame> frames;
  TMonitorFrame frame;
  while (reader.Next(frame))
    frames.push_back(frame);
  return frames;
}

TEST(MonitorFrames, LayoutIsLengthTypePayload) {
  // A frame is a 4-byte big-endian length, then the type byte, then the payload. The length counts
  // the type byte, so "ab" gives 3.
  EXPECT_EQ(EncodeMonitorFrame(TMonitorFrameType::kLine, "ab"), std::string("\0\0\0\3Lab", 7));
  // A flags payload is two 4-byte big-endian values: 0x61 and then 4.
  EXPECT_EQ(EncodeMonitorFlags(0x61, 4), std::string("\0\0\0\x09"
                                                     "F\0\0\0\x61\0\0\0\x04",
                                                     13));
  // A dropped payload is one 4-byte big-endian value: 258 is written 00 00 01 02.
  EXPECT_EQ(EncodeMonitorDropped(258), std::string("\0\0\0\x05"
                                                   "D\0\0\x01\x02",
                                                   9));
}

TEST(MonitorFrames, ReaderJoinsFramesSplitAnywhere) {
  // A stream of five frames of the four kinds, including an empty line.
  std::string bytes = EncodeMonitorFrame(TMonitorFrameType::kRegister, "calvora") +
                      EncodeMonitorFlags(1 | 32 | 64, 4) +
                      EncodeMonitorFrame(TMonitorFrameType::kLine, "SELECT 1\r\nFROM dual") +
                      EncodeMonitorFrame(TMonitorFrameType::kLine, "") + EncodeMonitorDropped(7);
  // Every chunk size from 1 byte up to the whole stream is tried, so a frame boundary falls at
  // every possible offset.
  for (size_t chunk = 1; chunk <= bytes.size(); ++chunk) {
    TMonitorFrameReader reader;
    std::vector<TMonitorFrame> frames;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
      reader.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
      // Draining after each feed shows that frames appear as soon as their last byte arrives.
      for (TMonitorFrame& f : ReadAll(reader))
        frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 5u) << "chunk " << chunk;
    EXPECT_EQ(frames[0].type, 'R');
    EXPECT_EQ(frames[0].payload, "calvora");
    uint32_t flags = 0, options = 0, dropped = 0;
    EXPECT_TRUE(DecodeMonitorFlags(frames[1].payload, flags, options));
    // 97 is 1 | 32 | 64.
    EXPECT_EQ(flags, 97u);
    EXPECT_EQ(options, 4u);
    EXPECT_EQ(frames[2].payload, "SELECT 1\r\nFROM dual");
    EXPECT_EQ(frames[3].type, 'L');
    EXPECT_EQ(frames[3].payload, "");
    EXPECT_TRUE(DecodeMonitorDropped(frames[4].payload, dropped));
    EXPECT_EQ(dropped, 7u);
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(MonitorFrames, BrokenByImpossibleLengthsAndWrongSizes) {
  // The cases are: a length of 0, which leaves no room for the type byte; a length beyond the
  // largest frame; a flags payload of 4 bytes instead of 8; and a dropped payload of 8 bytes
  // instead of 4.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zero length", std::string("\0\0\0\0", 4)},
      {"longer than allowed", std::string("\x01\0\0\x01"
                                          "L",
                                          5)},
      {"flags of 4 bytes", std::string("\0\0\0\x05"
                                       "F\0\0\0\x01",
                                       9)},
      {"dropped of 8 bytes", std::string("\0\0\0\x09"
                                         "D\0\0\0\0\0\0\0\x01",
                                         13)},
  };
  for (const auto& [what, bytes] : cases) {
    TMonitorFrameReader reader;
    reader.Feed(bytes.data(), bytes.size());
    TMonitorFrame frame;
    EXPECT_FALSE(reader.Next(frame)) << what;
    EXPECT_TRUE(reader.Broken()) << what;
    // A broken reader takes nothing more.
    std::string good = EncodeMonitorFrame(TMonitorFrameType::kLine, "x");
    // Once broken, a reader stays broken even when a valid frame follows.
    reader.Feed(good.data(), good.size());
    EXPECT_FALSE(reader.Next(frame)) << what;
  }
}

TEST(MonitorFrames, UnknownTypesPassAndTheLargestFrameIsRead) {
  std::string bytes =
      EncodeMonitorFrame(static_cast<TMonitorFrameType>('Z'), "later") +
      EncodeMonitorFrame(TMonitorFrameType::kLine, std::string(kMaxMonitorFrame - 1, 'x'));
  TMonitorFrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  auto frames = ReadAll(reader);
  ASSERT_EQ(frames.size(), 2u);
  // An unknown type is passed on as it stands rather than breaking the reader.
  EXPECT_EQ(frames[0].type, 'Z');
  EXPECT_EQ(frames[1].payload.size(), kMaxMonitorFrame - 1);
  EXPECT_FALSE(reader.Broken());
}

}  // namespace
}  // namespace calvora
