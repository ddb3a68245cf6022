/*
 * Decodes a file's best audio stream into memory and writes it out as a 16-bit WAV file. decode()
 * first needs the function table from ffmpeg(), then sets up demuxer, decoder and resampler in
 * that order. Packets pass from the demuxer to the decoder, drain() takes the frames out, and
 * convert() appends them to one interleaved sample buffer. Once that buffer reaches its limit,
 * reading stops; otherwise decoder and resampler are flushed at the end. The output file is
 * written as the last step, so earlier failures do not touch it.
 */
#include "platform/desk/sound_decoder.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "platform/file_io.h"

namespace zanvo::desk {

// Named, not anonymous: the unity build puts this file beside others of
// its library, which must not see these names.
namespace sound_decoding {

// FFmpeg's libraries are opened on the first decode, not linked: with what
// they need they are about 95 libraries beyond Qt's, which every start of
// the input method and the settings program would otherwise load for a
// format few click sounds use.
#define ZANVO_FFMPEG_FUNCTIONS(X) \
  X(av_log_set_level) X(av_strerror) \
  X(av_channel_layout_default) X(av_channel_layout_copy) X(av_channel_layout_uninit) \
  X(av_frame_alloc) X(av_frame_unref) X(av_frame_free) \
  X(av_packet_alloc) X(av_packet_unref) X(av_packet_free) \
  X(avcodec_alloc_context3) X(avcodec_parameters_to_context) X(avcodec_open2) \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_free_context) \
  X(avformat_open_input) X(avformat_find_stream_info) X(av_find_best_stream) \
  X(av_read_frame) X(avformat_close_input) \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_get_out_samples) X(swr_convert) X(swr_free)

// One pointer for each function in the list above, typed from FFmpeg's own headers, so calls
// through the table are checked like direct ones. A function must be in the list before it can be
// called here.
struct FFmpeg {
#define ZANVO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  ZANVO_FFMPEG_FUNCTIONS(ZANVO_FFMPEG_POINTER)
#undef ZANVO_FFMPEG_POINTER
  std::string error;  // why it could not be loaded; empty when loaded
};

// Loaded once and kept for the process's life (never closed: FFmpeg keeps
// state of its own once used).
const FFmpeg& ffmpeg() {
  // The static is initialised once, even with several threads calling. A failed load is kept too:
  // later calls get the same error without another try.
  static const FFmpeg loaded = [] {
    FFmpeg f;
    std::vector<void*> libraries;
    for (const char* soname : {ZANVO_LIBAVUTIL, ZANVO_LIBAVCODEC, ZANVO_LIBAVFORMAT, ZANVO_LIBSWRESAMPLE}) {
      // RTLD_LOCAL keeps the symbols out of the global lookup, which is why find() searches the
      // handles one by one.
      void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
      if (!library) {
        const char* why = ::dlerror();
        f.error = "FFmpeg cannot be loaded: " + std::string(why ? why : soname);
        return f;
      }
      libraries.push_back(library);
    }
    auto find = [&](const char* name) -> void* {
      for (void* library : libraries) {
        if (void* symbol = ::dlsym(library, name)) return symbol;
      }
      f.error = std::string("FFmpeg cannot be loaded: it lacks ") + name;
      return nullptr;
    };
#define ZANVO_FFMPEG_FIND(name) f.name = reinterpret_cast<decltype(f.name)>(find(#name));
    ZANVO_FFMPEG_FUNCTIONS(ZANVO_FFMPEG_FIND)
#undef ZANVO_FFMPEG_FIND
    // Our callers say what went wrong; FFmpeg's own lines would only repeat it.
    if (f.error.empty()) f.av_log_set_level(AV_LOG_QUIET);
    return f;
  }();
  return loaded;
}

