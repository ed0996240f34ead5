// The reference host's own inputs: WAV files it must read or refuse, and the
// built-in signals the demo and the tests feed the plug-in with.
#include "checks.h"
#include "command_line.h"
#include "refhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Appends the low byte first, as WAV headers and samples are stored: 0x1234 becomes the bytes 34
// 12. Put32 keeps the same order by writing the low half first, so 44100 (0xAC44) becomes 44 AC 00
// 00.
void Put16(std::string &s, uint32_t v) { s += char(v & 255), s += char(v >> 8 & 255); }
void Put32(std::string &s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A WAV file: format tag, channels, bits, and the data chunk's bytes; the
// data chunk may claim more bytes than it holds.
std::string WavBytes(uint16_t format, uint16_t channels, uint16_t bits, const std::string &data,
                     uint32_t claimed = 0) {
  // The chunk is built on its own so that its length can be written ahead of it: the six fields
  // below come to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
  std::string fmt;
  Put16(fmt, format);
  Put16(fmt, channels);
  Put32(fmt, 44100);
  // Bytes per second, then bytes per frame, both derived from the arguments so the header agrees
  // with itself: 16-bit stereo gives 176400 and 4.
  Put32(fmt, 44100 * channels * bits / 8);
  Put16(fmt, channels * bits / 8);
  Put16(fmt, bits);
  std::string body = "WAVEfmt ";
  Put32(body, uint32_t(fmt.size()));
  body += fmt + "data";
  // Zero stands for "the true size", so a caller cannot claim an empty chunk this way; it passes
  // empty data instead.
  Put32(body, claimed ? claimed : uint32_t(data.size()));
  body += data;
  std::string file = "RIFF";
  // Counts what follows this field, from "WAVE" on, and uses the bytes really present even when
  // the data chunk claims more.
  Put32(file, uint32_t(body.size()));
  return file + body;
}

// Goes through a real file, since LoadWav takes a path. Each call writes to the same path, so a
// case's file lasts only until the next call.
bool Load(const std::string &bytes, Wav &wav) {
  const std::string path = TestDir() + "/host_test.wav";
  EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
  std::string error;
  const bool ok = LoadWav(path.c_str(), wav, &error);
  // Checks both outcomes at once: a file that loads must leave the error empty, and a refused one
  // must set it. The refusal tests rely on this and check only the result.
  EXPECT_EQ(ok, error.empty()) << error;
  return ok;
}

// Two stereo frames: left 0x1234 then -1, right 0x7F00 then -32768.
const std::string StereoData = std::string("\x34\x12\x00\x7F\xFF\xFF\x00\x80", 8);

TEST(Wav, StereoKeepsTheHighByteOfEachChannel) {
  Wav wav;
  ASSERT_TRUE(Load(WavBytes(1, 2, 16, StereoData), wav));
  EXPECT_EQ(wav.sampleRate, 44100);
  // A 16-bit sample is cut to its upper byte with the sign kept: 0x1234 gives 0x12, 0xFFFF gives
  // -1, and on the right 0x8000 gives -128.
  EXPECT_EQ(wav.left, (std::vector<int8_t>{0x12, -1}));
  EXPECT_EQ(wav.right, (std::vector<int8_t>{0x7F, -128}));
}

TEST(Wav, MonoFeedsBothChannels) {
  Wav wav;
  // The length is passed because the data starts with a zero byte, at which a plain C string would
  // end. The samples are 0x4000 and 0xC000, hence 0x40 and -64.
  ASSERT_TRUE(Load(WavBytes(1, 1, 16, std::string("\x00\x40\x00\xC0", 4)), wav));
  EXPECT_EQ(wav.left, (std::vector<int8_t>{0x40, -64}));
  EXPECT_EQ(wav.right, wav.left);
}

TEST(Wav, DataChunkLongerThanTheFileIsCut) {
  Wav wav;
  // The chunk claims 2^30 bytes but holds 8, which is two frames of 4 bytes; the size read must
  // come from what is there.
  ASSERT_TRUE(Load(WavBytes(1, 2, 16, StereoData, 1u << 30), wav));
  EXPECT_EQ(wav.left.size(), 2u);
}

TEST(Wav, RefusesWhatIsNotSixteenBitPcm) {
  // This valid file is 52 bytes long: 12 up to "WAVE", 8 of format chunk header, 16 of format, 8
  // of data header and 8 of samples. Cutting at 30 therefore leaves 10 of the 16 format bytes, and
  // cutting at 36 ends right after the format chunk.
  const std::string good = WavBytes(1, 2, 16, StereoData);
  const struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"8-bit", WavBytes(1, 2, 8, StereoData)},
      {"float", WavBytes(3, 2, 16, StereoData)},
      {"six channels", WavBytes(1, 6, 16, StereoData + StereoData + StereoData)},
      {"no samples", WavBytes(1, 2, 16, "")},
      {"cut inside the format chunk", good.substr(0, 30)},
      {"no data chunk", good.substr(0, 36)},
  };
  for (const Case &c : cases) {
    Wav wav;
    EXPECT_FALSE(Load(c.bytes, wav)) << c.what;
  }
}

