// Local windows, frames, boxes and screen snapshots on the local console.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localcon.h"
#include "localcon_fixture.h"
#include "pc/runtime/console.h"

namespace door {
namespace {

namespace rt = pc::rt;
using testing::Caller;
using testing::FillPattern;
using testing::Image;
using testing::MirrorPc;

const WindowColours kBlueWindow{15, 1, 14, 4};  // inside white on blue, frame yellow on red

TEST(BoxChars, FourGlyphSets) {
  struct Case {
    bool v, h;
    // Glyphs are listed as the corners (top left, top right, bottom left, bottom right), vertical,
    // horizontal, then the left, right, top and bottom tees and the cross. The first flag doubles
    // the vertical lines and the second the horizontal ones, so {false, true} pairs 179 (single
    // vertical) with 205 (double horizontal).
    uint8_t glyphs[11];
  };
  const Case cases[] = {
      {false, false, {218, 191, 192, 217, 179, 196, 195, 180, 194, 193, 197}},
      {true, true, {201, 187, 200, 188, 186, 205, 204, 185, 203, 202, 206}},
      {false, true, {213, 184, 212, 190, 179, 205, 198, 181, 209, 207, 216}},
      {true, false, {214, 183, 211, 189, 186, 196, 199, 182, 210, 208, 215}},
  };
  for (const Case& c : cases) {
    BoxChars b;
    b.Init(c.v, c.h);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(b.Glyph(i), c.glyphs[i]) << c.v << c.h << " glyph " << i;
    // An index on either side of 0 to 10 yields a blank.
    EXPECT_EQ(b.Glyph(11), ' ');
    EXPECT_EQ(b.Glyph(-1), ' ');
  }
}

TEST(LocalWindow, CentredWindowFrameShadowAndInside) {
  MirrorPc pc(Caller::kLocal);
  pc.Run([&] {
    FillPattern(pc.screen());
    const testing::ScreenImage before = Image(pc.screen());
    auto* w = new LocalWindow;
    // A position of -1, -1 asks for a centred window. With 20 columns on an 80-column screen, 29
    // columns stay free on the left and 31 on the right, so an even split leans left by one.
    w->Open(-1, -1, 20, 7, "Hi", 1, kBlueWindow, 2, 2, false);
    EXPECT_EQ(w->left, 30);
    EXPECT_EQ(w->right, 49);
    EXPECT_EQ(w->top, 8);
    EXPECT_EQ(w->bottom, 14);
    EXPECT_EQ(w->InnerWidth(), 18);
    EXPECT_EQ(w->InnerHeight(), 5);

    // An attribute is background * 16 + foreground: yellow (14) on red (4) gives 0x4E for the
    // frame, white (15) on blue (1) gives 0x1F for the inside.
    const uint8_t frame = 0x4E, inside = 0x1F;
    EXPECT_EQ(pc.Cell1(30, 8).ch, 201);
    EXPECT_EQ(pc.Cell1(49, 8).ch, 187);
    EXPECT_EQ(pc.Cell1(30, 14).ch, 200);
    EXPECT_EQ(pc.Cell1(49, 14).ch, 188);
    EXPECT_EQ(pc.Cell1(30, 11).ch, 186);
    EXPECT_EQ(pc.Cell1(40, 14).ch, 205);
    EXPECT_EQ(pc.Cell1(30, 8).attr, frame);
    EXPECT_EQ(pc.Cell1(31, 9), (pc::bios::Cell{' ', inside}));
    EXPECT_EQ(pc.Cell1(48, 13), (pc::bios::Cell{' ', inside}));
    // " Hi " centred: column (18 - 2) / 2 + 1 = 9 of the frame.
    EXPECT_EQ(pc.screen().Text(7, 29 + 8, 4), " Hi ");

    // Shadow: columns 50-51 on rows 9-14, row 15 from column 32 to 51;
    // characters kept, attribute 8. Nothing else outside the frame changed.
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const bool inFrame = row >= 8 && row <= 14 && col >= 30 && col <= 49;
        // The shadow is shifted two columns right and one row down from the frame, so row 8 has
        // none and row 15 starts at column 32.
        const bool shadow =
            (row >= 9 && row <= 14 && (col == 50 || col == 51)) || (row == 15 && col >= 32 && col <= 51);
        if (inFrame) continue;
        // The image strings hold the screen row by row, 80 characters each, from zero-based row
        // and column.
        const size_t i = size_t((row - 1) * 80 + (col - 1));
        pc::bios::Cell c = pc.Cell1(col, row);
        EXPECT_EQ(c.ch, uint8_t(before.text[i])) << col << "," << row;
        EXPECT_EQ(c.attr, shadow ? 0x08 : uint8_t(before.attrs[i])) << col << "," << row;
      }
    }
    // Writing goes inside, in the inside colours.
    EXPECT_EQ(rt::WhereX(), 1);
    EXPECT_EQ(rt::WhereY(), 1);
    EXPECT_EQ(rt::TextAttr(), inside);
    // WindMin and WindMax pack a zero-based row in the high byte and column in the low byte. The
    // inside runs from column 31, row 9 to column 48, row 13, which gives (8, 30) and (12, 47).
    EXPECT_EQ(rt::WindMin(), (8 << 8) | 30);
    EXPECT_EQ(rt::WindMax(), (12 << 8) | 47);
    w->Close();
  });
}

