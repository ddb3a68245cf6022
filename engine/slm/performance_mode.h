// How much the machine can spend on decoding: chooses the size of the decoder
// pool and the beam width (5/20, 2/15, 1/15).
#ifndef ZANVO_ENGINE_SLM_PERFORMANCE_MODE_H_
#define ZANVO_ENGINE_SLM_PERFORMANCE_MODE_H_

#include <string_view>

namespace zanvo {

enum class PerformanceMode { STANDARD, BALANCED, LOW_POWER };

inline std::string_view performanceModeName(PerformanceMode mode) {
  switch (mode) {
    case PerformanceMode::STANDARD: return "STANDARD";
    case PerformanceMode::BALANCED: return "BALANCED";
    case PerformanceMode::LOW_POWER: return "LOW_POWER";
  }
  return "STANDARD";
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SLM_PERFORMANCE_MODE_H_