TEST(Signals, ParseAndFill) {
  const struct Case {
    const char *text;
    bool ok;
    // Compared as an unsigned byte, so a negative level shows as its bit pattern: const:-1 is 255.
    int byte; // every waveform byte, or -1 for a moving signal
  } cases[] = {{"silence", true, 0},    {"full", true, 128},     {"const:64", true, 64},
               {"const:-1", true, 255}, {"const:256", false, 0}, {"const:", false, 0},
               {"music", true, -1},     {"sweep", true, -1},     {"noise", false, 0}};
  for (const Case &c : cases) {
    const TestTrace trace(c.text);
    Signal signal;
    // Fatal on a mismatch, because the fills below need a signal that parsed.
    ASSERT_EQ(ParseSignal(c.text, signal), c.ok);
    if (!c.ok)
      continue;
    unsigned char a[2][576], b[2][576];
    FillWaveform(signal, 5, 25, a);
    FillWaveform(signal, 5, 25, b);
    // Both channels are compared, 2 * 576 = 1152 bytes, after two fills with the same arguments.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "deterministic";
    if (c.byte >= 0) {
      for (int n = 0; n < 576; ++n)
        ASSERT_TRUE(a[0][n] == c.byte && a[1][n] == c.byte) << n;
    } else {
      // Only b is refilled, for the next frame; a still holds frame 5.
      FillWaveform(signal, 6, 25, b);
      EXPECT_NE(std::memcmp(a, b, sizeof a), 0) << "moves from frame to frame";
    }
  }
}

// Parses a command line given as words after the program's name.
bool Parse(std::vector<std::string> words, CommandLine &line, std::string *error = nullptr) {
  // Must come before the pointers are collected, since inserting moves the strings they would
  // point into.
  words.insert(words.begin(), "refhost");
  std::vector<char *> argv;
  // By reference: argv points into the strings of words itself, and pointers into a loop copy
  // would dangle. They hold only until Parse returns.
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  // The count includes the program's name but not the closing null: {"a.dll"} gives 2.
  return ParseCommandLine(int(words.size()), argv.data(), line, error);
}

TEST(CommandLine, DllAloneLists) {
  CommandLine line;
  ASSERT_TRUE(Parse({"a.dll"}, line));
  EXPECT_EQ(line.dll, "a.dll");
  EXPECT_TRUE(line.list);
  EXPECT_EQ(line.module, -1);
  EXPECT_EQ(line.frames, 120);
}

TEST(CommandLine, OptionsBeforeAndAfterTheDll) {
  CommandLine line;
  ASSERT_TRUE(Parse({"--module", "1", "a.dll", "--frames", "30", "--capture", "10,5", "--out", "d",
                     "--rect", "1,2,300,400", "--playing", "5:0,9:1", "--decoder", "--stop-blocks",
                     "--config-first", "110,101", "--marker"},
                    line));
  EXPECT_EQ(line.dll, "a.dll");
  EXPECT_FALSE(line.list);
  EXPECT_EQ(line.module, 1);
  EXPECT_EQ(line.frames, 30);
  // Given as 10,5 but held in a set, so the order on the command line is lost.
  EXPECT_EQ(line.captures, (std::set<int>{5, 10}));
  EXPECT_EQ(line.out, "d");
  const RECT &r = line.options.mainRect;
  EXPECT_TRUE(r.left == 1 && r.top == 2 && r.right == 300 && r.bottom == 400);
  // Fatal, as the next lines index the second entry, 9:1.
  ASSERT_EQ(line.options.playingSchedule.size(), 2u);
  EXPECT_EQ(line.options.playingSchedule[1].fromFrame, 9);
  EXPECT_EQ(line.options.playingSchedule[1].answer, 1);
  EXPECT_TRUE(line.options.decoderThread);
  EXPECT_EQ(line.options.stopWait, StopWait::Block);
  EXPECT_EQ(line.options.configFirst, (std::vector<int>{110, 101}));
  EXPECT_TRUE(line.options.markHost);
  EXPECT_FALSE(line.options.quitThread);
}

