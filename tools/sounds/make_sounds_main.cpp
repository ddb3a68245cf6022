// make_sounds: writes the input method's sounds as WAV files (16-bit mono,
// 44.1 kHz), synthesised here so that no recording ships with the sources:
//
//   make_sounds <folder> <name>...
//
// writes <folder>/<name>.wav for each name. The names are the built-in key
// click sounds (the settings program lists them) and the named sounds of the
// input method ("Frog", "buffer-hide", "buffer-show", "case-closed",
// "open-ended"). An unknown name is an error. The output is the same on
// every run (the noise comes from a fixed seed).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

using Samples = std::vector<double>;

// Deterministic white noise in [-1, 1].
class Noise {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }

 private:
  uint64_t state_ = 0x5a4e564fULL;
};

size_t samplesOf(double seconds) { return static_cast<size_t>(seconds * kRate); }

// Adds `part` into `out` starting at `at` seconds, growing `out` as needed.
void mix(Samples& out, const Samples& part, double at, double gain = 1.0) {
  const size_t start = samplesOf(at);
  if (out.size() < start + part.size()) out.resize(start + part.size(), 0.0);
  for (size_t i = 0; i < part.size(); ++i) out[start + i] += gain * part[i];
}

// A sine sweeping from `from` to `to` Hz over `seconds`, with its partials
// (multiples of the frequency, each with its own level), shaped by an attack
// and an exponential decay of `decay` seconds (time constant).
Samples tone(double from, double to, double seconds, double attack, double decay,
             const std::vector<std::pair<double, double>>& partials = {{1.0, 1.0}}) {
  Samples out(samplesOf(seconds));
  std::vector<double> phase(partials.size(), 0.0);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = from + (to - from) * (t / seconds);
    double v = 0;
    for (size_t p = 0; p < partials.size(); ++p) {
      phase[p] += 2 * kPi * f * partials[p].first / kRate;
      v += partials[p].second * std::sin(phase[p]);
    }
    const double envelope = std::min(1.0, attack > 0 ? t / attack : 1.0) * std::exp(-t / decay);
    out[i] = v * envelope;
  }
  return out;
}

// A burst of noise through a one-pole filter: `brightness` near 1 keeps the
// highs (a sharp click), near 0 only the lows (a thud).
Samples burst(double seconds, double decay, double brightness, Noise& noise) {
  Samples out(samplesOf(seconds));
  double low = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double n = noise.next();
    low += (1.0 - brightness) * 0.5 * (n - low);
    const double v = brightness * n + (1.0 - brightness) * low * 3.0;
    out[i] = v * std::exp(-t / decay);
  }
  return out;
}

// A square-ish wave (odd partials), for game-like sounds.
Samples square(double freq, double seconds, double decay) {
  return tone(freq, freq, seconds, 0.001, decay, {{1, 1.0}, {3, 0.33}, {5, 0.2}, {7, 0.14}});
}

// Notes one after another.
Samples notes(const std::vector<double>& freqs, double step, double length, double decay) {
  Samples out;
  for (size_t i = 0; i < freqs.size(); ++i) {
    mix(out, tone(freqs[i], freqs[i], length, 0.003, decay, {{1, 1.0}, {2, 0.25}, {3, 0.08}}),
        step * static_cast<double>(i));
  }
  return out;
}

Samples keySwitch(double clickDecay, double thockFreq, double gap, Noise& noise) {
  Samples out;
  mix(out, burst(0.012, clickDecay, 0.9, noise), 0.0, 0.9);
  mix(out, tone(thockFreq, thockFreq * 0.8, 0.04, 0.0005, 0.008, {{1, 1.0}, {2.7, 0.3}}), gap, 0.7);
  mix(out, burst(0.03, 0.006, 0.3, noise), gap, 0.5);
  return out;
}

using Recipe = std::function<Samples(Noise&)>;

