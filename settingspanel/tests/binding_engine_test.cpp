// The binding engine on a page with the file monitor's controls and engine
// switches, against the default configuration through VNAPPMGR.DLL.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "config_access.h"
#include "fixed_action.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/ui/strings.h"
#include "panel_fixture.h"
#include "panel_resource.h"
#include "panel_translation.h"

namespace kov::panel::test {
namespace {

// Drives a page that ties table rows to dialog controls and checks both ends, the controls and the
// stored configuration. LoadBindings reads a stored value into the row's working value, Open shows
// it, UpdateTempFromUI takes it back from the controls and SaveBindings writes it. The rows
// themselves carry the working value and the changed mark, so the tests look into the tables as
// well as at the page. Stored values and locks are set up before the load, unless a test wants
// them to change behind the page's back.
class BindingEngineTest : public PanelConfigTest {
 protected:
  // Loads both tables and opens the page.
  void OpenPage() {
    // Both tables are loaded before Open, which shows what they hold. A failed ASSERT returns from
    // this helper alone, so the calling test would go on with a page that is not open.
    ASSERT_EQ(1, page_.LoadBindings(g_FileBindings));
    ASSERT_EQ(1, page_.LoadBindings(g_FileEngineBindings));
    ASSERT_TRUE(page_.Open());
  }
  // Gives the first row bound to the control, or null when there is none. Callers that use the
  // result directly must name a control of that table.
  static SettingBinding* Row(SettingBinding* table, uint32_t control) {
    for (SettingBinding* row = table; !IsTableEnd(*row); ++row) {
      if (row->control == control) return row;
    }
    return nullptr;
  }
  // The message gives -1 when nothing is selected, so a combo left blank is not mistaken for one
  // that shows entry 0.
  int ComboSelection(int id) { return static_cast<int>(::SendMessageW(page_.Item(id), CB_GETCURSEL, 0, 0)); }
  // The controls come out in table order, so an expected list must be built in that order too.
  std::vector<uint32_t> ChangedRows(SettingBinding* table) {
    std::vector<uint32_t> changed;
    for (SettingBinding* row = table; !IsTableEnd(*row); ++row) {
      if (row->changed) changed.push_back(row->control);
    }
    return changed;
  }

