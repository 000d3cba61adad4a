// What the HUD says, where and in which colour, for model states chosen to
// hit every rule of the layout.
#include "hud_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio.h"

namespace {

// A processed-image stand-in: a header followed by its sequence records.
class HudModel {
 public:
  // sequenceCount must lie between 0 and 100: the image has room for 100 records and the loop
  // below labels each one with no check. The vector starts zeroed, so fields not set here read 0,
  // among them the activity of each sequence.
  explicit HudModel(int sequenceCount) : image_(sizeof(YMD_Header) + 100 * sizeof(YMD_Sequence)) {
    Header().sequenceCount = sequenceCount;
    Header().sequenceOffset = sizeof(YMD_Header);
    Header().boneCount = 4;
    Header().skinFamilyCount = 3;
    Header().flags = YMD_FLAG_WEIGHTED;
    for (int i = 0; i < sequenceCount; ++i) snprintf(Sequence(i).label, 64, "seq%d", i);
    // The third and fourth values are the triangle and vertex counts. Then come sequence 0, skin
    // 1, level of detail 0 and two levels in all, with the indices counted from zero: skin 1 of 3
    // families reads "2/3" on screen. Display flags start at 0 and bump mapping starts shown.
    state = HudState{&Header(), "models/walker.ymd", 120, 98, 0, 1, 0, 2, "normal", 0, true};
  }
  YMD_Header& Header() { return *reinterpret_cast<YMD_Header*>(image_.data()); }
  // The records are taken to start right after the header, the same place as the sequenceOffset
  // stored by the constructor. The index is not checked against the 100 records.
  YMD_Sequence& Sequence(int i) {
    return reinterpret_cast<YMD_Sequence*>(image_.data() + sizeof(YMD_Header))[i];
  }
  // Works from the state and header as they stand at the call, so a test changes those first and
  // asks for a layout afterwards. Each call fills a new HudLayout.
  HudLayout Layout(int width = 800, int height = 600) const {
    HudLayout layout;
    LayoutHUD(state, width, height, &layout);
    return layout;
  }

  // The header in here points into image_ of the same object. A copied HudModel would still point
  // at the image of the one it was copied from, so the tests build each model in place.
  HudState state;

 private:
  std::vector<uint8_t> image_;
};

// One drawn piece of text. A line with a key letter in it is drawn as several pieces, and each
// needs an Expected of its own.
struct Expected {
  std::string text;
  int x, y;
  HudColour colour;
};

// Matches the exact position and returns the first text found there, or null. The pointer leads
// into the layout passed in and is good only as long as that layout lives.
const HudText* Find(const HudLayout& layout, int x, int y) {
  for (int i = 0; i < layout.count; ++i)
    if (layout.texts[i].x == x && layout.texts[i].y == y) return &layout.texts[i];
  return nullptr;
}

// Looks only for the listed texts; others in the layout are ignored. A test that wants a place to
// be empty has to check Find for null itself.
void ExpectTexts(const HudLayout& layout, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    const HudText* text = Find(layout, e.x, e.y);
    // A missing text ends this helper, since the next lines read through the pointer. The rest of
    // the list then goes unchecked, but the calling test carries on.
    ASSERT_NE(text, nullptr) << e.text << " at " << e.x << ", " << e.y;
    EXPECT_EQ(std::string(text->text), e.text) << "at " << e.x << ", " << e.y;
    EXPECT_FLOAT_EQ(text->colour.r, e.colour.r) << e.text;
    EXPECT_FLOAT_EQ(text->colour.g, e.colour.g) << e.text;
    EXPECT_FLOAT_EQ(text->colour.b, e.colour.b) << e.text;
    EXPECT_FLOAT_EQ(text->colour.a, e.colour.a) << e.text;
  }
}

// The other fields of the state stay filled in, so the null header alone must keep the layout
// empty.
TEST(HudLayout, NothingWithoutAModel) {
  HudModel model(1);
  model.state.header = nullptr;
  EXPECT_EQ(model.Layout().count, 0);
}

