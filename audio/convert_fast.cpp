#include "audio/convert_internal.h"

namespace vokora::detail {

bool runFastLoop(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup) {
    return runLiteralLoop(frames, out, setup);
}

}  // namespace vokora::detail
