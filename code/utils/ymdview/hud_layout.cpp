/*
 * Turns a HudState into a flat list of positioned, coloured strings and draws nothing itself.
 * LayoutHUD wraps the caller's HudLayout in one Writer, then passes it to the left column, the
 * sequence rows, the toggles and the bottom line, so the order of the list is the order of those
 * calls. Key labels, right alignment and centring rely on a font that advances 10 pixels per
 * character. Text is formatted into the layout's own buffers, so the result keeps no pointer into
 * the model.
 */
#include "hud_layout.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "studio.h"
#include "studio_internal.h"

namespace {

constexpr int kLeft = 4;
constexpr int kAdvance = 10;
constexpr int kSequenceRows = 9;
constexpr int kSequenceRowsY = 210;
constexpr int kRowHeight = 16;

// Searched by number, not by position: 21 and 24 have no entry, so number 22 sits at index 20 and
// number 25 at index 22.
const struct {
  int32_t number;
  const char* name;
} kActivities[] = {
    {1, "ACT_V_DRAW"},
    {2, "ACT_V_HOLSTER"},
    {3, "ACT_V_ATTACK"},
    {4, "ACT_V_ATTACK2"},
    {5, "ACT_V_IDLE"},
    {6, "ACT_V_RELOAD"},
    {7, "ACT_V_SPECIAL1"},
    {8, "ACT_V_SPECIAL2"},
    {9, "ACT_V_SPECIAL3"},
    {10, "ACT_IDLE"},
    {11, "ACT_WALK"},
    {12, "ACT_RUN"},
    {13, "ACT_SWIM"},
    {14, "ACT_HOVER"},
    {15, "ACT_HOP"},
    {16, "ACT_LEAP"},
    {17, "ACT_CROUCH"},
    {18, "ACT_CROUCHIDLE"},
    {19, "ACT_RANGE_ATTACK1"},
    {20, "ACT_RANGE_ATTACK2"},
    {22, "ACT_MELEE_ATTACK1"},
    {23, "ACT_MELEE_ATTACK2"},
    {25, "ACT_DIESIMPLE"},
    {26, "ACT_DIEBACKWARD"},
    {27, "ACT_DIEFORWARD"},
    {28, "ACT_DIEVIOLENT"},
    {29, "ACT_DIE_HEADSHOT"},
    {30, "ACT_DIE_GUTSHOT"},
    {31, "ACT_DIE_SITTING"},
    {32, "ACT_TALK"},
    {33, "ACT_STRAFE_LEFT"},
    {34, "ACT_STRAFE_RIGHT"},
    {35, "ACT_VICTORY_DANCE"},
    {36, "ACT_SITTING"},
    {37, "ACT_SITDOWN"},
    {38, "ACT_STANDUP"},
    {39, "ACT_STANDUP_FAST"},
    {40, "ACT_TURN_LEFT"},
    {41, "ACT_TURN_RIGHT"},
    {42, "ACT_FLY"},
    {43, "ACT_SMALL_FLINCH"},
    {44, "ACT_BIG_FLINCH"},
    {45, "ACT_FLINCH_HEAD"},
    {46, "ACT_FLINCH_CHEST"},
    {47, "ACT_FLINCH_STOMACH"},
    {48, "ACT_FLINCH_LEFTARM"},
    {49, "ACT_FLINCH_RIGHTARM"},
    {50, "ACT_FLINCH_LEFTLEG"},
    {51, "ACT_FLINCH_RIGHTLEG"},
    {52, "ACT_RELOAD"},
    {53, "ACT_ARM"},
    {54, "ACT_DISARM"},
    {55, "ACT_COMBAT_IDLE"},
    {56, "ACT_CHOKE"},
    {57, "ACT_STUN"},
    {58, "ACT_SIGNAL1"},
    {59, "ACT_SIGNAL2"},
    {60, "ACT_SIGNAL3"},
    {61, "ACT_LAST"},
};
static_assert(sizeof kActivities / sizeof kActivities[0] == 59, "59 named activities");

class Writer {
 public:
  explicit Writer(HudLayout* layout) : layout_(layout) { layout_->count = 0; }