// A character is 10 pixels wide, so a key letter at x 4 is followed by its rest at 14. "Sequence:"
// has nine characters and ends at 94, which leaves one blank before "1/3" at 104. Lines within a
// group are 16 pixels apart, and a new group starts 22 or 38 pixels below the last line.
TEST(HudLayout, LeftColumnWithKeyLettersHighlighted) {
  HudModel model(3);
  model.Sequence(0).activity = 10;
  model.state.flags = STUDIO_WEIGHTING;
  ExpectTexts(model.Layout(), {
                                  {"models/walker.ymd", 4, 4, kHudWhite},
                                  {"Triangles: 120", 4, 26, kHudWhite},
                                  {"Vertices: 98", 4, 42, kHudWhite},
                                  {"Bones: 4", 4, 58, kHudWhite},
                                  {"Activity: ACT_IDLE", 4, 74, kHudWhite},
                                  {"V", 4, 96, kHudYellow},
                                  {"ertex weighting: ON ", 14, 96, kHudWhite},
                                  {"M", 4, 118, kHudYellow},
                                  {"ap: normal", 14, 118, kHudWhite},
                                  {"S", 4, 134, kHudYellow},
                                  {"kin: 2/3", 14, 134, kHudWhite},
                                  {"L", 4, 150, kHudYellow},
                                  {"oD: 1/2", 14, 150, kHudWhite},
                                  {"Sequence:", 4, 188, kHudYellow},
                                  {"1/3", 104, 188, kHudWhite},
                              });
}