// The second window overlaps the first, so it has to close first: what lies under it includes part
// of the first window. The image comparison covers characters, attributes and the cursor position,
// so a leftover shadow would fail it too.
TEST(LocalWindow, NestedWindowsClosedInReverseRestoreTheScreenExactly) {
  MirrorPc pc(Caller::kLocal);
  pc.Run([&] {
    FillPattern(pc.screen());
    rt::GotoXY(12, 5);
    rt::SetTextAttr(0x2A);
    const testing::ScreenImage before = Image(pc.screen());
    auto* a = new LocalWindow;
    a->Open(5, 3, 40, 12, "First", 0, kBlueWindow, 1, 1, true);
    rt::Write("inside the first window");
    auto* b = new LocalWindow;
    b->Open(-1, -1, 30, 8, "Second", 2, WindowColours{0, 7, 0, 7}, 2, 1, false);
    rt::Write("and the second");
    EXPECT_TRUE(pc.screen().CursorHidden());
    b->Close();
    a->Close();
    EXPECT_EQ(Image(pc.screen()), before);
    EXPECT_EQ(rt::TextAttr(), 0x2A);
    // The text window is back to the 24 rows set before the test body ran, not to the inside of
    // the first window.
    EXPECT_EQ(rt::WindMax(), (23 << 8) | 79);
    EXPECT_FALSE(pc.screen().CursorHidden());
    EXPECT_TRUE(LocalWindowStack().IsEmpty());
  });
}

