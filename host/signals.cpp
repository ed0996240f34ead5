// The waveforms that the host feeds a module: its signals and the WAV reader.
#include "host_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int SamplesPerRow = 576;
constexpr long MaxWavBytes = 256L << 20;

// ---- Waveforms --------------------------------------------------------------

uint32_t ReadU32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Samples are signed bytes kept in unsigned storage: -1 becomes 255 and -100 becomes 156. Clamping
// comes before rounding, so louder input clips instead of wrapping round, and -128 is not
// produced.
unsigned char ToSample(double value) {
  long rounded = std::lround(std::clamp(value, -127.0, 127.0));
  return static_cast<unsigned char>(static_cast<int8_t>(rounded));
}

// A sine of `bins` cycles per 512 samples: the transform's bin of that number.
double Tone(double bins, int n, double phase) {
  return std::sin(2 * Pi * bins * n / 512.0 + phase);
}

// Uniform in [-1, 1), the same sequence for the same seed.
double Noise(uint32_t &state) {
  // The state wraps modulo 2^32. The result uses its upper 24 bits, since the low bits of such a
  // generator repeat after short periods.
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / double(1 << 23) - 1.0;
}

// Frames of 25 ms: a kick every 16 frames, a bass note every 32, a melody
// note every 8 with four overtones, hi-hat noise on the off-beat that is loud
// enough to lift the whole spectrum, and a slow swell; the channels mix them
// differently.
void FillMusic(int frame, unsigned char out[2][SamplesPerRow]) {
  static const double Melody[8] = {20, 24, 30, 27, 36, 32, 45, 18};
  static const double Bass[4] = {4, 4, 5.5, 3.5};
  // Frames 0 and 1 both give the start of the piece. Everything below depends only on this number,
  // so a frame can be made again, or out of order, with the same samples.
  const int f = std::max(frame - 1, 0);
  const int beat = f % 16;
  // Falls from 1 on the beat to about 0.14 five frames later.
  const double kick = std::exp(-beat / 2.5);
  // Loud in frames 8 to 11 of each 16, falling from 60 to about 8; a faint 3 otherwise.
  const double hat = beat >= 8 && beat < 12 ? 60 * std::exp(-(beat - 8) / 1.5) : 3;
  const double note = Melody[(f / 8) % 8];
  const double noteEnv = std::exp(-(f % 8) / 5.0);
  const double bass = Bass[(f / 32) % 4];
  // Moves between 0.2 and 1.0 over 120 frames.
  const double swell = 0.6 + 0.4 * std::sin(2 * Pi * f / 120.0);
  for (int ch = 0; ch < 2; ++ch) {
    // Each frame and channel gets a seed of its own, so the noise differs between left and right
    // yet repeats from run to run.
    uint32_t seed = (uint32_t(f) * 2 + ch + 1) * 2654435761u;
    const double phase = ch * 0.7;
    const double kickGain = ch ? 45 : 55, melodyGain = ch ? 1.0 : 0.6;
    for (int n = 0; n < SamplesPerRow; ++n) {
      double melody = 0;
      // The amplitude falls with the overtone: 20, 10, 6.7, 5, 4. The highest, 5 times note 45, is
      // bin 225, still below the limit of 256.
      for (int overtone = 1; overtone <= 5; ++overtone)
        melody += 20.0 / overtone * Tone(overtone * note, n, phase);
      double v = kickGain * kick * Tone(2.5, n, phase) + 28 * Tone(bass, n, 0) +
                 melodyGain * noteEnv * melody + hat * Noise(seed);
      out[ch][n] = ToSample(swell * v);
    }
  }
}

void FillSweep(int frame, unsigned char out[2][SamplesPerRow]) {
  // The pitch doubles every 20 frames: bin 1 at frame 1, bin 2 at frame 21, about 247 at frame
  // 160, then bin 1 again.
  const double bins = std::pow(2.0, (std::max(frame - 1, 0) % 160) / 20.0);
  for (int n = 0; n < SamplesPerRow; ++n)
    out[0][n] = out[1][n] = ToSample(100 * Tone(bins, n, 0));
}

void FillFile(const Signal &signal, int frame, int periodMs, unsigned char out[2][SamplesPerRow]) {
  const Wav &wav = signal.wav;
  const int64_t length = int64_t(wav.left.size());
  // Samples between the starts of two frames: 44100 Hz at 25 ms gives 1102, the fraction dropped.
  // At least 1, so the position still advances at very low rates. The row takes 576 samples from
  // there, so neighbouring rows may overlap or leave gaps.
  const int64_t step = std::max<int64_t>(1, int64_t(wav.sampleRate) * periodMs / 1000);
  const int64_t start = int64_t(std::max(frame - 1, 0)) * step;
  for (int n = 0; n < SamplesPerRow; ++n) {
    int64_t i = start + n;
    // Wrapping per sample lets a row run across the end of the file into its start. The length
    // test avoids a division by zero; without looping, the row is filled up with silence.
    if (signal.loop && length > 0)
      i %= length;
    bool inside = i < length;
    out[0][n] = inside ? static_cast<unsigned char>(wav.left[i]) : 0;
    // The index was checked against the left channel only, so both must have the same length, as
    // LoadWav makes them.
    out[1][n] = inside ? static_cast<unsigned char>(wav.right[i]) : 0;
  }
}

