#include "audio/convert.h"

namespace vokora {

ConversionResult convertInput(ByteSource&, ByteSink&) {
    ConversionResult result;
    result.status = ConversionStatus::unsupported;
    result.reason = "the conversion is not built yet";
    return result;
}

}  // namespace vokora
