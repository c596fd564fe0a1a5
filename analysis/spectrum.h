#pragma once

namespace vokora {

// One complex spectrum value as a column stores it, in single precision.
struct SpectrumValue {
    float re = 0.0f;
    float im = 0.0f;
};

}  // namespace vokora