  // The page works on the global tables, not on copies. A test that builds a second page over the
  // same table leaves this one unloaded.
  TestPage page_{g_FileBindings, g_FileEngineBindings, kFileLayout};
};

TEST_F(BindingEngineTest, ComboValuesOutsideTheirListShowTheFirstEntryAndWriteOnlyWhenChanged) {
  // `shown` is a position in the combo's list, not a value. For item 102 with the list 0, 2, 3 the
  // value 2 sits at position 1, and the stored 1 has no position and falls back to 0.
  struct Case {
    uint32_t item;
    int control;
    int32_t stored;
    int shown;
  } cases[] = {
      {101, 2049, 2, 2},  // in the list
      {102, 2053, 1, 0},  // 1 is not among [0, 2, 3]
      {109, 1083, 9, 0},  // not in the list at all
  };
  // Stored ahead of OpenPage, because the load is what carries these values to the combos.
  for (const Case& c : cases) ASSERT_TRUE(Store(kCurrentNode, c.item, c.stored));
  OpenPage();
  for (const Case& c : cases) EXPECT_EQ(c.shown, ComboSelection(c.control)) << "item " << c.item;

  // The whole file is compared, so a write to any item would show, not just one to the three items
  // above.
  std::string before = FileBytes();
  // Items 102 and 109 now show entry 0 although 1 and 9 are stored. Reading the controls back must
  // not take that fallback for a choice of the user.
  ASSERT_EQ(1, page_.UpdateTempFromUI());
  EXPECT_FALSE(page_.IsChanged()) << "nothing chosen, nothing changed";
  EXPECT_EQ(1, page_.SaveBindings(g_FileBindings, true));
  EXPECT_TRUE(before == FileBytes()) << "an unchanged page writes nothing";

  ::SendMessageW(page_.Item(2053), CB_SETCURSEL, 1, 0);  // "delete", value 2
  // Setting the selection by message sends the page no notification, so the change has to be found
  // here by reading the control.
  ASSERT_EQ(1, page_.UpdateTempFromUI());
  EXPECT_TRUE(page_.IsChanged());
  EXPECT_EQ(std::vector<uint32_t>{2053}, ChangedRows(g_FileBindings));
  EXPECT_EQ(1, page_.SaveBindings(g_FileBindings, true));
  EXPECT_EQ(2, Stored(kCurrentNode, 102));
  // Saving walks the row of item 109 too. Its combo still shows entry 0, so writing what is shown
  // would have replaced the 9.
  EXPECT_EQ(9, Stored(kCurrentNode, 109)) << "unchanged row not written";
}

TEST_F(BindingEngineTest, LevelSliderTakesAnyStoredLevel) {
  struct Case {
    int32_t stored;
  } cases[] = {{0}, {3}, {7}, {-1}};
  for (const Case& c : cases) {
    // Each stored level gets a page of its own, built after the store, so the level seen can only
    // come from a new load.
    ASSERT_TRUE(Store(kLevelNode, kFileLevelItem, c.stored));
    // No engine switches and no property layout are needed here, as the level belongs to a row of
    // the page's own table.
    TestPage page(g_FileBindings, nullptr, nullptr);
    ASSERT_EQ(1, page.LoadBindings());
    ASSERT_TRUE(page.Open());
    EXPECT_EQ(c.stored, page.level) << c.stored;
    // A level outside 0..3 is labelled "high".
    UINT label = LevelLabelString(c.stored);
    // 7 and -1 keep their number in page.level but share the label of level 1, so the label cannot
    // be turned back into the stored level.
    EXPECT_EQ(c.stored == 0   ? IDS_LEVEL_CUSTOM
              : c.stored == 3 ? IDS_LEVEL_LOW
                              : IDS_LEVEL_HIGH,
              label)
        << c.stored;
  }
}

TEST_F(BindingEngineTest, NumberEditCorrectionsAndTheirMessage) {
  OpenPage();
  // The range is appended to the translated text, so the expected message has to be built from the
  // string table in the same way.
  std::wstring message = ui::LoadResourceString(IDS_ENTER_INTEGER) + L" (1-100)";
  // A result of 1 means the text was left as typed, 0 that it was rewritten and one message shown.
  // "007" is in range but still counts as corrected because its text becomes "7". "12ab" keeps its
  // leading digits, "-5" is raised to the lower bound, and an empty edit is accepted.
  struct Case {
    const char* typed;
    int result;
    const char* shown;
  } cases[] = {
      {"007", 0, "7"}, {"0", 0, "1"},     {"500", 0, "100"}, {"", 1, ""},
      {"42", 1, "42"}, {"12ab", 0, "12"}, {"-5", 0, "1"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the count below belongs to this one text.
    messages_.clear();
    ::SetWindowTextA(page_.Item(1187), c.typed);
    EXPECT_EQ(c.result, page_.ValidateNumberEdit(1187, 1, 100)) << c.typed;
    char shown[32] = "";
    ::GetWindowTextA(page_.Item(1187), shown, sizeof(shown));
    EXPECT_STREQ(c.shown, shown) << c.typed;
    // An ASSERT, because the next check reads messages_[0], which must exist.
    ASSERT_EQ(c.result ? 0u : 1u, messages_.size()) << c.typed;
    if (!c.result) {
      EXPECT_EQ(message, messages_[0]) << c.typed;
    }
  }
  // An empty edit leaves the working value alone.
  ::SetWindowTextA(page_.Item(1187), "");
  // Reading the page succeeds with an empty edit. The empty text is not taken as 0.
  ASSERT_EQ(1, page_.UpdateTempFromUI());
  // 30 is the value that was loaded. The loop above left other numbers in the edit, which shows
  // that validating a text does not by itself move it into the row.
  EXPECT_EQ(30, Row(g_FileBindings, 1187)->current->number);
}

// A language service whose every text of the panel's block is `length`
// characters long.
class LongTexts : public ILanguageService {
 public:
  // The length excludes the closing null, so a caller needs a buffer of length + 1 characters to
  // receive the text.
  explicit LongTexts(int length) : text_(static_cast<size_t>(length), L'x') {}
  int __stdcall Start(int) override { return 1; }
  int __stdcall SetLanguageFolder(const char*) override { return 1; }
  int __stdcall Refresh() override { return 0; }
  void __stdcall SelectBlock(unsigned) override {}
  unsigned __stdcall SelectedBlock() override { return kPanelLanguageBlock; }
  // Answers each text id of the panel's block with the same text and returns its length without
  // the null.
  int __stdcall GetTextW(unsigned block, unsigned, wchar_t* out, int size) override {
    // A buffer that is too small gets 0 and no shortened text. For 255 characters a size of 255
    // fails and 256 succeeds, so a caller with a fixed buffer would lose the longer texts.
    if (block != kPanelLanguageBlock || size <= static_cast<int>(text_.size())) return 0;
    text_.copy(out, text_.size());
    out[text_.size()] = L'\0';
    return static_cast<int>(text_.size());
  }
  // Narrow texts and the calls below report nothing found, which leaves GetTextW as the one source
  // of text.
  int __stdcall GetTextA(unsigned, unsigned, char*, int) override { return 0; }
  int __stdcall GetString(unsigned, char*, int) override { return 0; }
  int __stdcall TranslateDialog(HWND) override { return 0; }
  void __stdcall SetCodePage(unsigned) override {}
  unsigned __stdcall CodePage() override { return 0; }
  unsigned __stdcall DefaultCodePage() override { return 0; }
  int __stdcall LanguageId() override { return 0x409; }
  int __stdcall GetLanguageCode(char*, int) override { return 0; }
  int __stdcall GetHelpFolder(char*, int) override { return 0; }
  int __stdcall GetLanguageName(char*, int) override { return 0; }

 private:
  std::wstring text_;
};

// The range message takes a translated text of any length whole.
TEST_F(BindingEngineTest, RangeMessageWithALongTranslatedText) {
  // The page is opened before the long texts are installed, so they come into play with the
  // validation message.
  OpenPage();
  for (int length : {10, 255, 1000, 4000}) {
    LongTexts language(length);
    // The service is a local of this loop pass, so it must not stay installed beyond it.
    SetPanelLanguage(&language);
    messages_.clear();
    ::SetWindowTextA(page_.Item(1187), "500");
    EXPECT_EQ(0, page_.ValidateNumberEdit(1187, 1, 100)) << length;
    // Taken out again before the ASSERT below. A failure there returns at once and would otherwise
    // leave the panel with a destroyed service.
    SetPanelLanguage(nullptr);
    ASSERT_EQ(1u, messages_.size()) << length;
    EXPECT_EQ(std::wstring(static_cast<size_t>(length), L'x') + L" (1-100)", messages_[0]) << length;
  }
}

TEST_F(BindingEngineTest, PresetsCopyOnlyWhatDiffers) {
  OpenPage();
  // The default configuration's current switches are those of level 2.
  ASSERT_EQ(1, page_.LoadLevelPreset(2, g_FileEngineBindings));
  // Level 2 equals the current switches, so loading it must not mark rows just because they were
  // visited.
  EXPECT_FALSE(page_.IsChanged());
  EXPECT_TRUE(ChangedRows(g_FileEngineBindings).empty());

  ASSERT_EQ(1, page_.LoadLevelPreset(1, g_FileEngineBindings));
  EXPECT_TRUE(page_.IsChanged());
  // The rows expected to change are worked out from the configuration itself: those whose level 1
  // preset differs from the current item. Level n is found at level_nodes[n - 1].
  std::vector<uint32_t> expected;
  for (SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    // The current item still has its old value here, since loading a preset alters the working
    // values and writes nothing. After the save this comparison would find no difference.
    if (Stored(row->level_nodes[0], row->item) != Stored(row->node, row->item))
      expected.push_back(row->control);
    // Holds for rows without a mark too, as their value already equals the preset's.
    EXPECT_EQ(Stored(row->level_nodes[0], row->item), row->current->number) << std::hex << row->control;
  }
  EXPECT_EQ(expected, ChangedRows(g_FileEngineBindings));
  // The controls are brought in line with the preset before the save, so that screen, working
  // values and configuration agree.
  ASSERT_EQ(1, page_.UpdateUIFromTemp());
  ASSERT_EQ(1, page_.SaveBindings(g_FileEngineBindings, true));
  for (SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    EXPECT_EQ(Stored(row->level_nodes[0], row->item), Stored(row->node, row->item))
        << std::hex << row->control;
  }
  EXPECT_FALSE(ChangedRows(g_FileEngineBindings).empty()) << "saving keeps the marks";
  // There are three presets, so 4 is refused.
  EXPECT_EQ(0, page_.LoadLevelPreset(4, g_FileEngineBindings));
}

TEST_F(BindingEngineTest, TheTwoItem17SwitchesAreWrittenToTheirOwnNodes) {
  // Both switches are item 17, so the values start out different. A mix-up of the two nodes then
  // shows in the check marks.
  ASSERT_TRUE(Store(kFileNode, 17, 0));
  ASSERT_TRUE(Store(kFileSwitchNode, 17, 1));
  OpenPage();
  PropertyList* list = page_.GetPropertyList();
  ASSERT_NE(nullptr, list);
  PropertyItem* streams = list->FindItem(0x200C);
  PropertyItem* damaged = list->FindItem(0x4003);
  ASSERT_TRUE(streams && damaged);
  EXPECT_FALSE(streams->IsChecked());
  EXPECT_TRUE(damaged->IsChecked());
  // The space key acts on the selected item, so the selection has to come first.
  list->Select(streams);
  ::SendMessageW(list->ItemWindow(), WM_KEYDOWN, VK_SPACE, 0);
  ASSERT_EQ(1, page_.UpdateTempFromUI());
  // Just the toggled switch is marked, although the other row has the same item number.
  EXPECT_EQ(std::vector<uint32_t>{0x200C}, ChangedRows(g_FileEngineBindings));
  ASSERT_EQ(1, page_.SaveBindings(g_FileEngineBindings, true));
  EXPECT_EQ(1, Stored(kFileNode, 17));
  EXPECT_EQ(1, Stored(kFileSwitchNode, 17));
}

TEST_F(BindingEngineTest, AFailingWriteStopsTheWalkAndKeepsThePageChanged) {
  OpenPage();
  ASSERT_EQ(1, page_.LoadLevelPreset(3, g_FileEngineBindings));  // low differs from the current medium
  // Row pointers are collected in table order, which is also the order in which the save walks.
  std::vector<SettingBinding*> changed;
  for (SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->changed) changed.push_back(row);
  }
  // With four changed rows there are two before the locked one and at least one after it, so both
  // sides of the stop are tested.
  ASSERT_GE(changed.size(), 4u);
  // An administrator locks the third changed item after the page read it.
  ASSERT_TRUE(Lock(changed[2]->node, changed[2]->item));
  // The page loaded the row unlocked and still tries to write it. Had the lock been there at load
  // time, the row would be passed over and the save would succeed, as in the next test.
  EXPECT_EQ(0, page_.SaveBindings(g_FileEngineBindings, true));
  for (size_t i = 0; i < changed.size(); ++i) {
    int32_t stored = Stored(changed[i]->node, changed[i]->item);
    // Rows 0 and 1 are already written and are not rolled back. Row 2 fails, and the rows behind
    // it are not tried.
    if (i < 2) {
      EXPECT_EQ(changed[i]->current->number, stored) << "row " << i << " written";
    } else {
      EXPECT_NE(changed[i]->current->number, stored) << "row " << i << " left unwritten";
    }
  }
  EXPECT_TRUE(page_.IsChanged());
  // One failure gives one message, since the walk ends there.
  ASSERT_EQ(1u, messages_.size());
  EXPECT_EQ(ConfigErrorText(changed[2]->node, changed[2]->item, true), messages_[0]);
  // Position 0 means the message begins with this text.
  EXPECT_EQ(0u, messages_[0].find(ui::LoadResourceString(IDS_CONFIG_WRITE_FAILED)));
}

TEST_F(BindingEngineTest, LockedItemsAreShownMarkedAndNeverWritten) {
  // Stored as off, so that the level 1 preset would have something to change.
  ASSERT_TRUE(Store(kFileSwitchNode, 9, 0));
  ASSERT_TRUE(Lock(kFileSwitchNode, 9));  // 0x2009, level 1 would switch it on
  ASSERT_TRUE(Lock(kCurrentNode, 115));   // check box 1037
  OpenPage();
  PropertyList* list = page_.GetPropertyList();
  PropertyItem* item = list->FindItem(0x2009);
  ASSERT_NE(nullptr, item);
  std::wstring suffix = ui::LoadResourceString(IDS_LOCKED_SUFFIX);
  EXPECT_EQ(ui::LoadResourceString(IDS_ALL_FILES) + suffix, item->Name());
  EXPECT_TRUE(item->IsReadOnly());
  EXPECT_FALSE(item->IsChecked());
  // Opening the page has already marked the item, so this is the second marking.
  page_.MarkItemLocked(item, true);
  EXPECT_EQ(ui::LoadResourceString(IDS_ALL_FILES) + suffix, item->Name()) << "the suffix once";

  // Neither the user, nor a preset, nor apply changes the locked items.
  list->Select(item);
  ::SendMessageW(list->ItemWindow(), WM_KEYDOWN, VK_SPACE, 0);
  ::SendMessageW(page_.Item(1037), BM_SETCHECK, BST_UNCHECKED, 0);
  ASSERT_EQ(1, page_.LoadLevelPreset(1, g_FileEngineBindings));
  ASSERT_EQ(1, page_.UpdateTempFromUI());
  // Locked rows are skipped, not attempted, so the save succeeds and raises no message.
  EXPECT_EQ(1, page_.SaveBindings(g_FileEngineBindings, true));
  EXPECT_EQ(1, page_.SaveBindings(g_FileBindings, false));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(0, Stored(kFileSwitchNode, 9));
  EXPECT_EQ(1, Stored(kCurrentNode, 115));
  EXPECT_EQ(1, Stored(kFileSwitchNode, 1)) << "unlocked rows are written";
}

// An administrator's lock on a preset item is the preset's: the current
// switch stays unlocked, shown without the mark and written.
TEST_F(BindingEngineTest, ALockedPresetItemLocksNothingCurrent) {
  const uint32_t* const kHigh = kFileSwitchPresetNodes[0];
  // Looks for a switch whose level 1 value differs from the current one. With equal values the
  // preset would mark nothing, and the write checked below would prove nothing.
  SettingBinding* row = nullptr;
  for (SettingBinding* r = g_FileEngineBindings; !IsTableEnd(*r) && !row; ++r) {
    if (r->node == kFileSwitchNode && Stored(kHigh, r->item) != Stored(r->node, r->item)) row = r;
  }
  ASSERT_NE(nullptr, row);
  int32_t high = Stored(kHigh, row->item);
  ASSERT_TRUE(Lock(kHigh, row->item));
  OpenPage();
  // The value comes from a locked item, but the lock stays with the place it was read from.
  ASSERT_EQ(1, page_.LoadLevelPreset(1, g_FileEngineBindings));
  EXPECT_EQ(0u, row->attribute & kItemLocked) << "the current row keeps its own attribute";
  ASSERT_EQ(1, page_.UpdateUIFromTemp());
  PropertyItem* item = page_.GetPropertyList()->FindItem(row->control);
  ASSERT_NE(nullptr, item);
  EXPECT_FALSE(item->IsReadOnly());
  EXPECT_EQ(std::wstring::npos, item->Name().find(ui::LoadResourceString(IDS_LOCKED_SUFFIX)));
  ASSERT_EQ(1, page_.SaveBindings(g_FileEngineBindings, true));
  EXPECT_EQ(high, Stored(kFileSwitchNode, row->item)) << "the preset's value was written";
  // A reload after the preset still reads the row.
  ASSERT_TRUE(Store(kFileSwitchNode, row->item, high ? 0 : 1));
  // The stored value is now the opposite of the one just saved. If `high` is 1, 0 is stored, and a
  // reload that passed over the row would still hold 1.
  ASSERT_EQ(1, page_.LoadBindings(g_FileEngineBindings));
  EXPECT_EQ(high ? 0 : 1, row->current->number);
}

TEST_F(BindingEngineTest, ANodeThatCannotBeOpenedFailsTheLoadWithItsPath) {
  // A path without its closing 0 is refused by the manager.
  static uint32_t kNowhere[kNodePathWords + 1];
  // Fills the whole array, the last word included, so there is no 0 anywhere in it.
  for (uint32_t& id : kNowhere) id = 9;
  SettingBinding table[] = {
      {kCurrentNode, {nullptr, nullptr, nullptr}, 100, 1037, kBindCheck, nullptr, nullptr, 0, nullptr, 0, 0},
      {kNowhere, {nullptr, nullptr, nullptr}, 7, 1066, kBindCheck, nullptr, nullptr, 0, nullptr, 0, 0},
      {nullptr, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0},
  };
  {
    // The inner block destroys the page before the last check, while the table it points to is
    // still alive.
    TestPage page(table, nullptr, nullptr);
    EXPECT_EQ(0, page.LoadBindings());
    ASSERT_EQ(1u, messages_.size());
    EXPECT_EQ(ConfigErrorText(kNowhere, 7, false), messages_[0]);
    // The message lists the path and then the item, here the last two 9s of the path followed by
    // item 7.
    EXPECT_NE(std::wstring::npos, messages_[0].find(L"  9  9  7\n"));
    EXPECT_EQ(1, table[0].current->number) << "rows before the failure were read";
  }
  EXPECT_EQ(nullptr, table[0].current) << "the owning page frees its holders";
}

TEST_F(BindingEngineTest, BitRowsShareOneWord) {
  // Item 116 as the file monitor's sub page binds it: one check box a bit.
  static const int32_t kBit31 = 31, kBit4 = 4, kBit0 = 0;
  // Three rows name the same item and differ in the control and in the bit number they point to.
  SettingBinding table[] = {
      {kCurrentNode, {nullptr, nullptr, nullptr}, 116, 1037, kBindBit, nullptr, nullptr, 0, &kBit31, 0, 0},
      {kCurrentNode, {nullptr, nullptr, nullptr}, 116, 1066, kBindBit, nullptr, nullptr, 0, &kBit4, 0, 0},
      {kCurrentNode, {nullptr, nullptr, nullptr}, 116, 1072, kBindBit, nullptr, nullptr, 0, &kBit0, 0, 0},
      {nullptr, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0},
  };
  // 0x80000011 has bits 31, 4 and 0 set. Clearing bit 4 takes away 0x10 and leaves 0x80000001. In
  // the last case bit 20 has no row, and it must survive when bit 31 is cleared.
  struct Case {
    uint32_t stored;
    int uncheck;  // check box cleared by the user, 0 for none
    uint32_t written;
  } cases[] = {
      {0x80000011u, 0, 0x80000011u},
      {0x80000011u, 1066, 0x80000001u},
      {0x80100011u, 1037, 0x00100011u},  // other bits of the word stay
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Store(kCurrentNode, 116, static_cast<int32_t>(c.stored)));
    TestPage page(table, nullptr, nullptr);
    ASSERT_EQ(1, page.LoadBindings());
    ASSERT_TRUE(page.Open());
    // All three bits are set in each stored word, so the boxes start out checked in each case.
    for (int box : {1037, 1066, 1072}) {
      EXPECT_EQ(BST_CHECKED, ::SendMessageW(page.Item(box), BM_GETCHECK, 0, 0))
          << std::hex << c.stored << " " << box;
    }
    if (c.uncheck) ::SendMessageW(page.Item(c.uncheck), BM_SETCHECK, BST_UNCHECKED, 0);
    ASSERT_EQ(1, page.UpdateTempFromUI());
    EXPECT_EQ(c.uncheck != 0, page.IsChanged()) << std::hex << c.stored;
    ASSERT_EQ(1, page.SaveBindings());
    // The rows end up in one word. A row that wrote an older copy of it would bring the cleared
    // bit back.
    EXPECT_EQ(c.written, static_cast<uint32_t>(Stored(kCurrentNode, 116))) << std::hex << c.stored;
  }
}

TEST_F(BindingEngineTest, FixedActionSwitch) {
  EXPECT_FALSE(ReadFixedActionSwitch());
  ASSERT_TRUE(Store(kFixedActionNode, kFixedActionItem, 1));
  EXPECT_TRUE(ReadFixedActionSwitch());
  // Read as positions in the option lists, 3 for control 2049 and 2 for control 2053 both mean the
  // value 3. The web page reuses 2049 with another list, hence the flag. A control without a fixed
  // action gives -1.
  struct Case {
    int control;
    bool web;
    int index;
  } cases[] = {{2049, false, 3}, {2053, false, 2}, {1083, false, 3}, {2049, true, 1}, {1187, false, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.index, FixedActionIndex(c.control, c.web)) << c.control << c.web;
}

}  // namespace
}  // namespace kov::panel::test
