#pragma once

// The input's own frames as mono floats at the input's own rate, full scale 1.0 (the mean of
// the channels): what the pitch and formant tracks analyse, rather than the band-limited
// analysis stream. The frames are those the readers give: the WAV reader's bytes at their full
// width, or libsndfile's canonical 16-bit frames. A float holds 16- and 24-bit samples and the
// mean of two exactly (32-bit ones to 24 bits), at half a double's memory: an hour of 44.1 kHz
// is 635 MB.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/accepted_input.h"
#include "audio/byte_io.h"
#include "audio/frame_reader.h"
#include "audio/input_file.h"
#include "audio/wav_header.h"

namespace vokora {

class MonoDecoder {
  public:
    // A format the WAV reader accepted: 1 to 32 bits in containers of 1 to 4 bytes (8 bits
    // and fewer unsigned), channels side by side in a frame of blockAlign bytes.
    explicit MonoDecoder(const WaveFormat& format);
    std::size_t frameBytes() const { return static_cast<std::size_t>(layout_.blockAlign); }
    // `count` whole frames from `frames` into out[0 .. count).
    void decode(const std::uint8_t* frames, std::size_t count, float* out) const;

  private:
    SampleLayout layout_;
};

// Every whole frame of an opened input, up to accepted.dataLimit bytes or the end of
// `samples`; a trailing partial frame is dropped. `expectedFrames` (0: unknown) sizes the
// result up front.
std::vector<float> readMono(const AcceptedInput& accepted, ByteSource& samples,
                            std::uint64_t expectedFrames = 0);

struct MonoInput {
    std::vector<float> samples;
    std::uint32_t rate = 0;  // frames per second
    StreamRefusal refusal;   // kind none when read
};

// The input at `path` (a regular file that either reader takes), read whole.
MonoInput readMonoInput(const std::string& path);

}  // namespace vokora
