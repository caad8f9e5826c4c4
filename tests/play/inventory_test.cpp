// Inventory: adding, selecting, removing, scrolling and sliding.
#include <gtest/gtest.h>

#include "playfixture.h"

namespace {

// Drives the inventory bar of a play rig by clicks, moves, removals and timed updates, and checks
// selection, item positions, scroll and slide. Each test starts from a built, open bar with no
// items added; Add fills it and runs one frame, which already counts towards a test's elapsed
// time. The tests pass the time themselves as steps in seconds, so expected positions can be
// worked out from the sum of the steps. Events such as cursor changes and notices land in the rig,
// where Saw finds them.
class Inventory : public ::testing::Test {
 protected:
  void SetUp() override
  {
    inv_.Build();
    inv_.SetOpen(true);
    // Both arrows get a 40 by 40 hit area, which the scroll test's clicks at (790, 722) rely on.
    inv_.RightArrow().hitWidth = inv_.LeftArrow().hitWidth = 40;
    inv_.RightArrow().hitHeight = inv_.LeftArrow().hitHeight = 40;
  }
  void Frame(float step = 0.05f)
  {
    inv_.Update(step);
    inv_.Draw();
  }
  void Add(int n)
  {
    // The text before the comma becomes the name, counted from 0: Add(3) gives item0 to item2.
    for (int i = 0; i < n; ++i) inv_.AddItem(TString::Format("item%d,img%d.png", i, i));
    Frame();
  }
  play_test::TPlayRig rig_;
  // Must stay below rig_: members are initialised in declaration order, and this refers to a part
  // of rig_.
  TZRGameInventory& inv_ = rig_.inventory;
};

TEST_F(Inventory, SelectDeselectAndRemove)
{
  Add(3);
  // Slots lie 106 apart from x = 190, so this hits index 1.
  EXPECT_TRUE(inv_.OnMouseDown(190 + 106, 718));
  EXPECT_EQ(inv_.Selected(), 1);
  EXPECT_TRUE(rig_.Saw("cursor:4"));
  EXPECT_TRUE(rig_.Saw("notify:2"));
  EXPECT_EQ(std::string(inv_.GetSelectedItem()->name.CStr()), "item1");
  inv_.OnMouseDown(190 + 106, 718);
  EXPECT_EQ(inv_.Selected(), -1) << "a second click deselects";
  inv_.OnMouseDown(190, 718);
  // The point lies far from the selected item, so a right click need not hit it to deselect.
  inv_.OnMouseButton(500, 100, 1);
  EXPECT_EQ(inv_.Selected(), -1) << "a right click deselects";
  inv_.OnMouseDown(190, 718);
  inv_.SetOpen(false);
  EXPECT_FALSE(inv_.GetSelectedItem()) << "a closed bar selects nothing";
  inv_.SetOpen(true);
  inv_.OnMouseMove(190 + 212, 718);
  ASSERT_TRUE(inv_.Hovered());
  inv_.RemoveByName("item2");
  EXPECT_FALSE(inv_.Hovered()) << "the hovered item does not outlive its removal";
  EXPECT_EQ(inv_.Selected(), -1);
  inv_.RemoveByName("nothing");
  EXPECT_EQ(inv_.GetItemCount(), 2);
}

TEST_F(Inventory, ANewItemGoesAfterTheLastOne)
{
  Add(3);
  // Leaves positions 0 and 2. With no frame run before the next add, the new item's 3 can only
  // come from 2 + 1, not from the count of 2.
  inv_.RemoveByName("item1");
  inv_.AddItem("late,late.png");
  EXPECT_FLOAT_EQ(inv_.Items().back()->position, 3.0f) << "one past the greatest position";
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_FLOAT_EQ(inv_.Items()[1]->position, 1.0f);
  EXPECT_FLOAT_EQ(inv_.Items()[2]->position, 2.0f) << "items slide into the freed slot";
}

TEST_F(Inventory, SevenItemsScroll)
{
  // One item more than the six that fit, so the bar can scroll by exactly one slot and the arrows
  // swap at its end.
  Add(7);
  EXPECT_TRUE(inv_.RightArrow().enabledMark);
  EXPECT_FALSE(inv_.LeftArrow().enabledMark);
  EXPECT_TRUE(inv_.OnMouseDown(790, 722));
  Frame(0.25f);
  EXPECT_FLOAT_EQ(inv_.Items()[0]->position, -0.5f) << "two slots a second";
  Frame(0.25f);
  EXPECT_FLOAT_EQ(inv_.Items()[0]->position, -1.0f);
  EXPECT_EQ(inv_.Scroll(), 1);
  EXPECT_TRUE(inv_.LeftArrow().enabledMark);
  EXPECT_FALSE(inv_.RightArrow().enabledMark);
  inv_.RemoveByName("item6");
  inv_.RemoveByName("item5");
  Frame();
  EXPECT_EQ(inv_.Scroll(), 0) << "six or fewer items scroll back";
  EXPECT_FALSE(inv_.OnMouseDown(790, 722)) << "a disabled arrow takes nothing";
}

TEST_F(Inventory, TheBarSlidesWithTheCase)
{
  Add(1);
  // With the 0.05 s frame from Add this makes 0.45 s, and 1 - 0.45 / 0.5 leaves 0.1.
  for (int i = 0; i < 4; ++i) inv_.Update(0.1f);
  EXPECT_NEAR(inv_.Slide(), 0.1f, 1e-5) << "0.5 s to slide fully";
  inv_.Update(0.1f);
  EXPECT_FLOAT_EQ(inv_.Slide(), 0.0f);
  inv_.SetOpen(false);
  // A full second is twice what the slide needs, so the value must stop at 1.
  for (int i = 0; i < 10; ++i) inv_.Update(0.1f);
  EXPECT_FLOAT_EQ(inv_.Slide(), 1.0f);
  rig_.dialogOpen = true;
  EXPECT_FALSE(inv_.OnMouseDown(190, 718));
}

TEST_F(Inventory, ClearEmptiesAndBuildKeepsItems)
{
  Add(2);
  inv_.OnMouseDown(190, 718);
  // Building again keeps the items but drops the selection made just before.
  inv_.Build();
  EXPECT_EQ(inv_.GetItemCount(), 2);
  EXPECT_EQ(inv_.Selected(), -1);
  inv_.Clear();
  inv_.Clear();
  EXPECT_EQ(inv_.GetItemCount(), 0);
}

}  // namespace
