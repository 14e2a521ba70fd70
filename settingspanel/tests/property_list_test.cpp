// The property list driven by window messages: keys to its item window and
// clicks at the item rectangles it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include "catalogue.h"
#include "kov/ui/module_resources.h"
#include "kov/ui/strings.h"
#include "panel_fixture.h"
#include "panel_resource.h"

namespace kov::panel::test {
namespace {

// Packs client coordinates into two 16-bit halves. A negative x such as -50 survives because mouse
// coordinates are read back as signed, and 30000 still fits below 32767.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Opens the page on the default configuration and drives its list with synchronous messages, so a
// test can check the state as soon as a helper returns. The members here are destroyed after
// TearDown but before the base's, so the message box recorder is still installed while the page
// goes away.
class PropertyListTest : public PanelConfigTest {
 protected:
  void SetUp() override {
    PanelConfigTest::SetUp();
    ASSERT_EQ(1, page_.LoadBindings());
    ASSERT_TRUE(page_.Open());
    list_ = page_.GetPropertyList();
    ASSERT_NE(nullptr, list_);
    items_ = list_->ItemWindow();
    // Drops whatever was told while the page was being built, so that each test counts only its
    // own notifications.
    page_.notices.clear();
  }
  void Click(POINT p) {
    ::SendMessageW(items_, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    ::SendMessageW(items_, WM_LBUTTONUP, 0, At(p.x, p.y));
  }
  void Key(UINT key) { ::SendMessageW(items_, WM_KEYDOWN, key, 0); }
  RECT Rect(const PropertyItem* item, PropertyList::Part part) {
    RECT r = {};
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. On
    // failure the caller gets the rectangle as it stands, zeros unless ItemRect wrote to it.
    EXPECT_TRUE(list_->ItemRect(item, part, &r));
    return r;
  }
  int Width() {
    RECT client;
    ::GetClientRect(items_, &client);
    return client.right;
  }

  TestPage page_{g_FileEngineBindings, nullptr, kFileLayout};
  PropertyList* list_ = nullptr;
  HWND items_ = nullptr;
};

TEST_F(PropertyListTest, BuildsTheLayoutAndDescribesTheSelection) {
  EXPECT_EQ(kItemWindowId, ::GetDlgCtrlID(items_));
  EXPECT_TRUE(::GetWindowLongPtrW(items_, GWL_STYLE) & WS_VSCROLL);
  PropertyItem* group = list_->Root();
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(0x2000u, group->PropertyId());
  EXPECT_EQ(group, list_->Selected()) << "the first item is selected when the page starts";
  int groups = 0;
  // Next walks siblings only, so this counts the top level and not the items inside the groups.
  for (PropertyItem* g = group; g; g = g->Next()) ++groups;
  EXPECT_EQ(4, groups) << "three groups and the closing one";
  PropertyItem* item = list_->FindItem(0x2009);
  list_->Select(item);
  EXPECT_EQ(ui::LoadResourceString(IDS_ALL_FILES), list_->PaneTitle());
  wchar_t shown[256] = L"";
  ::GetWindowTextW(list_->DescriptionWindow(), shown, 256);
  EXPECT_EQ(ui::LoadResourceString(IDS_ALL_FILES_DESC), shown);
}

TEST_F(PropertyListTest, MouseOnItemsAndOnEmptySpace) {
  PropertyItem* item = list_->FindItem(0x2001);
  ASSERT_NE(nullptr, item);
  bool before = item->IsChecked();

  // A press and release inside the check box toggles it and tells the page.
  Click(Centre(Rect(item, PropertyList::Part::kCheckBox)));
  EXPECT_NE(before, item->IsChecked());
  EXPECT_EQ(item, list_->Selected());
  ASSERT_FALSE(page_.notices.empty());
  EXPECT_EQ(NM_CLICK, page_.notices.back().code);
  EXPECT_EQ(item, page_.notices.back().item);

  // A click on the name only selects; a vetoed edit does not toggle.
  struct Case {
    const char* name;
    PropertyList::Part part;
    int veto;
    bool toggles;
  } cases[] = {
      {"name column", PropertyList::Part::kName, 0, false},
      {"check box, edit vetoed", PropertyList::Part::kCheckBox, kPlnBeginEdit, false},
      {"check box", PropertyList::Part::kCheckBox, 0, true},
  };
  for (const Case& c : cases) {
    // Set on every pass, so the veto of the second case does not leak into the third, which has to
    // toggle again.
    page_.veto_code = c.veto;
    // Read anew for each case, because the table describes a change and not a fixed state.
    bool was = item->IsChecked();
    Click(Centre(Rect(item, c.part)));
    EXPECT_EQ(c.toggles, item->IsChecked() != was) << c.name;
  }
  page_.veto_code = 0;

  // Empty space: fold every group so that the rows end inside the window.
  for (PropertyItem* g = list_->Root(); g; g = g->Next()) list_->Expand(g, false);
  RECT last = {};
  PropertyItem* closing = list_->Root();
  while (closing->Next()) closing = closing->Next();
  ASSERT_TRUE(list_->ItemRect(closing, PropertyList::Part::kRow, &last));
  RECT client;
  ::GetClientRect(items_, &client);
  // Guarantees that the click below lands under the last row yet inside the window: with
  // last.bottom at 80 the click goes to y 83, and the client area must reach beyond 84.
  ASSERT_LT(last.bottom + 4, client.bottom);
  page_.notices.clear();
  Click({20, last.bottom + 3});
  EXPECT_EQ(nullptr, list_->Selected());
  EXPECT_EQ(kNoItemSelected, list_->PaneTitle());
  EXPECT_EQ(kNoItemDescription, list_->PaneDescription());
  // The press is told first, then one selection change, and the last notification carries no item
  // because nothing is selected any more.
  ASSERT_EQ(1, page_.Count(kPlnSelectionChanged));
  EXPECT_EQ(NM_CLICK, page_.notices.front().code);
  EXPECT_EQ(nullptr, page_.notices.back().item);
}

TEST_F(PropertyListTest, KeyboardMovesExpandsAndToggles) {
  PropertyItem* root = list_->Root();
  PropertyItem* first = root->FirstChild();
  PropertyItem* closing = root;
  while (closing->Next()) closing = closing->Next();
  // The steps build on each other, starting from the root that is selected when the page opens.
  // Left folds the root and does nothing the second time; Right first unfolds it and then moves to
  // its first child. The table ends on that child, which the space key below relies on.
  struct Case {
    UINT key;
    PropertyItem* selected;
    bool root_expanded;
  } cases[] = {
      {VK_END, closing, true}, {VK_HOME, root, true},  {VK_DOWN, first, true}, {VK_UP, root, true},
      {VK_LEFT, root, false},  {VK_LEFT, root, false}, {VK_RIGHT, root, true}, {VK_RIGHT, first, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    Key(c.key);
    EXPECT_EQ(c.selected, list_->Selected()) << "step " << i;
    EXPECT_EQ(c.root_expanded, root->IsExpanded()) << "step " << i;
    ++i;
  }
  // Space toggles the selected check item; a vetoed expansion stays.
  bool was = first->IsChecked();
  page_.notices.clear();
  Key(VK_SPACE);
  EXPECT_NE(was, first->IsChecked());
  ASSERT_EQ(1, page_.Count(NM_CLICK));
  EXPECT_EQ(first, page_.notices.back().item);
  // The same notification covers folding: Home returns to the open root, and Left would close it
  // if the page did not answer 1.
  page_.veto_code = kPlnItemExpanding;
  Key(VK_HOME);
  Key(VK_LEFT);
  EXPECT_TRUE(root->IsExpanded());
}

TEST_F(PropertyListTest, LockedItemsIgnoreSpaceAndClicks) {
  PropertyItem* item = list_->FindItem(0x2003);
  page_.MarkItemLocked(item, true);
  EXPECT_TRUE(list_->IsReadOnly(item));
  bool was = item->IsChecked();
  list_->Select(item);
  // Cleared after Select, so that the selection change, which names the locked item, is not among
  // the notifications checked below.
  page_.notices.clear();
  Key(VK_SPACE);
  Click(Centre(Rect(item, PropertyList::Part::kCheckBox)));
  EXPECT_EQ(was, item->IsChecked());
  // Space on a locked item tells nothing, so the single NM_CLICK comes from the mouse press. The
  // loop below shows that it does not name the locked item.
  EXPECT_EQ(0, page_.Count(NM_CLICK) - 1) << "only the press itself is told";
  for (const auto& notice : page_.notices) EXPECT_NE(item, notice.item) << notice.code;
}

TEST_F(PropertyListTest, ChoiceItemsStepAndWrap) {
  PropertyItem* group = list_->Root();
  PropertyItem* choice = list_->AddChoiceItem(group, 0x5001, L"choice", L"", 0);
  for (const wchar_t* text : {L"ask", L"clean", L"delete", L"ignore"}) list_->AddChoice(choice, text);
  // The item was added after the page had built its list, so the rows are laid out again before
  // any rectangle is asked for.
  list_->Layout();
  // Index 3 is the last of the four choices, so one step forward has to wrap to 0.
  list_->SetChoiceIndex(choice, 3);
  list_->Select(choice);
  page_.notices.clear();
  Key(VK_SPACE);
  EXPECT_EQ(0, choice->ChoiceIndex()) << "space on the last choice selects the first";
  EXPECT_EQ(1, page_.Count(NM_CLICK));
  RECT third;
  // Choice indexes count from zero: 2 is the third text, "delete".
  ASSERT_TRUE(list_->ChoiceRect(choice, 2, &third));
  Click(Centre(third));
  EXPECT_EQ(2, choice->ChoiceIndex());
  // From index 2 the space key would step to 3, so an unchanged 2 shows that the key was ignored.
  list_->SetReadOnly(choice, true);
  Key(VK_SPACE);
  EXPECT_EQ(2, choice->ChoiceIndex());
}

TEST_F(PropertyListTest, DividerDragStopsSixteenPixelsInside) {
  PropertyItem* item = list_->FindItem(0x2001);
  RECT row = Rect(item, PropertyList::Part::kRow);
  int y = (row.top + row.bottom) / 2;
  // Targets beyond either edge stop at the margin, and 100 is taken as it is. In a window 400
  // wide, the drag to 30000 ends at 400 - kDividerMargin.
  struct Case {
    int to;
    int expected;
  } cases[] = {{0, kDividerMargin}, {-50, kDividerMargin}, {100, 100}, {30000, Width() - kDividerMargin}};
  for (const Case& c : cases) {
    // Each drag has to grab the divider where the previous one left it, or the press would miss
    // it.
    int from = list_->Divider();
    ::SendMessageW(items_, WM_LBUTTONDOWN, MK_LBUTTON, At(from, y));
    ::SendMessageW(items_, WM_MOUSEMOVE, MK_LBUTTON, At(c.to, y));
    ::SendMessageW(items_, WM_LBUTTONUP, 0, At(c.to, y));
    EXPECT_EQ(c.expected, list_->Divider()) << "to " << c.to;
  }
  page_.veto_code = kPlnDividerDragging;
  // The divider still stands at the right-hand stop from the last case, so an accepted drag to 50
  // would show clearly.
  int from = list_->Divider();
  ::SendMessageW(items_, WM_LBUTTONDOWN, MK_LBUTTON, At(from, y));
  ::SendMessageW(items_, WM_MOUSEMOVE, MK_LBUTTON, At(50, y));
  ::SendMessageW(items_, WM_LBUTTONUP, 0, At(50, y));
  EXPECT_EQ(from, list_->Divider()) << "vetoed";
  page_.veto_code = 0;

  // A double click on the divider fits the names; on a group it folds it.
  ::SendMessageW(items_, WM_LBUTTONDBLCLK, MK_LBUTTON, At(list_->Divider(), y));
  // Only the limits are checked, as the fitted position depends on the width of the names.
  EXPECT_LE(list_->Divider(), Width() - 25);
  EXPECT_GE(list_->Divider(), kDividerMargin);
  RECT name = Rect(item, PropertyList::Part::kName);
  EXPECT_GT(name.right, name.left) << "names keep room";
  PropertyItem* group = list_->Root();
  page_.notices.clear();
  // Asked for after the fit, which may have moved the right edge of the name column.
  POINT caption = Centre(Rect(group, PropertyList::Part::kName));
  ::SendMessageW(items_, WM_LBUTTONDBLCLK, MK_LBUTTON, At(caption.x, caption.y));
  EXPECT_FALSE(group->IsExpanded());
  EXPECT_EQ(1, page_.Count(NM_DBLCLK));
}

// A class of the list's name left by an earlier copy of the module (loaded,
// used and unloaded in the same process) gives way; the last list of the
// process unregisters the classes again.
TEST(PropertyListClasses, SurviveAnEarlierCopyOfTheModule) {
  HINSTANCE module = ui::OwnModule();
  // Window classes are told apart by name and module, so this one occupies exactly the entry the
  // list needs. Its procedure is DefWindowProcW, which makes it easy to recognise below.
  WNDCLASSW stale = {};
  stale.lpfnWndProc = ::DefWindowProcW;
  stale.hInstance = module;
  stale.lpszClassName = L"KovPropertyList";
  ASSERT_TRUE(::RegisterClassW(&stale));
  HWND parent =
      ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, parent);
  // The first round meets the stale class. Its list is destroyed at the end of the loop body, so
  // the second round shows that a list can be created again after the classes have gone.
  for (int round = 0; round < 2; ++round) {
    PropertyList list;
    RECT rect = {0, 0, 200, 200};
    ASSERT_TRUE(list.Create(parent, rect, 5)) << "round " << round;
    EXPECT_NE(nullptr, list.ItemWindow()) << "round " << round;
    WNDCLASSW info = {};
    ASSERT_TRUE(::GetClassInfoW(module, L"KovPropertyList", &info)) << "round " << round;
    // Finding the name is not enough, since the stale class has it too; the procedure shows whose
    // class is registered.
    EXPECT_NE(reinterpret_cast<void*>(::DefWindowProcW), reinterpret_cast<void*>(info.lpfnWndProc))
        << "round " << round << ": the list's own procedure";
  }
  WNDCLASSW info = {};
  // Both lists are out of scope by now, while their parent window is still alive and is destroyed
  // last.
  EXPECT_FALSE(::GetClassInfoW(module, L"KovPropertyList", &info)) << "the last list unregistered it";
  ::DestroyWindow(parent);
}

}  // namespace
}  // namespace kov::panel::test