TEST(LocalWindow, TitlesCutAlignedAndWithoutFrame) {
  struct Case {
    const char* name;
    int width;
    const char* title;
    uint8_t align, vStyle;
    const char* topRow;  // the frame's top row as characters (glyphs as '=')
  };
  // A title takes a blank on each side and keeps clear of the corners. Width 12 has an inside of
  // 10, so 10 - 4 = 6 letters remain; width 5 has an inside of 3, which leaves no room, and the
  // frame line runs unbroken.
  const Case cases[] = {
      {"cut to the inner width - 4", 12, "ABCDEFGHIJ", 0, 2, "== ABCDEF =="},
      {"left: from column 3", 14, "Ab", 0, 2, "== Ab ========"},
      {"centred", 14, "Ab", 1, 2, "===== Ab ====="},
      {"right: two columns before the corner", 14, "Ab", 2, 2, "======== Ab =="},
      {"no frame: only the title row", 14, "Ab", 1, 0, "      Ab      "},
      {"an inside too narrow for any title", 5, "Ab", 0, 2, "====="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MirrorPc pc(Caller::kLocal);
    pc.Run([&] {
      auto* w = new LocalWindow;
      w->Open(3, 2, c.width, 5, c.title, c.align, kBlueWindow, 2, c.vStyle, false);
      std::string row;
      for (int col = 3; col < 3 + c.width; ++col) {
        uint8_t ch = pc.Cell1(col, 2).ch;
        // Every frame glyph is 0x80 or above while the titles are plain ASCII, so the mapping
        // hides which line style was drawn and leaves only the layout to compare.
        row += ch >= 0x80 ? '=' : char(ch);
      }
      EXPECT_EQ(row, c.topRow);
      // A vertical style of 0 removes the horizontal lines as well, although their style is still
      // 2; the border cells stay as blanks in the frame colour.
      if (c.vStyle == 0) {
        EXPECT_EQ(pc.Cell1(3, 4).ch, ' ');  // no sides either
        EXPECT_EQ(pc.Cell1(3, 4).attr, 0x4E);
      }
      w->Close();
    });
  }
}

TEST(LocalWindow, SeparatorEndsInTeesThatFitTheFrame) {
  MirrorPc pc(Caller::kLocal);
  pc.Run([&] {
    auto* w = new LocalWindow;
    w->Open(1, 1, 10, 6, "", 0, kBlueWindow, 2, 2, false);  // double frame
    // The row counts from the inside of the window: row 2 under a frame whose top is on row 1
    // lands on screen row 3. The divider also replaces the side glyphs in columns 1 and 10.
    w->Separator(2, 1);                                     // single divider
    EXPECT_EQ(pc.Cell1(1, 3).ch, 199);                      // double vertical, single horizontal: left tee
    EXPECT_EQ(pc.Cell1(2, 3).ch, 196);
    EXPECT_EQ(pc.Cell1(9, 3).ch, 196);
    EXPECT_EQ(pc.Cell1(10, 3).ch, 182);  // right tee
    EXPECT_EQ(pc.Cell1(10, 3).attr, 0x4E);
    // Drawing over the frame must not leave its colours or a wider text window behind, or the next
    // write would land on the border.
    EXPECT_EQ(rt::TextAttr(), 0x1F);
    EXPECT_EQ(rt::WindMin(), (1 << 8) | 1);
    w->Close();
  });
}

TEST(DrawLocalBox, FrameInCurrentColoursAndFilledInside) {
  MirrorPc pc(Caller::kLocal);
  pc.Run([&] {
    // With the origin at column 11, row 6, box corner (2, 2) falls on screen (12, 7) and corner
    // (6, 5) on (16, 10).
    rt::Window(11, 6, 60, 20);  // box coordinates are the text window's
    rt::SetTextAttr(0x3B);
    DrawLocalBox(false, true, 2, 2, 6, 5, 0xB0);
    EXPECT_EQ(pc.Cell1(12, 7), (pc::bios::Cell{213, 0x3B}));
    EXPECT_EQ(pc.Cell1(16, 7), (pc::bios::Cell{184, 0x3B}));
    EXPECT_EQ(pc.Cell1(12, 10), (pc::bios::Cell{212, 0x3B}));
    EXPECT_EQ(pc.Cell1(16, 10), (pc::bios::Cell{190, 0x3B}));
    EXPECT_EQ(pc.Cell1(14, 7).ch, 205);
    EXPECT_EQ(pc.Cell1(12, 8).ch, 179);
    EXPECT_EQ(pc.Cell1(13, 8), (pc::bios::Cell{0xB0, 0x3B}));
    EXPECT_EQ(pc.Cell1(15, 9), (pc::bios::Cell{0xB0, 0x3B}));
    // Column 17 is just outside the right side, so the fill has not spilled over.
    EXPECT_EQ(pc.Cell1(17, 8).ch, ' ');
  });
}

TEST(ScreenRegions, SnapshotsRestoreAndResendThroughTheBios) {
  MirrorPc pc(Caller::kText);
  pc.Run([&] {
    PtrList stack;
    rt::GotoXY(5, 5);
    rt::SetTextAttr(0x07);
    rt::Write("abc");
    SaveRegion(5, 5, 5, 8, stack);  // "abc" and a blank
    pc.Sent();
    // Reading sends nothing to the caller.
    EXPECT_EQ(pc.Sent(), "");
    // Put is zero-based and changes the screen without a BIOS call: this is row 5, column 6, the
    // "b".
    pc.screen().Put(4, 5, {'X', 0x07});  // changed behind the mirror's back
    RestoreRegion(stack);
    EXPECT_EQ(pc.screen().Text(4, 4, 4), "abc ");
    // All four cells are sent again, not just the changed one. Writing them leaves the caller's
    // cursor in column 9; stepping back, rewriting the blank and stepping back again ends in
    // column 8, where the first write had left it.
    EXPECT_EQ(testing::Visible(pc.Sent()), "\\e[5;5Habc \\e[D \\e[D");
    EXPECT_TRUE(stack.IsEmpty());
    RestoreRegion(stack);  // empty: nothing
  });
}

TEST(SetPresentation, MouseOnlyLocallyAndAnEmptyHotRegionList) {
  struct Case {
    bool enable, mousePresent, remote, want;
  };
  // The local mouse is on only when it is asked for, present, and the caller is not remote; each
  // of the last three cases breaks one of these conditions.
  for (Case c : {Case{true, true, false, true}, Case{false, true, false, false}, Case{true, false, false, false},
                 Case{true, true, true, false}}) {
    MirrorPc pc(c.remote ? Caller::kRip : Caller::kLocal);
    pc.vm.mouse().SetPresent(c.mousePresent);
    pc.Run([&] {
      MouseInit();
      SetPresentation(c.enable);
      EXPECT_EQ(LocalMouseEnabled(), c.want);
      ASSERT_NE(CurrentHotRegions(), nullptr);
      AddHotRegionRect(*CurrentHotRegions(), 1, 1, 1, 2, 2, "A", "a");
      // A second call empties the list in place, so a pointer taken earlier still refers to the
      // current list but its regions are gone. After FreeLocalHotRegions there is no current list,
      // and the saved pointer must not be used.
      HotRegionList* list = CurrentHotRegions();
      SetPresentation(c.enable);
      EXPECT_EQ(CurrentHotRegions(), list);
      EXPECT_EQ(CurrentHotRegions()->count, 0);
      FreeLocalHotRegions();
      EXPECT_EQ(CurrentHotRegions(), nullptr);
    });
  }
}

}  // namespace
}  // namespace door