  // The 5 and 6 count the hidden this pointer as argument 1; adding or removing a parameter before
  // the format means renumbering them.
  void Text(int x, int y, HudColour colour, const char* format, ...)
      __attribute__((format(printf, 5, 6))) {
    // A full layout drops further strings silently. The HUD needs at most 45 of the 80: 15 on the
    // left, 9 rows, 20 toggle pieces and 1 bottom line.
    if (layout_->count == kHudMaxTexts) return;
    HudText& text = layout_->texts[layout_->count++];
    text.x = x;
    text.y = y;
    text.colour = colour;
    va_list args;
    va_start(args, format);
    vsnprintf(text.text, sizeof text.text, format, args);
    va_end(args);
  }

  // A label whose key letter (at `keyIndex` in `label`) is highlighted: the
  // letters before it in `before`, the key in yellow, the rest in white from
  // x + (keyIndex + 1) advances. `rest` is a format for the value.
  template <class... Values>
  void KeyLabel(int x, int y, const char* label, int keyIndex, HudColour before, const char* rest,
                Values... values) {
    // With label "Bu", keyIndex 1 and x = 100, the B goes to 100, the yellow u to 110 and the rest
    // to 120.
    for (int i = 0; i < keyIndex; ++i) Text(x + i * kAdvance, y, before, "%c", label[i]);
    Text(x + keyIndex * kAdvance, y, kHudYellow, "%c", label[keyIndex]);
    Text(x + (keyIndex + 1) * kAdvance, y, kHudWhite, rest, values...);
  }