TEST(CommandLine, PlayersAndDesktops) {
  CommandLine line;
  ASSERT_TRUE(Parse({"a.dll", "--module", "1", "--getter-calls", "0,1,2", "--plugin-thread",
                     "--relist-at", "5", "--minimise-at", "3", "--restore-at", "6",
                     "--player-folder", "C:\\\xd0\x9f\\x", "--settings", "s.ini"},
                    line));
  EXPECT_EQ(line.options.getterCalls, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(line.options.pluginThread);
  EXPECT_EQ(line.options.relistAtFrame, 5);
  EXPECT_EQ(line.options.minimiseAtFrame, 3);
  EXPECT_EQ(line.options.restoreAtFrame, 6);
  // The two bytes above 0x7F are one UTF-8 letter; the path must come through byte for byte.
  EXPECT_EQ(line.playerFolder, "C:\\\xd0\x9f\\x");
  EXPECT_EQ(line.settings, "s.ini");
}

TEST(CommandLine, CloseInsideALoop) {
  const struct {
    const char *loop;
    LoopOpen open;
    int command;
  } cases[] = {
      {"menu", LoopOpen::Menu, 0}, {"config", LoopOpen::Config, 0}, {"2", LoopOpen::Command, 2}};
  // A word names the menu or the player's own Config, with command 0; a number is taken as the
  // command to send, so "2" gives Command with 2.
  for (const auto &c : cases) {
    const TestTrace trace(c.loop);
    CommandLine line;
    ASSERT_TRUE(Parse({"a.dll", "--module", "0", "--close-in", c.loop, "--quit-thread"}, line));
    EXPECT_TRUE(line.closeInLoop);
    EXPECT_EQ(line.closeIn, c.open);
    EXPECT_EQ(line.closeCommand, c.command);
    EXPECT_TRUE(line.options.quitThread);
  }
}

// --help stands alone or among other words, with or without a DLL.
TEST(CommandLine, HelpNeedsNoDll) {
  for (const std::vector<std::string> &words :
       {std::vector<std::string>{"--help"}, {"a.dll", "--module", "0", "--help"}}) {
    CommandLine line;
    std::string error;
    EXPECT_TRUE(Parse(words, line, &error)) << error;
    EXPECT_TRUE(line.help);
  }
}

TEST(CommandLine, RefusesWhatDoesNotParse) {
  // Several lines are near misses of ones accepted above: --close-in menu fails here for want of
  // --module, --close-in 0 where 2 passes, and --relist-at 0 where 5 passes. The first, empty list
  // leaves just the program's name.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"a.dll", "b.dll"},
      {"--module", "0"},
      {"a.dll", "--module"},
      {"a.dll", "--module", "x"},
      {"a.dll", "--module", "0", "--config", "1"},
      {"a.dll", "--capture", "5,5"},
      {"a.dll", "--capture", "5,"},
      {"a.dll", "--rect", "10,10,5,5"},
      {"a.dll", "--signal", "noise"},
      {"a.dll", "--frame-ms", "0"},
      {"a.dll", "--bogus"},
      {"a.dll", "--settings", "s.ini"},
      {"a.dll", "--getter-calls", "0,,1"},
      {"a.dll", "--relist-at", "0"},
      {"a.dll", "--close-in", "menu"},
      {"a.dll", "--module", "0", "--close-in", "about"},
      {"a.dll", "--module", "0", "--close-in", "0"},
  };
  for (const auto &words : lines) {
    std::string joined;
    for (const std::string &word : words)
      joined += word + " ";
    const TestTrace trace(joined);
    // Fresh for each case, so nothing parsed from an earlier line can affect the next.
    CommandLine line;
    std::string error;
    EXPECT_FALSE(Parse(words, line, &error));
    EXPECT_FALSE(error.empty()) << "says why";
  }
}

} // namespace