bool ReadFile(const char *path, std::vector<uint8_t> &bytes, std::string *error) {
  FILE *file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
  if (!file)
    return Fail(error, std::string("cannot open ") + path);
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  // A failed ftell gives -1 and is refused here, and the size limit is applied before any memory
  // is reserved.
  ok = size >= 0 && size <= MaxWavBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok || Fail(error, std::string("cannot read ") + path + " (or larger than 256 MB)");
}

} // namespace

// ---- Waveform sources -------------------------------------------------------

bool LoadWav(const char *path, Wav &wav, std::string *error) {
  std::vector<uint8_t> d;
  if (!ReadFile(path, d, error))
    return false;
  const size_t size = d.size();
  if (size < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
    return Fail(error, std::string(path) + ": not a RIFF WAVE file");
  const uint8_t *fmt = nullptr, *data = nullptr;
  size_t fmtLength = 0, dataLength = 0;
  // Walks the chunks, each an 8-byte header and its body, in whatever order they come; unknown
  // ones are skipped.
  for (size_t pos = 12; pos + 8 <= size;) {
    const uint8_t *id = d.data() + pos;
    const size_t body = pos + 8;
    const size_t length = ReadU32(id + 4);
    if (!std::memcmp(id, "fmt ", 4)) {
      // The loop condition guarantees that body is at most size, so the subtraction cannot wrap.
      if (length < 16 || length > size - body)
        return Fail(error, std::string(path) + ": broken format chunk");
      fmt = d.data() + body;
      fmtLength = length;
    } else if (!std::memcmp(id, "data", 4)) {
      // Streamed files often leave a wrong length; take what is there.
      data = d.data() + body;
      dataLength = std::min(length, size - body);
    }
    // Leaving here, before the position is advanced, keeps an oversized length from overflowing
    // the sum below.
    if (length >= size - body)
      break;
    // Chunks are padded to an even length: a body of 5 bytes takes up 6.
    pos = body + length + (length & 1);
  }
  if (!fmt || !data)
    return Fail(error, std::string(path) + ": no format or data chunk");
  uint16_t format = ReadU16(fmt);
  if (format == 0xFFFE && fmtLength >= 26) // extensible: the sub-format's tag leads its GUID
    format = ReadU16(fmt + 24);
  const int channels = ReadU16(fmt + 2);
  const uint32_t rate = ReadU32(fmt + 4);
  const int blockAlign = ReadU16(fmt + 12), bits = ReadU16(fmt + 14);
  if (format != 1 || bits != 16 || (channels != 1 && channels != 2) || blockAlign != channels * 2 ||
      rate == 0 || rate > 1000000)
    return Fail(error, std::string(path) + ": not 16-bit PCM, mono or stereo");
  // An incomplete last frame is dropped: 10 bytes of stereo give 2 frames.
  const size_t frames = dataLength / blockAlign;
  if (frames == 0)
    return Fail(error, std::string(path) + ": no samples");
  // From here nothing fails by a check, so a rejected file leaves wav as it was.
  wav.sampleRate = int(rate);
  wav.channels = channels;
  wav.left.resize(frames);
  wav.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t *frame = data + i * blockAlign;
    // Keeps the high byte of each 16-bit sample: 0x1234, stored as 34 12, becomes 0x12. Mono goes
    // to both channels.
    wav.left[i] = static_cast<int8_t>(frame[1]);
    wav.right[i] = static_cast<int8_t>(frame[channels == 2 ? 3 : 1]);
  }
  return true;
}

// Takes a fixed name or "const:" with a decimal number. On false the signal is unchanged.
bool ParseSignal(const char *text, Signal &signal) {
  static const struct {
    const char *name;
    SignalKind kind;
    uint8_t constant;
  } Named[] = {{"music", SignalKind::Music, 0},
               {"silence", SignalKind::Silence, 0},
               {"full", SignalKind::Constant, 128},
               {"sweep", SignalKind::Sweep, 0}};
  for (const auto &named : Named)
    if (!std::strcmp(text, named.name)) {
      signal.kind = named.kind;
      signal.constant = named.constant;
      return true;
    }
  if (std::strncmp(text, "const:", 6))
    return false;
  char *end = nullptr;
  long value = std::strtol(text + 6, &end, 10);
  // Refuses a missing number and trailing text. The range admits signed and unsigned spellings of
  // a byte: -1 and 255 both store 255.
  if (end == text + 6 || *end || value < -128 || value > 255)
    return false;
  signal.kind = SignalKind::Constant;
  signal.constant = static_cast<uint8_t>(value);
  return true;
}

void FillWaveform(const Signal &signal, int frame, int periodMs, unsigned char out[2][576]) {
  switch (signal.kind) {
  case SignalKind::Music:
    FillMusic(frame, out);
    break;
  case SignalKind::Silence:
  case SignalKind::Constant:
    // One call fills both channels, which lie one after the other in the array.
    std::memset(out, signal.kind == SignalKind::Constant ? signal.constant : 0, 2 * SamplesPerRow);
    break;
  case SignalKind::Sweep:
    FillSweep(frame, out);
    break;
  case SignalKind::File:
    FillFile(signal, frame, periodMs, out);
    break;
  // The caller's samples stay as they are.
  case SignalKind::Manual:
    break;
  }
}