 private:
  HudLayout* layout_;
};

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

void LayoutActivity(Writer& out, const YMD_Sequence& sequence) {
  // Numbers below 1 count as no activity; a positive one that the table lacks, such as 21, is
  // shown as a bare number.
  if (sequence.activity < 1) {
    out.Text(kLeft, 74, kHudGrey, "Activity: NONE");
  } else if (const char* name = ActivityName(sequence.activity)) {
    out.Text(kLeft, 74, kHudWhite, "Activity: %s", name);
  } else {
    out.Text(kLeft, 74, kHudWhite, "Activity: %i", sequence.activity);
  }
}

void LayoutLeftColumn(Writer& out, const HudState& state) {
  const YMD_Header& header = *state.header;
  out.Text(kLeft, 4, kHudWhite, "%s", state.path);
  out.Text(kLeft, 26, kHudWhite, "Triangles: %i", state.triangleCount);
  out.Text(kLeft, 42, kHudWhite, "Vertices: %i", state.vertexCount);
  out.Text(kLeft, 58, kHudWhite, "Bones: %i", header.boneCount);
  LayoutActivity(out, StudioSequence(&header, state.sequence));
  if (header.flags & YMD_FLAG_WEIGHTED)
    out.KeyLabel(kLeft, 96, "V", 0, kHudWhite, "ertex weighting: %-3s",
                 OnOff(state.flags & STUDIO_WEIGHTING));
  else
    out.Text(kLeft, 96, kHudGrey, "Vertex weighting: N/A");
  out.KeyLabel(kLeft, 118, "M", 0, kHudWhite, "ap: %s", state.mapName);
  // Skin, LOD and sequence are zero-based in the state but counted from one here: skin 0 of 3
  // reads 1/3.
  out.KeyLabel(kLeft, 134, "S", 0, kHudWhite, "kin: %i/%i", state.skin + 1, header.skinFamilyCount);
  out.KeyLabel(kLeft, 150, "L", 0, kHudWhite, "oD: %i/%i", state.lod + 1, state.lodCount);
  out.Text(kLeft, 188, kHudYellow, "Sequence:");
  out.Text(104, 188, kHudWhite, "%i/%i", state.sequence + 1, header.sequenceCount);
}

// Up to nine rows starting four sequences before the current one, wrapping
// modulo the count, fading away from the middle row.
void LayoutSequenceList(Writer& out, const HudState& state) {
  const YMD_Header& header = *state.header;
  const int32_t n = header.sequenceCount;
  // Needed for more than the empty list: with a count of 0 the wrapping loop below would never
  // end.
  if (n < 1) return;
  const int rows = n < kSequenceRows ? n : kSequenceRows;
  const int half = rows / 2;
  const char* format = n > 99 ? "%c[%3i] %s" : n > 9 ? "%c[%2i] %s" : "%c[%i] %s";
  // With 12 sequences and number 2 current, i starts at -2 and wraps to 10, and the rows show 10,
  // 11, 0, 1, 2, 3, 4, 5, 6. From nine sequences up, the current one lands on row 4, the middle.
  int32_t i = state.sequence - 4;
  while (i < 0) i += n;
  for (int r = 0; r < rows; ++r) {
    int32_t shown = i;
    if (i >= n) {
      shown = 0;
      i = 1;
    } else {
      ++i;
    }
    // Each row away from the middle loses 0.2, so nine rows run from 0.2 at the ends to 1 at row
    // 4.
    float alpha = 1.0f - std::fabs((float)(r - half) * 0.2f);
    out.Text(kLeft, kSequenceRowsY + kRowHeight * r, HudColour{1, 1, 1, alpha}, format,
             shown == state.sequence ? '>' : ' ', shown, StudioSequence(&header, shown).label);
  }
}

// Right-aligned: with the "%3s" value field every line ends 10 pixels from
// the right edge, whatever its value.
void LayoutToggles(Writer& out, const HudState& state, int32_t w) {
  const uint32_t flags = state.flags;
  const struct {
    int y;
    const char* letters;  // up to and including the key letter
    const char* rest;
    bool on;
  } lines[] = {
      {26, "Bu", "mpmapping: %3s", state.bumpShown},
      {42, "W", "ireframe: %3s", (flags & STUDIO_WIREFRAME) != 0},
      {58, "Sk", "eleton: %3s", (flags & STUDIO_SKELETON) != 0},
      {74, "H", "itboxes: %3s", (flags & STUDIO_HITBOXES) != 0},
      {90, "B", "box: %3s", (flags & STUDIO_BBOXES) != 0},
      {106, "A", "ttachments: %3s", (flags & STUDIO_ATTACHMENTS) != 0},
      {122, "T", "BN basis: %3s", (flags & STUDIO_TANGENTS) != 0},
      {138, "C", "ollision: %3s", (flags & STUDIO_COLLISION) != 0},
      {154, "R", "agdoll: %3s", (flags & STUDIO_RAGDOLL) != 0},
  };
  for (const auto& line : lines) {
    const int keyIndex = (int)strlen(line.letters) - 1;
    // The format's length equals the printed length only while OnOff returns at most three
    // characters. "Wireframe" gives 1 + 13 = 14, so at w = 800 it starts at 800 - 10 - 140 = 650
    // and ends at 790.
    const int characters = keyIndex + 1 + (int)strlen(line.rest);  // "%3s" prints 3 too
    out.KeyLabel(w - 10 - characters * kAdvance, line.y, line.letters, keyIndex, kHudWhite,
                 line.rest, OnOff(line.on));
  }
}

// 150 and 660 are the pixel widths of the two strings, 15 and 66 characters, and must follow their
// wording. At w = 800 the long one starts at 70.
void LayoutBottomLine(Writer& out, const HudState& state, int32_t w, int32_t h) {
  if (state.header->sequenceCount < 2)
    out.Text((w - 150) >> 1, h - 22, kHudGrey, "[F5] screenshot");
  else
    out.Text((w - 660) >> 1, h - 22, kHudGrey,
             "[SPACE] next sequence   [BACK] previous sequence   [F5] screenshot");
}

}  // namespace

const char* ActivityName(int32_t activity) {
  for (const auto& entry : kActivities)
    if (entry.number == activity) return entry.name;
  return nullptr;
}

void LayoutHUD(const HudState& state, int32_t width, int32_t height, HudLayout* layout) {
  // Built before the null check because its constructor zeroes the count: a reused layout then
  // comes back empty when no model is loaded, instead of keeping the previous frame's strings.
  Writer out(layout);
  if (!state.header) return;
  LayoutLeftColumn(out, state);
  LayoutSequenceList(out, state);
  LayoutToggles(out, state, width);
  LayoutBottomLine(out, state, width, height);
}
