// The map's contact sheet: which damaged frames it chooses, the page it writes for a built
// stream (by a fake painter that names the frame it was handed), the line of a page without
// pictures, and the pictures libavcodec draws of every format.
#include "check/export/contact_sheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/export/export_map.h"
#include "check/export/frame_exports.h"
#include "check/export/sheet_choice.h"
#include "cli/map_pictures.h"
#include "dv/format.h"
#include "pictures/frame_picture.h"
#include "pictures/painter.h"
#include "platform/input_file.h"
#include "platform/os/locale.h"
#include "platform/output/export_file.h"
#include "scan/recording.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/fault_disks.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// A frame of the 625/50 layout with `damaged` blocks, a recording's first with `starts`.
struct Built {
  std::int64_t damaged;
  bool starts = false;
};

dv::FormatFrameInfo InfoOf(const Built& built) {
  dv::FormatFrameInfo info;
  info.format = &dv::kDv25_625;
  info.video = dv::CleanVideoCount(dv::kDv25_625);
  info.video.damaged_blocks = static_cast<std::uint32_t>(built.damaged);
  info.damaged_video[0] = info.video.damaged_blocks;
  return info;
}

check::ExportFrame ExportOf(std::int64_t number, const dv::FormatFrameInfo& info, bool starts) {
  check::FrameEvents events;
  if (starts) events.Add(check::FrameEvent::kRecStart);
  check::ExportFrame frame =
      check::ExportFrameOf(number, number * std::int64_t{dv::kFrameSize}, info, events);
  frame.size = dv::kFrameSize;
  return frame;
}

std::vector<std::int64_t> Numbers(const std::vector<check::SheetFrame>& frames) {
  std::vector<std::int64_t> numbers;
  for (const check::SheetFrame& frame : frames) numbers.push_back(frame.number);
  return numbers;
}

TEST(SheetChoiceTest, AllWhileFewThenTheWorstOfEachRecording) {
  const struct {
    const char* what;
    std::size_t limit;
    std::vector<Built> frames;
    std::vector<std::int64_t> chosen;
  } cases[] = {
      {"clean", 3, {{0}, {0}, {0}}, {}},
      {"as many as the limit: all", 3, {{5}, {0}, {1}, {9}}, {0, 2, 3}},
      // One recording: the worst three, the earlier of two alike.
      {"one recording", 3, {{5}, {2}, {7}, {2}, {5}, {1}}, {0, 2, 4}},
      // Three recordings: each one's worst, though the first holds the file's three worst, then
      // the worst of the others.
      {"three recordings",
       4,
       {{9, true}, {8}, {8}, {7}, {1, true}, {2}, {3, true}, {1}},
       {0, 1, 5, 6}},
      // More damaged recordings than places: the worst recordings' worsts.
      {"more recordings than places", 2, {{1, true}, {4, true}, {2, true}, {6, true}, {3}}, {1, 3}},
  };
  for (const auto& c : cases) {
    check::SheetChoice choice(c.limit);
    for (std::size_t n = 0; n < c.frames.size(); ++n) {
      choice.Frame(ExportOf(static_cast<std::int64_t>(n), InfoOf(c.frames[n]), c.frames[n].starts));
    }
    EXPECT_EQ(Numbers(choice.Chosen()), c.chosen) << c.what;
  }
}

// A painter that draws nothing: a picture's pixels are the frame's number, as the built stream
// writes it into the frame, and its PNG names that number, its size and whether it is marked.
// A frame numbered `refused` is refused. Each painter made is counted.
struct FakePainters {
  int made = 0;
  std::int64_t refused = -1;
  std::string unavailable;  // non-empty: no painter, for this reason

  class Painter final : public pictures::FramePainter {
   public:
    explicit Painter(const FakePainters& owner) : owner_(owner) {}
    pictures::Picture FramePicture(dv::Bytes frame, const dv::Format& format,
                                   bool marked) override {
      EXPECT_EQ(frame.size(), format.frame_size());
      const std::int64_t number = NumberIn(frame);
      if (number == owner_.refused) throw pictures::PictureError("no picture of that one");
      pictures::Picture picture{720, 576, 16, 15, {}};
      picture.rgb = AsBytes(fmt::format("{} {}", number, marked ? "marked" : "plain"));
      return picture;
    }
    std::string EncodePng(const pictures::Picture& picture) override {
      // As large as a picture of tape would be: the large ones fill the budget.
      std::string png =
          fmt::format("PNG {} {}x{}", AsText(picture.rgb), picture.width, picture.height);
      png.resize(static_cast<std::size_t>(picture.width * picture.height), '.');
      return png;
    }
    pictures::Picture Scaled(const pictures::Picture& picture, int width, int height) override {
      pictures::Picture scaled = picture;
      scaled.width = width;
      scaled.height = height;
      return scaled;
    }

   private:
    const FakePainters& owner_;
  };