// Activities of zero or less read NONE in grey. A positive one shows its name where it has one and
// its plain number otherwise: 21 and 24 fall in gaps between named values, and 62 is one past the
// last name.
TEST(HudLayout, ActivityAndWeightingLines) {
  struct Case {
    int32_t activity;
    int32_t headerFlags;
    uint32_t displayFlags;
    // weightingLine names just one piece of that line: the V at x 4, the rest at x 14, or the
    // whole grey N/A text at x 4.
    Expected activityLine, weightingLine;
  } cases[] = {
      {0, 1, 0, {"Activity: NONE", 4, 74, kHudGrey}, {"ertex weighting: OFF", 14, 96, kHudWhite}},
      {-3,
       0,
       STUDIO_WEIGHTING,  // no weights in the model: N/A whatever the flag says
       {"Activity: NONE", 4, 74, kHudGrey},
       {"Vertex weighting: N/A", 4, 96, kHudGrey}},
      {21, 0, 0, {"Activity: 21", 4, 74, kHudWhite}, {"Vertex weighting: N/A", 4, 96, kHudGrey}},
      {24, 1, 0, {"Activity: 24", 4, 74, kHudWhite}, {"ertex weighting: OFF", 14, 96, kHudWhite}},
      {1, 1, 0, {"Activity: ACT_V_DRAW", 4, 74, kHudWhite}, {"V", 4, 96, kHudYellow}},
      {23, 1, 0, {"Activity: ACT_MELEE_ATTACK2", 4, 74, kHudWhite}, {"V", 4, 96, kHudYellow}},
      {25, 1, 0, {"Activity: ACT_DIESIMPLE", 4, 74, kHudWhite}, {"V", 4, 96, kHudYellow}},
      {61, 1, 0, {"Activity: ACT_LAST", 4, 74, kHudWhite}, {"V", 4, 96, kHudYellow}},
      {62, 1, 0, {"Activity: 62", 4, 74, kHudWhite}, {"V", 4, 96, kHudYellow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activity);
    HudModel model(1);
    model.Sequence(0).activity = c.activity;
    model.Header().flags = c.headerFlags;
    model.state.flags = c.displayFlags;
    HudLayout layout = model.Layout();
    ExpectTexts(layout, {c.activityLine, c.weightingLine});
    // N/A is drawn as one piece from x 4, with no key letter split off, so nothing may start at
    // 14.
    if (!c.headerFlags) {
      EXPECT_EQ(Find(layout, 14, 96), nullptr);
    }
  }
}

// Rows start four sequences back, modulo the count; '>' marks the current
// one; alphas fade by 0.2 a row from the middle row.
TEST(HudLayout, SequenceListRows) {
  // rows lists the texts from the top down and alphas holds one value for each. With 20 sequences
  // and 1 current, the first row is 1 - 4 = -3, which wraps to 17. With 3 and 0 current, -4 has to
  // wrap twice to reach 2. The index is padded to the digits of the count, so 100 sequences give
  // three places although the highest index is 99.
  struct Case {
    int count, current;
    std::vector<std::string> rows;
    std::vector<float> alphas;
  } cases[] = {
      {1, 0, {">[0] seq0"}, {1.0f}},
      {3, 0, {" [2] seq2", ">[0] seq0", " [1] seq1"}, {0.8f, 1.0f, 0.8f}},
      // Fewer than 9: the current one need not sit in the middle.
      {4, 3, {">[3] seq3", " [0] seq0", " [1] seq1", " [2] seq2"}, {0.6f, 0.8f, 1.0f, 0.8f}},
      {20,
       1,
       {" [17] seq17", " [18] seq18", " [19] seq19", " [ 0] seq0", ">[ 1] seq1", " [ 2] seq2",
        " [ 3] seq3", " [ 4] seq4", " [ 5] seq5"},
       {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f}},
      {100,
       99,
       {" [ 95] seq95", " [ 96] seq96", " [ 97] seq97", " [ 98] seq98", ">[ 99] seq99",
        " [  0] seq0", " [  1] seq1", " [  2] seq2", " [  3] seq3"},
       {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f}},
      {9,
       8,
       {" [4] seq4", " [5] seq5", " [6] seq6", " [7] seq7", ">[8] seq8", " [0] seq0", " [1] seq1",
        " [2] seq2", " [3] seq3"},
       {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " sequences, current " << c.current);
    HudModel model(c.count);
    model.state.sequence = c.current;
    HudLayout layout = model.Layout();
    // The middle row is rows / 2, whichever row has the '>'. With 4 sequences and 3 current, the
    // marker is on row 0 while row 2 has alpha 1.
    for (size_t r = 0; r < c.rows.size(); ++r)
      ExpectTexts(layout, {{c.rows[r], 4, 210 + 16 * int(r), HudColour{1, 1, 1, c.alphas[r]}}});
    // The place below the last row must be empty. This catches a list that repeats sequences to
    // fill nine rows, or one that goes on past nine.
    EXPECT_EQ(Find(layout, 4, 210 + 16 * int(c.rows.size())), nullptr);
  }
}

// A current sequence out of range reads sequence 0, as the model does.
TEST(HudLayout, OutOfRangeSequenceShowsSequence0sActivity) {
  HudModel model(3);
  // Sequences 1 and 2 keep activity 0 and would read NONE, so ACT_IDLE can only come from sequence
  // 0.
  model.Sequence(0).activity = 10;
  // 3 is the first index past the end of three sequences, and -1 is below the start.
  for (int32_t sequence : {3, -1}) {
    model.state.sequence = sequence;
    ExpectTexts(model.Layout(), {{"Activity: ACT_IDLE", 4, 74, kHudWhite}});
  }
}

TEST(HudLayout, NoSequenceRowsForAnEmptyList) {
  HudModel model(1);
  // The first row is found modulo the count, so a count of zero must be caught before that
  // division.
  model.Header().sequenceCount = 0;
  model.state.sequence = 0;
  HudLayout layout = model.Layout();
  EXPECT_EQ(Find(layout, 4, 210), nullptr);
}

// Every toggle line ends 10 pixels from the right edge, ON or OFF alike.
TEST(HudLayout, RightColumnOfToggles) {
  // The pieces are 10 pixels a character here too. "mpmapping: OFF" has 14 characters and starts
  // at w - 150, so it ends at w - 10. ON has an extra blank in front, which makes it as wide as
  // OFF and keeps the line from shifting when toggled.
  HudModel model(1);
  model.state.flags = STUDIO_SKELETON | STUDIO_BBOXES | STUDIO_RAGDOLL | STUDIO_WIREFRAME;
  model.state.bumpShown = false;
  const int w = 640;
  const HudColour white = kHudWhite, yellow = kHudYellow;
  ExpectTexts(model.Layout(w, 480), {
                                        {"B", w - 170, 26, white},
                                        {"u", w - 160, 26, yellow},
                                        {"mpmapping: OFF", w - 150, 26, white},
                                        {"W", w - 150, 42, yellow},
                                        {"ireframe:  ON", w - 140, 42, white},
                                        {"S", w - 140, 58, white},
                                        {"k", w - 130, 58, yellow},
                                        {"eleton:  ON", w - 120, 58, white},
                                        {"H", w - 140, 74, yellow},
                                        {"itboxes: OFF", w - 130, 74, white},
                                        {"B", w - 100, 90, yellow},
                                        {"box:  ON", w - 90, 90, white},
                                        {"A", w - 170, 106, yellow},
                                        {"ttachments: OFF", w - 160, 106, white},
                                        {"T", w - 150, 122, yellow},
                                        {"BN basis: OFF", w - 140, 122, white},
                                        {"C", w - 150, 138, yellow},
                                        {"ollision: OFF", w - 140, 138, white},
                                        {"R", w - 130, 154, yellow},
                                        {"agdoll:  ON", w - 120, 154, white},
                                    });
  // Inverting all the bits swaps every flag at once. The bump state is kept outside the flags and
  // has to be switched separately.
  model.state.flags = ~model.state.flags;
  model.state.bumpShown = true;
  ExpectTexts(model.Layout(w, 480), {
                                        {"mpmapping:  ON", w - 150, 26, white},
                                        {"ireframe: OFF", w - 140, 42, white},
                                        {"itboxes:  ON", w - 130, 74, white},
                                        {"ttachments:  ON", w - 160, 106, white},
                                        {"BN basis:  ON", w - 140, 122, white},
                                        {"ollision:  ON", w - 140, 138, white},
                                    });
}

// "[F5] screenshot" has 15 characters, or 150 pixels, and (800 - 150) / 2 gives 325. The long line
// has 66 characters and starts at 70. In a width of 601 it is wider than the window and half the
// difference is -29.5; the expected start is -30, not the -29 that truncating towards zero would
// give.
TEST(HudLayout, BottomLineCentredForTheAdvance) {
  struct Case {
    int sequences, width;
    Expected line;
  } cases[] = {
      {1, 800, {"[F5] screenshot", 325, 578, kHudGrey}},
      {0, 800, {"[F5] screenshot", 325, 578, kHudGrey}},
      {2,
       800,
       {"[SPACE] next sequence   [BACK] previous sequence   [F5] screenshot", 70, 578, kHudGrey}},
      {2,
       601,
       {"[SPACE] next sequence   [BACK] previous sequence   [F5] screenshot", -30, 578, kHudGrey}},
      {1, 151, {"[F5] screenshot", 0, 578, kHudGrey}},
  };
  for (const Case& c : cases) {
    // The model is built with at least one sequence, and the line below then sets the count under
    // test, which may be 0.
    HudModel model(c.sequences < 1 ? 1 : c.sequences);
    model.Header().sequenceCount = c.sequences;
    ExpectTexts(model.Layout(c.width, 600), {c.line});
  }
}

TEST(HudLayout, LongPathIsShownWhole) {
  HudModel model(1);
  // With its terminator the path takes 260 bytes. At 10 pixels a character it runs far past the
  // 800 pixel window, yet it must not be cut.
  std::string path(259, 'p');
  model.state.path = path.c_str();
  ExpectTexts(model.Layout(), {{path, 4, 4, kHudWhite}});
}

}  // namespace
