// Frames between SQL monitors and the outside monitor program, as either
// side reads them from a peer it cannot trust. The first byte chooses the
// sizes of the pieces the rest arrives in. Whatever arrives, the frames read
// are the bytes read, the same in any pieces, and a reader that stops short
// either holds an unfinished frame or says the conversation is broken.
#include <algorithm>
#include <string>
#include <vector>

#include "dataaccess/ora/SQLMonitorProtocol.h"
#include "fuzz/FuzzSupport.h"

using namespace calvora;

namespace {

struct Outcome {
  std::vector<TMonitorFrame> frames;
  bool broken = false;
};

Outcome Read(std::string_view bytes, size_t piece) {
  Outcome outcome;
  TMonitorFrameReader reader;
  TMonitorFrame frame;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    size_t n = std::min(piece, bytes.size() - at);
    reader.Feed(bytes.data() + at, n);
    while (reader.Next(frame))
      outcome.frames.push_back(frame);
  }
  outcome.broken = reader.Broken();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const size_t piece = 1 + input.Byte() % 64;
  const std::string_view bytes = input.Rest();

  Outcome whole = Read(bytes, bytes.size() + 1);
  Outcome pieces = Read(bytes, piece);
  fuzz::Check(whole.broken == pieces.broken, "pieces change whether the conversation broke");
  fuzz::Check(whole.frames.size() == pieces.frames.size(), "pieces change the frames");

  std::string again;
  for (size_t i = 0; i < whole.frames.size(); ++i) {
    const TMonitorFrame& f = whole.frames[i];
    fuzz::Check(f.type == pieces.frames[i].type && f.payload == pieces.frames[i].payload,
                "pieces change a frame");
    fuzz::Check(f.payload.size() < kMaxMonitorFrame, "a frame longer than allowed");
    uint32_t a = 0, b = 0;
    if (f.type == 'F') fuzz::Check(DecodeMonitorFlags(f.payload, a, b), "flags of a wrong size");
    if (f.type == 'D') fuzz::Check(DecodeMonitorDropped(f.payload, a), "count of a wrong size");
    again += EncodeMonitorFrame(static_cast<TMonitorFrameType>(f.type), f.payload);
  }
  fuzz::Check(bytes.substr(0, again.size()) == again, "frames are not the bytes read");
  if (!whole.broken) {
    // What is left must be an unfinished frame.
    std::string_view rest = bytes.substr(again.size());
    if (rest.size() >= 4) {
      uint32_t length = 0;
      for (int i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<uint8_t>(rest[static_cast<size_t>(i)]);
      fuzz::Check(length >= 1 && length <= kMaxMonitorFrame && rest.size() - 4 < length,
                  "a complete frame was left unread");
    }
  }
  return 0;
}