const std::map<std::string, Recipe>& recipes() {
  static const std::map<std::string, Recipe> all = {
      // The built-in key clicks.
      {"5706", [](Noise& n) { return keySwitch(0.002, 1900, 0.022, n); }},
      {"5707", [](Noise& n) { return keySwitch(0.003, 1500, 0.030, n); }},
      {"aww", [](Noise&) { return tone(620, 360, 0.28, 0.02, 0.12, {{1, 1.0}, {2, 0.5}, {3, 0.3}, {4, 0.15}}); }},
      {"Beep-Tone", [](Noise&) { return tone(1000, 1000, 0.12, 0.004, 1.0); }},
      {"Beep", [](Noise&) { return square(1500, 0.08, 1.0); }},
      {"click", [](Noise& n) { return burst(0.015, 0.0025, 0.95, n); }},
      {"click2",
       [](Noise& n) {
         Samples s = tone(3000, 2600, 0.03, 0.0003, 0.006);
         mix(s, burst(0.01, 0.002, 0.8, n), 0.0, 0.5);
         return s;
       }},
      {"click3",
       [](Noise& n) {
         Samples s = tone(900, 700, 0.05, 0.0005, 0.012, {{1, 1.0}, {2.3, 0.4}});
         mix(s, burst(0.02, 0.004, 0.4, n), 0.0, 0.6);
         return s;
       }},
      {"coins",
       [](Noise&) {
         Samples s;
         mix(s, tone(988, 988, 0.08, 0.002, 0.2, {{1, 1.0}, {2, 0.3}}), 0.0);
         mix(s, tone(1319, 1319, 0.4, 0.002, 0.15, {{1, 1.0}, {2, 0.3}}), 0.075);
         return s;
       }},
      {"thin", [](Noise&) { return tone(4200, 4000, 0.03, 0.0005, 0.008); }},
      {"definite1", [](Noise& n) {
         Samples s = tone(160, 70, 0.25, 0.001, 0.07, {{1, 1.0}, {1.5, 0.2}});
         mix(s, burst(0.02, 0.004, 0.2, n), 0.0, 0.4);
         return s;
       }},
      {"definite2",
       [](Noise&) { return tone(660, 660, 0.6, 0.001, 0.18, {{1, 1.0}, {2.76, 0.5}, {5.4, 0.25}, {8.9, 0.1}}); }},
      {"glass", [](Noise&) { return tone(2093, 2093, 0.45, 0.001, 0.12, {{1, 1.0}, {2, 0.4}, {3, 0.25}, {4.2, 0.1}}); }},
      {"knob",
       [](Noise& n) {
         Samples s;
         mix(s, burst(0.006, 0.0015, 0.9, n), 0.0);
         mix(s, burst(0.006, 0.0015, 0.9, n), 0.012, 0.7);
         return s;
       }},
      {"minecraft",
       [](Noise& n) {
         Samples s = square(210, 0.06, 0.02);
         mix(s, burst(0.03, 0.008, 0.5, n), 0.0, 0.4);
         return s;
       }},
      {"release",
       [](Noise& n) {
         Samples s = tone(1200, 2000, 0.03, 0.0005, 0.007);
         mix(s, burst(0.01, 0.002, 0.7, n), 0.0, 0.6);
         return s;
       }},
      {"served", [](Noise&) { return notes({784, 1047}, 0.09, 0.3, 0.12); }},
      {"short-notice", [](Noise&) { return notes({1047, 1319, 1568}, 0.06, 0.12, 0.05); }},
      {"switch",
       [](Noise& n) {
         Samples s;
         mix(s, burst(0.01, 0.002, 0.85, n), 0.0);
         mix(s, tone(2400, 2200, 0.02, 0.0003, 0.004), 0.0, 0.5);
         mix(s, burst(0.01, 0.002, 0.6, n), 0.04, 0.8);
         mix(s, tone(1700, 1500, 0.02, 0.0003, 0.004), 0.04, 0.5);
         return s;
       }},
      {"u", [](Noise&) { return tone(520, 480, 0.07, 0.004, 0.02, {{1, 1.0}, {2, 0.2}}); }},
      // The input method's named sounds.
      {"Frog",
       [](Noise&) {
         // A croak: a low buzz, its loudness pulsing.
         Samples s = tone(130, 110, 0.28, 0.01, 0.2, {{1, 1.0}, {2, 0.7}, {3, 0.5}, {4, 0.35}, {5, 0.2}});
         for (size_t i = 0; i < s.size(); ++i) {
           const double t = static_cast<double>(i) / kRate;
           s[i] *= 0.55 + 0.45 * std::sin(2 * kPi * 28 * t);
         }
         return s;
       }},
      {"buffer-hide", [](Noise&) { return notes({880, 660}, 0.07, 0.12, 0.05); }},
      {"buffer-show", [](Noise&) { return notes({660, 880}, 0.07, 0.12, 0.05); }},
      {"case-closed", [](Noise&) { return notes({1175, 988, 784}, 0.06, 0.12, 0.05); }},
      {"open-ended", [](Noise&) { return notes({784, 988, 1175}, 0.06, 0.12, 0.05); }},
  };
  return all;
}

// Peak at 0.6 of full scale, 1 ms fade at the end, 16-bit.
std::vector<int16_t> finish(Samples s) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  const double gain = peak > 0 ? 0.6 / peak : 0.0;
  const size_t fade = std::min(s.size(), samplesOf(0.001));
  std::vector<int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    double v = s[i] * gain;
    const size_t fromEnd = s.size() - i;
    if (fromEnd <= fade) v *= static_cast<double>(fromEnd - 1) / static_cast<double>(fade);
    out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return out;
}

void put16(std::ofstream& f, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  f.write(b, 2);
}
void put32(std::ofstream& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool writeWave(const std::string& path, const std::vector<int16_t>& pcm) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  f.write("RIFF", 4);
  put32(f, 36 + data);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, kRate);
  put32(f, kRate * 2);
  put16(f, 2);
  put16(f, 16);
  f.write("data", 4);
  put32(f, data);
  for (int16_t v : pcm) put16(f, static_cast<uint16_t>(v));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_sounds <folder> <name>...\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    auto it = recipes().find(name);
    if (it == recipes().end()) {
      std::fprintf(stderr, "make_sounds: no sound is named \"%s\"\n", name.c_str());
      return 1;
    }
    Noise noise;
    const std::string path = folder + "/" + name + ".wav";
    if (!writeWave(path, finish(it->second(noise)))) {
      std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