// FFmpeg's release functions take the address of a pointer and set it to null. Here and in the
// structs below they get the operator's own parameter, and unique_ptr does not call a deleter for
// null.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { ffmpeg().avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { ffmpeg().avcodec_free_context(&c); }
};
struct ResamplerFreer {
  void operator()(SwrContext* s) const { ffmpeg().swr_free(&s); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
};

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ffmpeg().av_strerror(code, text, sizeof text);
  return text;
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool failed(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Lowest byte first, whatever the machine's own order: 44100 is 0xAC44, so with four bytes it
// gives 44 AC 00 00.
void putLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A canonical 44-byte RIFF header and the samples.
std::string waveFile(const std::vector<int16_t>& samples, int rate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so 44 header bytes count as 36. For 441 mono
  // samples, dataBytes is 882 and this field 918.
  putLittle(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  putLittle(out, 16, 4);
  putLittle(out, 1, 2);  // PCM
  putLittle(out, static_cast<uint32_t>(channels), 2);
  putLittle(out, static_cast<uint32_t>(rate), 4);
  // Bytes per second, then bytes per sample frame: 44100 Hz stereo gives 176400 and 4.
  putLittle(out, static_cast<uint32_t>(rate * channels * 2), 4);
  putLittle(out, static_cast<uint32_t>(channels * 2), 2);
  putLittle(out, 16, 2);
  out += "data";
  putLittle(out, dataBytes, 4);
  for (int16_t sample : samples) putLittle(out, static_cast<uint16_t>(sample), 2);
  return out;
}

bool decode(const std::string& from, const std::string& to, std::string* error, double maxSeconds) {
  const FFmpeg& ff = ffmpeg();
  if (!ff.error.empty()) return failed(error, from + ": " + ff.error);

  AVFormatContext* opened = nullptr;
  int rc = ff.avformat_open_input(&opened, from.c_str(), nullptr, nullptr);
  if (rc < 0) return failed(error, "cannot open " + from + ": " + averror(rc));
  // Owned only after the open succeeded; on failure avformat_open_input has already freed the
  // context.
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if ((rc = ff.avformat_find_stream_info(format.get(), nullptr)) < 0) {
    return failed(error, from + ": " + averror(rc));
  }
  const AVCodec* codec = nullptr;
  const int stream = ff.av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return failed(error, from + ": no sound in it that can be decoded");

  std::unique_ptr<AVCodecContext, CodecFreer> decoder(ff.avcodec_alloc_context3(codec));
  if (!decoder) return failed(error, "out of memory");
  if ((rc = ff.avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar)) < 0 ||
      (rc = ff.avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
    return failed(error, from + ": " + averror(rc));
  }
  const int rate = decoder->sample_rate;
  // The upper bound also keeps the header's arithmetic within int: 384000 * 2 channels * 2 bytes
  // is 1536000.
  if (rate <= 0 || rate > 384000 || decoder->ch_layout.nb_channels <= 0) {
    return failed(error, from + ": no usable sample rate or channels");
  }
  AVChannelLayout inLayout{};
  // Some streams give only a channel count. The resampler needs to know which channels they are,
  // so the usual layout for that count is assumed.
  if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    ff.av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
  } else {
    ff.av_channel_layout_copy(&inLayout, &decoder->ch_layout);
  }
  const int channels = decoder->ch_layout.nb_channels >= 2 ? 2 : 1;
  AVChannelLayout outLayout{};
  ff.av_channel_layout_default(&outLayout, channels);
  SwrContext* made = nullptr;
  // The rate is the same on both sides, so only sample format and channels change. The resampler
  // keeps its own copies of the layouts, so both can be released right after.
  rc = ff.swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, decoder->sample_fmt, rate, 0,
                           nullptr);
  ff.av_channel_layout_uninit(&inLayout);
  ff.av_channel_layout_uninit(&outLayout);
  std::unique_ptr<SwrContext, ResamplerFreer> resampler(made);
  if (rc < 0 || (rc = ff.swr_init(resampler.get())) < 0) return failed(error, from + ": " + averror(rc));

  std::unique_ptr<AVPacket, PacketFreer> packet(ff.av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(ff.av_frame_alloc());
  if (!packet || !frame) return failed(error, "out of memory");
  // Counted in single samples, not frames: 0.01 seconds at 44100 Hz in stereo is 441 * 2 = 882.
  const size_t limit = static_cast<size_t>(maxSeconds * rate) * static_cast<size_t>(channels);
  std::vector<int16_t> samples;
  bool full = false;

  // Converts `count` samples of `data` (none: what the resampler still holds).
  auto convert = [&](const uint8_t** data, int count) {
    // An upper bound per channel, so the buffer grows by that much first and is cut to what was
    // really written. With room 1056 and got 1024 in stereo, it grows by 2112 and ends 2048
    // longer.
    const int room = ff.swr_get_out_samples(resampler.get(), count);
    if (room <= 0) return true;
    const size_t start = samples.size();
    samples.resize(start + static_cast<size_t>(room) * static_cast<size_t>(channels));
    // Taken after the resize, which may have moved the buffer.
    auto* out = reinterpret_cast<uint8_t*>(samples.data() + start);
    const int got = ff.swr_convert(resampler.get(), &out, room, data, count);
    if (got < 0) return false;
    samples.resize(start + static_cast<size_t>(got) * static_cast<size_t>(channels));
    if (samples.size() >= limit) {
      samples.resize(limit);
      full = true;
    }
    return true;
  };
  // Takes every frame the decoder has ready.
  auto drain = [&]() -> int {
    for (;;) {
      const int got = ff.avcodec_receive_frame(decoder.get(), frame.get());
      // EAGAIN means that the decoder wants another packet, AVERROR_EOF that it has been flushed
      // empty; neither is a failure.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
      if (got < 0) return got;
      const bool ok = convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      ff.av_frame_unref(frame.get());
      if (!ok) return AVERROR(EINVAL);
      if (full) return 0;
    }
  };

  while (!full && (rc = ff.av_read_frame(format.get(), packet.get())) >= 0) {
    // For a packet of another stream, rc keeps the non-negative result of the read and passes the
    // check below. Draining after each packet leaves the decoder ready to accept the next one.
    if (packet->stream_index == stream) rc = ff.avcodec_send_packet(decoder.get(), packet.get());
    ff.av_packet_unref(packet.get());
    // A damaged packet is skipped, as a player would.
    if (rc < 0 && rc != AVERROR_INVALIDDATA) return failed(error, from + ": " + averror(rc));
    if ((rc = drain()) < 0) return failed(error, from + ": " + averror(rc));
  }
  if (!full) {
    // A null packet marks the end of input, which makes the decoder hand over the frames it held
    // back. The resampler is flushed after it, since those frames pass through it first.
    ff.avcodec_send_packet(decoder.get(), nullptr);
    if ((rc = drain()) < 0) return failed(error, from + ": " + averror(rc));
    if (!full && !convert(nullptr, 0)) return failed(error, from + ": cannot convert the samples");
  }
  if (samples.empty()) return failed(error, from + ": no sound in it");
  return writeFileAtomically(to, waveFile(samples, rate, channels), error);
}

}  // namespace sound_decoding

#undef ZANVO_FFMPEG_FUNCTIONS

bool decodeToWave(const std::string& from, const std::string& to, std::string* error, double maxSeconds) {
  return sound_decoding::decode(from, to, error, maxSeconds);
}

}  // namespace zanvo::desk
