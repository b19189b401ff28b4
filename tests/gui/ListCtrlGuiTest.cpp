/*
 * Drives a real CSortListCtrl inside a shown frame and checks what its row buttons, ticks,
 * highlights, sorting, busy cursor and tool tips do. The fixture fills the list and ties each row
 * to a Record through the row's item data, so a test can ask at any moment which record a row
 * carries now. Most tests change the list, let the windows settle, and then compare positions,
 * texts or ids with that record. Events are either sent straight to a window, which handles them
 * before the call returns, or awaited with RunEventsUntil.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lorvex/ui/wx/CSortListCtrl.h"
#include "lorvex/ui/wx/CutTextTips.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxText.h"
#include "lorvex/ui/wx/WxTextTargets.h"
#include "tests/gui/GuiSupport.h"

namespace ui::wx {
namespace {

// A row's record, as the device table keeps one per row.
struct Record {
    // Besides being shown in the ID column, this is the key under which a row's button is found,
    // so it has to be unique among the rows.
    std::string id;
    std::string ip;
};

// These must agree with the order of the titles in SetUp, since they are used directly as column
// indexes of the control.
constexpr int kIpColumn = 0;
constexpr int kIdColumn = 1;
constexpr int kP2pColumn = 3;

// A frame with a device-list-like control: 40 rows, more than fit, columns wider than the
// list, buttons in the P2P column.
class ListCtrlGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(0, 0), wxSize(640, 360));
        // The list is a child of the frame, so destroying the frame in TearDown takes the list and
        // its buttons along.
        m_list = new CSortListCtrl(m_frame, 1000);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        const char* titles[] = {"IP", "ID", "Name", "P2P", "Status"};
        // The widths add up to 820 pixels against a frame of 640, which is what gives the
        // horizontal scroll test something to scroll.
        const int widths[] = {130, 110, 160, 200, 220};
        for (int c = 0; c < 5; ++c)
            m_list->InsertColumn(c, titles[c], wxLIST_FORMAT_LEFT, widths[c]);
        for (int i = 0; i < 40; ++i) {
            // Addresses out of order: .1, .21, .2, .22 …
            const int host = (i % 2 == 0) ? i / 2 + 1 : i / 2 + 21;
            // Each Record lives in its own allocation because the list keeps its bare address: the
            // vector may move its pointers when it grows, but the records stay where they are.
            // Even rows get hosts 1 to 20 and odd rows 21 to 40, so no address occurs twice; row
            // 3, for example, is DEV103 with 192.168.1.22.
            m_records.push_back(std::make_unique<Record>(
                Record{"DEV" + std::to_string(100 + i), "192.168.1." + std::to_string(host)}));
            const Record& r = *m_records.back();
            const long row = m_list->InsertItem(i, ToWx(r.ip));
            m_list->SetItem(row, kIdColumn, ToWx(r.id));
            m_list->SetItem(row, 2, "camera");
            m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(&r));
        }
        // The id is read through the row's item data and not from a stored row number, so it stays
        // right after a sort has moved the rows.
        m_list->SetRowIdSource([this](long row) { return RecordOf(row).id; });
        m_list->EnableSorting(true);
        m_frame->Show();
        SettleWindows();
    }
    void TearDown() override { m_frame->Destroy(); }

    // Valid just for rows whose item data was set to a Record; the pointer is followed without a
    // check, so a row inserted without data must not be asked for.
    const Record& RecordOf(long row) const {
        return *reinterpret_cast<const Record*>(m_list->GetItemData(row));
    }

    void AddButtons() {
        // Every third of the 40 rows gets a button: rows 0, 3, 6 and so on up to 39, which makes
        // the 14 that the checks below expect.
        for (long row = 0; row < m_list->GetItemCount(); row += 3) {
            m_list->AddRowButton(true, row, kP2pColumn, RecordOf(row).id, "Device QR");
        }
        SettleWindows();
    }

    // Every button sits on the P2P cell of its device's row.
    void ExpectButtonsOnTheirCells(const char* when) {
        int checked = 0;
        for (long row = 0; row < m_list->GetItemCount(); ++row) {
            // The button is looked up by the id of the record the row holds now, so after a sort
            // the expected cell moves together with the device.
            CRowButton* button = m_list->RowButton(RecordOf(row).id);
            if (button == nullptr) continue;
            wxRect cell;
            ASSERT_TRUE(m_list->GetSubItemRect(row, kP2pColumn, cell, wxLIST_RECT_BOUNDS));
            // Cell and button are compared in screen coordinates because the button's position is
            // relative to its own parent, which need not be the list.
            const wxPoint on_screen = m_list->ClientToScreen(cell.GetPosition());
            const wxPoint button_on_screen =
                button->GetParent()->ClientToScreen(button->GetPosition());
            // A button sits one pixel inside its cell on each side: that gives the offset of 1
            // here and the height of the cell less 2. The width is only an upper limit, as a wide
            // column leaves room beside the button.
            EXPECT_EQ(button_on_screen.x, on_screen.x + 1)
                << when << ": button of " << RecordOf(row).id;
            EXPECT_EQ(button_on_screen.y, on_screen.y + 1)
                << when << ": button of " << RecordOf(row).id;
            EXPECT_LE(button->GetSize().x, cell.width - 2) << when;
            EXPECT_EQ(button->GetSize().y, cell.height - 2) << when;
            EXPECT_TRUE(button->IsShown()) << when;
            ++checked;
        }
        // Rows without a button are skipped above, so without this count a list that had lost its
        // buttons would pass.
        EXPECT_EQ(checked, 14) << when;
    }

    wxFrame* m_frame = nullptr;
    CSortListCtrl* m_list = nullptr;
    std::vector<std::unique_ptr<Record>> m_records;
};

TEST_F(ListCtrlGuiTest, ButtonsStayOnTheirCellsWhenTheListScrollsOrColumnsChange) {
    AddButtons();
    EXPECT_EQ(m_list->RowButtonCount(), 14u);
    EXPECT_EQ(m_list->ButtonColumn(), kP2pColumn);
    ExpectButtonsOnTheirCells("at first");
    SaveWindowPicture(*m_frame, guitest::ScreenshotPath("list-row-buttons"));

    // The vertical amount is in pixels, 230 here. The assertion on the top item proves that the
    // list really scrolled; otherwise the position check would merely repeat the first one.
    m_list->ScrollList(0, 10 * 23);
    SettleWindows();
    ASSERT_GT(m_list->GetTopItem(), 5);
    ExpectButtonsOnTheirCells("after a vertical scroll");

    m_list->Scroll(10, -1);  // scroll units
    SettleWindows();
    ASSERT_GT(m_list->GetViewStart().x, 0);
    ExpectButtonsOnTheirCells("after a horizontal scroll");

    // The ID column lies left of the buttons, so widening it from 110 to 260 shifts their cells by
    // 150 pixels without touching the P2P column itself.
    m_list->SetColumnWidth(kIdColumn, 260);
    SettleWindows();
    ExpectButtonsOnTheirCells("after a column got wider");

    m_list->SetColumnWidth(kP2pColumn, 50);
    SettleWindows();
    ExpectButtonsOnTheirCells("after the button column got narrower than a button");
    SaveWindowPicture(*m_frame, guitest::ScreenshotPath("list-row-buttons-scrolled"));
}

TEST_F(ListCtrlGuiTest, ASortKeepsRecordsTicksAndHighlightsWithTheirRows) {
    AddButtons();
    // States are kept by record id, not by row, because the sort gives the rows new numbers. Both
    // are read back after the changes, so a row highlighted by its tick (row 4) counts just like
    // one highlighted directly (row 5).
    std::map<std::string, bool> ticked, highlighted;
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        const std::string& id = RecordOf(row).id;
        if (row % 4 == 0) m_list->CheckItem(row, true);  // ticks highlight too
        if (row % 5 == 0) m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        ticked[id] = m_list->IsItemChecked(row);
        highlighted[id] = m_list->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    }
    std::vector<int> hook_calls;
    m_list->SetSortHook([&](int flag) { hook_calls.push_back(flag); });

    wxListEvent click(wxEVT_LIST_COL_CLICK, m_list->GetId());
    click.m_col = kIpColumn;
    click.SetEventObject(m_list);
    // The event is handled before this call returns, so the sort is done by then; settling
    // afterwards is for the layout of the buttons.
    m_list->ProcessWindowEvent(click);
    SettleWindows();

    // One sort calls the hook twice, first with 1 and then with 0.
    EXPECT_EQ(hook_calls, (std::vector<int>{1, 0}));
    std::vector<std::string> ips;
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        const Record& record = RecordOf(row);
        EXPECT_EQ(FromWx(m_list->GetItemText(row, kIpColumn)), record.ip)
            << "row " << row << " kept its record";
        EXPECT_EQ(FromWx(m_list->GetItemText(row, kIdColumn)), record.id) << "row " << row;
        EXPECT_EQ(m_list->IsItemChecked(row), ticked[record.id]) << record.id;
        EXPECT_EQ(m_list->GetItemState(row, wxLIST_STATE_SELECTED) != 0, highlighted[record.id])
            << record.id;
        ips.push_back(record.ip);
    }
    ASSERT_EQ(ips.size(), 40u);
    // The 40 hosts are exactly 1 to 40, so in numeric order index n holds host n + 1. A comparison
    // as text would put .10 straight after .1.
    EXPECT_EQ(ips[0], "192.168.1.1");
    EXPECT_EQ(ips[8], "192.168.1.9");
    EXPECT_EQ(ips[9], "192.168.1.10") << ".9 before .10";
    EXPECT_EQ(ips[39], "192.168.1.40");
    EXPECT_EQ(m_list->GetSortIndicator(), kIpColumn) << "the header shows the arrow";
    EXPECT_TRUE(m_list->IsAscendingSortIndicator());
    ExpectButtonsOnTheirCells("after the sort");

    // The direction alternates from sort to sort even when the column changes: the first click
    // sorted the addresses upwards, so this one sorts the ids downwards and DEV139, the highest,
    // comes first.
    m_list->OnHeaderClick(kIdColumn);
    SettleWindows();
    EXPECT_EQ(FromWx(m_list->GetItemText(0, kIdColumn)), "DEV139")
        << "the second sort goes the other way";
    EXPECT_EQ(m_list->GetSortIndicator(), kIdColumn);
    EXPECT_FALSE(m_list->IsAscendingSortIndicator());
    EXPECT_EQ(RecordOf(0).id, "DEV139");
    ExpectButtonsOnTheirCells("after the second sort");
}

TEST_F(ListCtrlGuiTest, TickingHighlightsAndUntickingRemovesTheHighlight) {
    std::vector<std::pair<long, bool>> seen_by_parent;
    m_frame->Bind(wxEVT_LIST_ITEM_CHECKED,
                  [&](wxListEvent& e) { seen_by_parent.emplace_back(e.GetIndex(), true); });
    m_frame->Bind(wxEVT_LIST_ITEM_UNCHECKED,
                  [&](wxListEvent& e) { seen_by_parent.emplace_back(e.GetIndex(), false); });
    // Row 7 is highlighted without a tick, to show first that ticking row 3 leaves it alone and
    // later that its own untick removes even a highlight that was there before the tick.
    m_list->SetItemState(7, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    m_list->CheckItem(3, true);
    EXPECT_TRUE(m_list->GetItemState(3, wxLIST_STATE_SELECTED) != 0);
    EXPECT_TRUE(m_list->GetItemState(7, wxLIST_STATE_SELECTED) != 0) << "other highlights stay";
    m_list->CheckItem(3, false);
    EXPECT_FALSE(m_list->GetItemState(3, wxLIST_STATE_SELECTED) != 0);
    EXPECT_TRUE(m_list->GetItemState(7, wxLIST_STATE_SELECTED) != 0);
    m_list->CheckItem(7, true);
    m_list->CheckItem(7, false);
    EXPECT_FALSE(m_list->GetItemState(7, wxLIST_STATE_SELECTED) != 0) << "unticking un-highlights";
    // Each change of a tick reaches the frame once and in order, as list events travel up to the
    // parent window.
    EXPECT_EQ(seen_by_parent,
              (std::vector<std::pair<long, bool>>{{3, true}, {3, false}, {7, true}, {7, false}}));

    m_list->SetTickHighlights(false);
    m_list->CheckItem(5, true);
    EXPECT_FALSE(m_list->GetItemState(5, wxLIST_STATE_SELECTED) != 0);
}

TEST_F(ListCtrlGuiTest, RowButtonsPostTheirIdAndFollowTheirDevice) {
    // The click arrives at the frame as a command event carrying the button's id, which is why the
    // test waits for it below instead of reading it right after Click.
    std::vector<int> clicked;
    m_frame->Bind(EVT_ROW_BUTTON_CLICK, [&](wxCommandEvent& e) { clicked.push_back(e.GetInt()); });
    m_list->AddRowButton(true, 4, kP2pColumn, RecordOf(4).id, "Device QR");
    m_list->AddRowButton(true, 4, kP2pColumn, RecordOf(4).id, "other text");  // already has one
    m_list->AddRowButton(true, 9, kP2pColumn, RecordOf(9).id, "Device QR");
    ASSERT_EQ(m_list->RowButtonCount(), 2u);
    CRowButton* button = m_list->RowButton(RecordOf(4).id);
    // A new button's id is 1003 plus the row it is added on, so rows 4 and 9 get 1007 and 1012.
    // The second call for row 4 changed neither the count nor the label.
    EXPECT_EQ(button->GetId(), 1003 + 4);
    EXPECT_EQ(FromWx(button->GetLabel()), "Device QR");
    EXPECT_NE(wxWindow::FindFocus(), button) << "a new button does not take the focus";

    button->Click();
    EXPECT_TRUE(guitest::RunEventsUntil([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, (std::vector<int>{1007}));
    EXPECT_EQ(m_list->FindRowOfButton(1007), 4);
    EXPECT_EQ(m_list->FindRowOfButton(1012), 9);
    EXPECT_EQ(m_list->FindRowOfButton(1999), -1);

    // The row of the first button moves to the end: its id stays its own.
    const std::string moved = RecordOf(4).id;
    // Deleting row 4 moves the later rows up by one: DEV109, whose button has id 1012, is now on
    // row 8, and DEV110 is on row 9. The deleted device comes back as row 39.
    m_list->DeleteItem(4);
    m_list->InsertItem(m_list->GetItemCount(), "192.168.1.250");
    m_list->SetItem(m_list->GetItemCount() - 1, kIdColumn, ToWx(moved));
    m_list->SetItemPtrData(m_list->GetItemCount() - 1,
                           reinterpret_cast<wxUIntPtr>(m_records[4].get()));
    // Rows were changed behind the buttons' backs, so they have to be placed anew before their
    // rows are looked up.
    m_list->PlaceRowButtons();
    EXPECT_EQ(m_list->FindRowOfButton(1007), m_list->GetItemCount() - 1);
    // Row 9 would give 1003 + 9 = 1012, but DEV109 took that id along to row 8, so the new button
    // gets 1013. An id therefore tells the row only at the moment the button is made.
    m_list->AddRowButton(true, 9, kP2pColumn, RecordOf(9).id, "Device QR");
    EXPECT_EQ(m_list->RowButton(RecordOf(9).id)->GetId(), 1013)
        << "1012 is taken: the next free id";

    m_list->RemoveRowButton(m_list->GetItemCount() - 1);
    EXPECT_EQ(m_list->RowButton(moved), nullptr);
    EXPECT_EQ(m_list->FindRowOfButton(1007), -1) << "a removed button is found no more";

    // A device whose row went without RemoveRowButton: its button hides.
    const std::string gone = RecordOf(8).id;
    ASSERT_NE(m_list->RowButton(gone), nullptr);
    // Row 8 holds DEV109 with button 1012. The button stays in existence after the deletion, so it
    // can still be fetched by its id and asked whether it is shown.
    m_list->DeleteItem(8);
    m_list->PlaceRowButtons();
    EXPECT_FALSE(m_list->RowButton(gone)->IsShown());

    m_list->RemoveAllRowButtons();
    EXPECT_EQ(m_list->RowButtonCount(), 0u);
}

TEST_F(ListCtrlGuiTest, TranslatingTheWindowLeavesRowButtonsAlone) {
    // Row 68 gets id 1071, the key of the main window's "Set IP" button.
    for (int i = 0; i < 30; ++i) m_list->InsertItem(m_list->GetItemCount(), "10.0.0.1");
    // The 30 added rows carry no Record, so the fixture's id source would follow an empty pointer;
    // ids made from the row number replace it. With 70 rows, row 68 exists and gets 1003 + 68 =
    // 1071.
    m_list->SetRowIdSource([](long row) { return "ROW" + std::to_string(row); });
    m_list->AddRowButton(true, 68, kP2pColumn, "ROW68", "Device QR");
    ASSERT_EQ(m_list->RowButton("ROW68")->GetId(), 1071);
    guitest::UseLanguage(guitest::kEnglish);
    TranslateWxDialog(*m_frame, 102);
    EXPECT_EQ(FromWx(m_list->RowButton("ROW68")->GetLabel()), "Device QR");
}

TEST_F(ListCtrlGuiTest, BusyCursorOverTheRows) {
    bool busy = true;
    m_list->SetBusySource([&] { return busy; });
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(m_list->RowArea());
    // Changing the flag alone does nothing visible here; it takes a motion event over the rows to
    // bring the cursor in line, hence the second one after the flag is cleared.
    m_list->RowArea()->ProcessWindowEvent(move);
    EXPECT_TRUE(m_list->ShowsBusyCursor());
    EXPECT_TRUE(m_list->RowArea()->GetCursor().IsOk()) << "a cursor of its own: the wait cursor";
    busy = false;
    m_list->RowArea()->ProcessWindowEvent(move);
    EXPECT_FALSE(m_list->ShowsBusyCursor());
    EXPECT_FALSE(m_list->RowArea()->GetCursor().IsOk()) << "the default arrow again";
}

// A Status cell too narrow for its text shows the whole text as the rows' tool tip.
TEST_F(ListCtrlGuiTest, ACutCellShowsItsWholeTextAsAToolTip) {
    constexpr int kStatusColumn = 4;
    const std::string long_text =
        "Failed to receive control command reply from 192.168.1.1 (DEV100) after three tries";
    m_list->SetItem(0, kStatusColumn, ToWx(long_text));
    m_list->SetItem(1, kStatusColumn, "Success");
    ShowCutTextsAsToolTips(*m_list);
    SettleWindows();
    // Gives a point inside a cell, 10 pixels from its left edge and halfway down, in the
    // coordinates of the row area. The Status column starts after 130 + 110 + 160 + 200 = 600
    // pixels, so its point lies 610 from the row's left edge. The way through screen coordinates
    // accounts for the row area's own position within the list.
    const auto point_in = [&](long row, int column) {
        wxRect bounds;
        m_list->GetItemRect(row, bounds);
        int left = bounds.x;
        for (int c = 0; c < column; ++c) left += m_list->GetColumnWidth(c);
        const wxPoint in_list(left + 10, bounds.y + bounds.height / 2);
        return m_list->RowArea()->ScreenToClient(m_list->ClientToScreen(in_list));
    };
    EXPECT_EQ(CutCellTextAt(*m_list, point_in(0, kStatusColumn)), long_text);
    EXPECT_EQ(CutCellTextAt(*m_list, point_in(1, kStatusColumn)), "") << "a text that fits";
    EXPECT_EQ(CutCellTextAt(*m_list, point_in(0, 2)), "") << "the Name cell beside it fits";

    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(point_in(0, kStatusColumn));
    motion.SetEventObject(m_list->RowArea());
    m_list->RowArea()->ProcessWindowEvent(motion);
    EXPECT_EQ(FromWx(m_list->RowArea()->GetToolTipText()), long_text);
    // Moving on to a cell whose text fits must clear the tip, or the text of row 0 would stay up
    // over row 1.
    motion.SetPosition(point_in(1, kStatusColumn));
    m_list->RowArea()->ProcessWindowEvent(motion);
    EXPECT_EQ(FromWx(m_list->RowArea()->GetToolTipText()), "") << "the tip goes";

    // The new width is the measured text plus 40 pixels for the cell's margins, and the point is
    // computed afresh from the current widths.
    m_list->SetColumnWidth(kStatusColumn, m_list->GetTextExtent(ToWx(long_text)).x + 40);
    SettleWindows();
    EXPECT_EQ(CutCellTextAt(*m_list, point_in(0, kStatusColumn)), "") << "widened: it fits";
}

}  // namespace
}  // namespace ui::wx