  check::SheetPainterMaker Maker() {
    return cli::MapPictures([this](std::string* why) -> std::unique_ptr<pictures::FramePainter> {
      if (!unavailable.empty()) {
        *why = unavailable;
        return nullptr;
      }
      ++made;
      return std::make_unique<Painter>(*this);
    });
  }

  static constexpr std::size_t kNumberAt = 80 * 6 + 10;  // inside the first video block
  static std::int64_t NumberIn(dv::Bytes frame) {
    std::int64_t number = 0;
    for (int i = 0; i < 4; ++i) number = number << 8 | frame[kNumberAt + i];
    return number;
  }
};

// The data: URI of the fake's PNG of frame `number`.
std::string FakeUri(std::int64_t number, bool marked, int width, int height) {
  std::string png =
      fmt::format("PNG {} {} {}x{}", number, marked ? "marked" : "plain", width, height);
  png.resize(static_cast<std::size_t>(width * height), '.');
  return "data:image/png;base64," + check::Base64(png);
}

class ContactSheetTest : public ::testing::Test {
 protected:
  // A map of the stream of `frames` (their number written into each), read through its file.
  // Its reads again fail from byte `fail_from` on, unless that is negative.
  std::string Map(const std::vector<Built>& frames, check::SheetPainterMaker pictures,
                  std::int64_t fail_from = -1) {
    Bytes stream;
    for (std::size_t n = 0; n < frames.size(); ++n) {
      Bytes frame = MakeFrame();
      for (int i = 0; i < 4; ++i) frame[FakePainters::kNumberAt + i] = n >> (24 - 8 * i) & 0xFF;
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const std::string path = Put(dir_.path() + kSep + "tape.dv", stream);
    FailingDisk disk(path, fail_from);
    disk.failing = fail_from >= 0;
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    check::MapWriter map(std::move(pictures));
    map.FileBegin(path, static_cast<std::int64_t>(stream.size()));
    map.FileOpened(*file);
    for (std::size_t n = 0; n < frames.size(); ++n) {
      const dv::FormatFrameInfo info = InfoOf(frames[n]);
      map.Frame(ExportOf(static_cast<std::int64_t>(n), info, frames[n].starts));
    }
    map.LastFrameSeen();
    map.FileEnd({});
    map.RunEnd({}, 1);
    return map.text();
  }

  TempDir dir_;
};

TEST_F(ContactSheetTest, PageHoldsTheChosenFramesPictures) {
  std::vector<Built> many(60, Built{2});
  many[0].starts = many[30].starts = true;
  many[45].damaged = 40;  // the second recording's worst
  many[3].damaged = 30;   // the first's
  const struct {
    const char* what;
    std::vector<Built> frames;
    std::string heading;  // empty: no sheet
    std::size_t buttons;
    std::vector<std::int64_t> shown;
    std::vector<std::int64_t> left_out;
    std::vector<std::int64_t> large;  // the worst, within the budget
  } cases[] = {
      {"clean", {{0}, {0}}, "", 0, {}, {}, {}},
      {"a few damaged", {{0}, {3}, {0}, {1}}, "Повреждённые кадры: все 2<", 2, {1, 3}, {0}, {1, 3}},
      // Each recording's worst, then the earliest of the others alike: 0 ... 38 but 3.
      {"many",
       many,
       "Худшие повреждённые кадры: 40 из 60 (",
       40,
       {3, 45, 0, 1, 38},
       {39, 59},
       {45, 3, 0}},
  };
  for (const auto& c : cases) {
    FakePainters painters;
    const std::string page = Map(c.frames, painters.Maker());
    if (c.heading.empty()) {
      EXPECT_EQ(page.find("class=\"sheet\""), std::string::npos) << c.what;
      EXPECT_EQ(page.find("<dialog"), std::string::npos) << c.what;
      EXPECT_EQ(painters.made, 0) << c.what << ": no painter for a clean file";
      continue;
    }
    EXPECT_NE(page.find("<h3>" + c.heading), std::string::npos) << c.what;
    EXPECT_EQ(Count(page, "<button type=\"button\" class=\"frame\""), c.buttons) << c.what;
    for (const std::int64_t n : c.shown) {
      EXPECT_NE(page.find(fmt::format("<img src=\"{}\" width=\"128\" height=\"96\" alt=\"Кадр "
                                      "{}, повреждённые блоки закрашены\">",
                                      FakeUri(n, true, 128, 96), n)),
                std::string::npos)
          << c.what << ": frame " << n;
    }
    for (const std::int64_t n : c.left_out) {
      EXPECT_EQ(page.find(fmt::format("aria-label=\"Кадр {},", n)), std::string::npos)
          << c.what << ": frame " << n;
    }
    EXPECT_EQ(Count(page, "data-plain="), c.large.size()) << c.what;
    for (const std::int64_t n : c.large) {
      EXPECT_NE(page.find(fmt::format("data-marked=\"{}\" data-plain=\"{}\"",
                                      FakeUri(n, true, 640, 480), FakeUri(n, false, 640, 480))),
                std::string::npos)
          << c.what << ": frame " << n;
    }
    EXPECT_EQ(Count(page, "data-note="), c.buttons - c.large.size()) << c.what;
    EXPECT_EQ(Count(page, "<dialog"), 1u) << c.what;
    EXPECT_LT(page.size(), 4'000'000u) << c.what;
  }
}

TEST_F(ContactSheetTest, FrameRefusedHasAPlaceholder) {
  FakePainters painters;
  painters.refused = 1;
  const std::string page = Map({{0}, {3}, {0}, {1}}, painters.Maker());
  EXPECT_EQ(Count(page, "<button type=\"button\" class=\"frame\""), 1u);
  EXPECT_NE(page.find("<span class=\"placeholder\">нет изображения: декодер не принял кадр: no "
                      "picture of that one</span><span>кадр 1<br>"),
            std::string::npos);
}

// A frame whose bytes cannot be read again has a box with the OS's reason; the others are drawn.
TEST_F(ContactSheetTest, FrameNotReadAgainHasAPlaceholder) {
  FakePainters painters;
  const std::string page =
      Map({{0}, {3}, {0}, {1}}, painters.Maker(), 2 * std::int64_t{dv::kFrameSize});
  EXPECT_EQ(Count(page, "<button type=\"button\" class=\"frame\""), 1u);
  EXPECT_NE(page.find(fmt::format("<span class=\"placeholder\">нет изображения: не прочитан "
                                  "снова: {}</span><span>кадр 3<br>",
                                  check::os::ErrorText(std::make_error_code(std::errc::io_error)))),
            std::string::npos);
}

// Without a painter the map is the one without pictures but for the line that says why.
TEST_F(ContactSheetTest, NoPainterLeavesTheLineThatSaysWhy) {
  FakePainters painters;
  painters.unavailable = "нет libavcodec";
  const std::vector<Built> frames = {{0}, {3}, {0}, {1}};
  std::string page = Map(frames, painters.Maker());
  const std::string line =
      "<p class=\"no-pictures\">Изображений повреждённых кадров нет: нет "
      "libavcodec.</p>\n";
  const std::size_t at = page.find(line);
  ASSERT_NE(at, std::string::npos);
  page.erase(at, line.size());
  EXPECT_EQ(page, Map(frames, {}));
}

// Through libavcodec, a damaged frame of every format and the same frame cut short: each
// drawn, a thumbnail in its shape on a screen and large pictures, marked and as it plays.
TEST(ContactSheetPicturesTest, EveryFormatDrawn) {
  if (!pictures::CanDrawPictures()) GTEST_SKIP() << "built without libavcodec";
  const struct {
    const char* sample;
    int thumb_height;
    bool cut_found = true;  // whether the scan tells the cut frame: not a 525/60 DV25 one
  } cases[] = {
      {"pal.dv", 96},
      {"ntsc.dv", 96, false},
      {"dvcpro50_625.dv", 96},
      {"dvcprohd_1080i50.dv", 72},
      {"dvcprohd_720p60.dv", 72},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Bytes frame = ReadSample(c.sample);
    const dv::Format* format = dv::FrameFormatAt(frame);
    ASSERT_NE(format, nullptr) << c.sample;
    frame.resize(format->frame_size());
    for (int b = 0; b < 5; ++b) SetSta(frame, VideoBlockOffset(b), 7);
    Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() * 3 / 4));
    const std::string input = Put(dir.path() + kSep + c.sample, Concat({frame, cut}));
    const std::string map_path = dir.path() + kSep + "map.html";
    {
      check::FrameExports exports;
      exports.Add(
          std::make_unique<check::MapWriter>(cli::MapPictures()),
          std::make_unique<check::ExportFile>(
              map_path, check::OsDisk(), check::ExportRules{.recording = check::HoldsDvFrames}));
      MutableOptions options;
      options.options.all_formats = true;
      RecordingDisplay display;
      FixedClock clock;
      check::CheckRun run(dir.path(), options, display, clock);
      run.SetObserver(&exports);
      run.Run({input});
    }
    const std::string page = Slurp(map_path);
    const std::size_t found = c.cut_found ? 2 : 1;
    EXPECT_EQ(Count(page, "<button type=\"button\" class=\"frame\""), found) << c.sample;
    EXPECT_EQ(Count(page, "class=\"frame refused\""), 0u) << c.sample;
    EXPECT_EQ(Count(page, "<img src=\"data:image/png;base64,iVBORw0KGgo"), found) << c.sample;
    EXPECT_EQ(Count(page, fmt::format("width=\"128\" height=\"{}\"", c.thumb_height)), found)
        << c.sample;
    EXPECT_EQ(Count(page, "data-plain=\"data:image/png;base64,iVBORw0KGgo"), found) << c.sample;
  }
}

}  // namespace
