// The search lists in the main window on the demo city: a street or an
// organisation typed and shown on the map, the group windows, the map's
// hover and click actions, the rows' hint and their icons.
#include "../AppSupport.h"
#include "SearchSupport.h"

#include "app/cards/Cust_f.h"
#include "app/search/Group_f.h"
#include "app/search/Info_f.h"
#include "app/search/ObjectDb.h"
#include "app/search/SearchObj.h"
#include "platform/Cp1251.h"
#include "tools/CityDatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarn::test {
namespace {

// Reads an object's raw data for request 3 from the model. It returns an empty string unless the
// model answers ResultDone. The bytes are cut at the first zero byte, or the whole buffer is used
// if none is found, then converted from CP1251 to UTF-8.
std::string ObjectText(TMainForm& form, const TObjectKey& key)
{
    std::vector<uint8_t> b;
    if (form.Model()->GetObjectData(form.View(), 3, key, b) != ResultDone) return {};
    return Cp1251ToUtf8(std::string(b.begin(), std::find(b.begin(), b.end(), uint8_t(0))));
}

TEST(SearchWindow, TypedStreetAndEnterShowTheStreetAtOneTo2500)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    ListsTakeTheKeyboard(*form);
    // Taken before any search, so a later change proves that Enter moved the view.
    const TRect whole = form->View()->WorldRect;

    // Every row reads "NAME, TYPE": the demo city writes the type word first.
    for (const std::string& row : Names(*form->StreetSearch)) EXPECT_EQ(row.find(" ,"), std::string::npos) << row;
    // Type sends keystrokes one by one. The edit autocompletes after each, showing the whole
    // uppercase row.
    Type(form->StreetE, "лес");
    EXPECT_EQ(form->StreetE->text().toStdString(), "ЛЕСНАЯ, УЛ.");
    // The completed part after the typed "ЛЕС" stays selected, so the next keystroke replaces it.
    EXPECT_EQ(form->StreetE->selectedText().toStdString(), "НАЯ, УЛ.");
    TSearchText& streets = *form->StreetSearch;
    ASSERT_GE(streets.ItemIndex, 0);
    // The widget's current row follows the search list's ItemIndex.
    EXPECT_EQ(form->StreetList->currentRow(), streets.ItemIndex);
    const TObjectKey key = *streets.Items.Data(streets.ItemIndex)->Key();
    // The map label reads "УЛ. ЛЕСНАЯ" while the row reads "ЛЕСНАЯ, УЛ.", so rows are normalised
    // from the labels rather than copied.
    EXPECT_EQ(ObjectText(*form, key), "УЛ. ЛЕСНАЯ") << "the label the item stands for";

    Press(form->StreetE, Qt::Key_Return, "\r");
    EXPECT_NE(form->View()->WorldRect, whole);
    ExpectShown(*form, key, "the street");
    // Showing the street leaves the completed text in the edit.
    EXPECT_EQ(form->StreetE->text().toStdString(), "ЛЕСНАЯ, УЛ.");
}

TEST(SearchWindow, OrganisationFromTheObjectListShowsOnTheMap)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    ListsTakeTheKeyboard(*form);
    // One case is typed in lowercase and shown with Enter; the other is typed in uppercase and
    // shown with the button. Both paths must end with the object shown.
    const struct {
        const char* Typed;
        bool ByButton;
    } cases[] = {{"гостиница, пр. центральный, 203", false}, {"ГОСТИНИЦА, УЛ. ЮЖНАЯ, 42", true}};
    for (const auto& c : cases) {
        // Cleared so the second name is not typed after the first one's completion.
        form->ObjE->clear();
        Type(form->ObjE, c.Typed);
        TSearchText& objects = *form->ObjectSearch;
        ASSERT_GE(objects.ItemIndex, 0) << c.Typed;
        // Whatever case was typed, the edit ends with the row's uppercase text.
        EXPECT_EQ(form->ObjE->text(), QString::fromUtf8(c.Typed).toUpper());
        const TObjectKey key = *objects.Items.Data(objects.ItemIndex)->Key();
        if (c.ByButton) QTest::mouseClick(form->ObjBtn, Qt::LeftButton);
        else Press(form->ObjE, Qt::Key_Return, "\r");
        ExpectShown(*form, key, c.Typed);
    }
}

TEST(SearchWindow, OrganisationFromAGroupWindowShowsOnTheMap)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    ListsTakeTheKeyboard(*form);
    TInfoModule& info = *form.Info;

    // The group "Культура и отдых", its subgroup "Музеи" in a second window.
    Type(form->ObjE, "культура");
    // Enter on a group row opens that group's window rather than moving the map.
    Press(form->ObjE, Qt::Key_Return, "\r");
    ASSERT_EQ(info.GroupForms.size(), 1u);
    TGroupForm* group = GroupWindow(info, 0);
    EXPECT_EQ(group->windowTitle().toStdString(), "Культура и отдых");
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(IsOwnerDrawn(group->ListBox1)) << "drawn like the object list";
    // The six rows of "Культура и отдых" in the demo city.
    ASSERT_EQ(group->ListBox1->count(), 6);
    Type(group->Edit1, "музеи");
    EXPECT_EQ(group->Edit1->text().toStdString(), "МУЗЕИ");
    // The show button on a subgroup row opens a second window, keeping the first one open.
    QTest::mouseClick(group->ShowBtn, Qt::LeftButton);
    ASSERT_EQ(info.GroupForms.size(), 2u);
    TGroupForm* museums = GroupWindow(info, 1);
    EXPECT_EQ(museums->windowTitle().toStdString(), "Музеи");

    // A double click on a row.
    const int row = RowOf(museums->ListBox1, "МУЗЕЙ № 2");
    ASSERT_GE(row, 0);
    const QRect at = museums->ListBox1->visualItemRect(museums->ListBox1->item(row));
    // Selects the row first; the double click that follows runs its item, and the release finishes
    // the gesture.
    QTest::mouseClick(museums->ListBox1->viewport(), Qt::LeftButton, {}, at.center());
    QTest::mouseDClick(museums->ListBox1->viewport(), Qt::LeftButton, {}, at.center());
    QTest::mouseRelease(museums->ListBox1->viewport(), Qt::LeftButton, {}, at.center());
    // The window holds its list weakly, so the list is locked here for the check.
    const TSearchText& list = *museums->SearchList.lock();
    ASSERT_EQ(list.ItemIndex, row);
    ExpectShown(*form, *list.Items.Data(row)->Key(), "a museum from its group window");

    // The group again: the open window comes forward, bound once.
    form->ObjE->clear();
    // Choosing the same group again must reuse its window.
    Type(form->ObjE, "культура");
    Press(form->ObjE, Qt::Key_Return, "\r");
    // Still two windows: no new window is opened for a group that is already open.
    EXPECT_EQ(info.GroupForms.size(), 2u);
    // The group's list is still bound to the first window's ListBox1 and was not rebound to a new
    // one.
    EXPECT_EQ(form->ObjectSearch->FindChild(Utf8ToCp1251("Культура и отдых"))->ListBox(), group->ListBox1);
}

TEST(SearchWindow, HoverMarksPlacesWithAnActionAndAClickRunsIt)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    TSearchObject& actions = *form->SearchObject;
    // A point near the map's corner, expected to be away from the hotel.
    const QPoint away(3, 3);

    // A place with a name only: its name as a hint for two seconds.
    const TObjectKey hotel = RegisteredKey(actions, "ГОСТИНИЦА, ПР. ЦЕНТРАЛЬНЫЙ, 203");
    // Centres the hotel on the map so that ScreenPointOf lands on it.
    ASSERT_TRUE(form.Info->ShowObjectOnMap(hotel));
    QPoint middle = ScreenPointOf(*form, hotel);
    // Moving away first starts from normal mode, so the switch to hover is seen happening.
    form->MapPanelMouseMove(0, away.x(), away.y());
    EXPECT_EQ(form->View()->ViewMode, ModeNormal);
    form->MapPanelMouseMove(0, middle.x(), middle.y());
    EXPECT_EQ(form->View()->ViewMode, ModeHover);
    // A second move at the same point, while already hovering, sets the hand cursor.
    form->MapPanelMouseMove(0, middle.x(), middle.y());
    EXPECT_EQ(form->MapPanel->Surface().Cursor(), CursorHandPoint) << "the hand over a place with an action";
    form->MapPanelMouseMove(0, away.x(), away.y());
    EXPECT_EQ(form->View()->ViewMode, ModeNormal);

    // Hover first, then a left click on a place with only a name shows that name as a hint.
    form->MapPanelMouseMove(0, middle.x(), middle.y());
    form->MapPanelMouseDown(TMouseButton::Left, 0, middle.x(), middle.y());
    form->MapPanelMouseUp(TMouseButton::Left, 0, middle.x(), middle.y());
    ASSERT_FALSE(services.Hints.empty());
    // The hint's position is given in global screen coordinates of the click point.
    const QPoint screen = form->MapPanel->SurfaceWidget()->mapToGlobal(middle);
    EXPECT_EQ(services.Hints.back().Text, "ГОСТИНИЦА, ПР. ЦЕНТРАЛЬНЫЙ, 203");
    EXPECT_EQ(QPoint(services.Hints.back().X, services.Hints.back().Y), screen);
    // Map hints are capped at 200 pixels wide.
    EXPECT_EQ(services.Hints.back().MaxWidth, 200);
    EXPECT_TRUE(services.HintShown);
    // Waits up to three seconds for a hint that should close after two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !services.HintShown; }, 3000)) << "hidden after two seconds";

    // A right click, and a left click in pan mode, run nothing.
    const std::size_t hints = services.Hints.size();
    // The right click should run nothing.
    form->MapPanelMouseDown(TMouseButton::Right, 0, middle.x(), middle.y());
    form->MapPanelMouseUp(TMouseButton::Right, 0, middle.x(), middle.y());
    // In pan mode the model's own left-click handlers are called directly; normal mode is restored
    // afterwards.
    form->View()->ViewMode = ModePan;
    form->Model()->LeftMouseDown(*form->View(), 0, middle.x(), middle.y());
    form->Model()->LeftMouseUp(*form->View(), 0, middle.x(), middle.y());
    form->View()->ViewMode = ModeNormal;
    // No hint added means neither click ran the place's action.
    EXPECT_EQ(services.Hints.size(), hints);

    // A place with a card: the card window.
    const TObjectKey theatre = RegisteredKey(actions, "ДРАМАТИЧЕСКИЙ ТЕАТР «ЛИСТОК»");
    ASSERT_TRUE(form.Info->ShowObjectOnMap(theatre));
    middle = ScreenPointOf(*form, theatre);
    // No card window exists before the click, so the window checked below is the one this click
    // opened.
    EXPECT_EQ(form.Info->CardForm, nullptr);
    form->MapPanelMouseDown(TMouseButton::Left, 0, middle.x(), middle.y());
    form->MapPanelMouseUp(TMouseButton::Left, 0, middle.x(), middle.y());
    ASSERT_NE(form.Info->CardForm, nullptr);
    EXPECT_TRUE(form.Info->CardForm->isVisible());
    // The registry is enabled again once the card has opened.
    EXPECT_TRUE(actions.Enabled);
}

TEST(SearchWindow, RightClickOnARowShowsTheObjectsTextAtTheMapsCorner)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    QListWidget* list = form->ObjList;
    // The object list's tab is shown and the window settled so that row geometry and the map's
    // corner are valid.
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    SettleWindow(*form);
    // Global position of the map surface's top-left corner, where row hints appear.
    const QPoint corner = form->MapPanel->SurfaceWidget()->mapToGlobal(QPoint(0, 0));

    const int card = RowOf(list, "ИНФОРМАЦИОННЫЙ ЦЕНТР «TARN»");
    const int group = RowOf(list, "Медицина");
    ASSERT_GE(card, 0);
    ASSERT_GE(group, 0);
    const struct {
        const char* What;
        int Row;
        // A null Hint means no hint at all is expected.
        const char* Hint;  // null: none
    } cases[] = {
        {"a card's row: the card's text", card, "Справки об организациях, улицах и транспорте города."},
        {"a group's row: selected, no hint", group, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared per case so that only the hint from this press is counted.
        services.Hints.clear();
        // Scrolled into view so that the row's rectangle can be pressed.
        list->scrollToItem(list->item(c.Row));
        const QPoint at = list->visualItemRect(list->item(c.Row)).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(list->currentRow(), c.Row) << c.What;
        EXPECT_EQ(form->ObjectSearch->ItemIndex, c.Row) << c.What;
        // The right press also selects the row, setting ItemIndex and the edit's text like a left
        // click.
        EXPECT_EQ(form->ObjE->text(), list->item(c.Row)->text()) << c.What;
        if (c.Hint) {
            ASSERT_EQ(services.Hints.size(), 1u) << c.What;
            EXPECT_NE(services.Hints[0].Text.find(c.Hint), std::string::npos) << services.Hints[0].Text;
            EXPECT_EQ(QPoint(services.Hints[0].X, services.Hints[0].Y), corner) << c.What;
            // Row hints allow 350 pixels, wider than the map's 200.
            EXPECT_EQ(services.Hints[0].MaxWidth, 350);
            EXPECT_TRUE(services.HintShown);
        } else {
            EXPECT_TRUE(services.Hints.empty()) << c.What;
        }
        // Released anywhere, the hint goes.
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, QPoint(1, 1));
        // Releasing the right button anywhere hides the hint.
        EXPECT_FALSE(services.HintShown) << c.What;
    }

    // Below the last row: nothing selected.
    list->scrollToBottom();
    // A point 2 pixels above the viewport's bottom, below the last row after scrolling to the end.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 2));
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 2));
    // Pressing on empty space deselects both the search list and the widget.
    EXPECT_EQ(form->ObjectSearch->ItemIndex, -1);
    EXPECT_EQ(list->currentRow(), -1);
}

// Icons are in colour; the rows' text and background are grey.
bool Coloured(const QImage& image)
{
    // Any pixel with HSV saturation above 100 (on Qt's 0–255 scale) makes the image coloured. The
    // scan stops at the first such pixel. An empty image answers false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).hsvSaturation() > 100) return true;
    return false;
}

TEST(SearchWindow, ObjectRowsShowTheirKindsIcon)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    SettleWindow(*form);
    QListWidget* list = form->ObjList;
    // Only the object list draws its own rows; the street list uses the default drawing.
    EXPECT_TRUE(IsOwnerDrawn(list));
    EXPECT_FALSE(IsOwnerDrawn(form->StreetList));
    // Saves a picture of the rows for inspection.
    SaveAppImage(list->viewport()->grab().toImage(), "object-list-rows");
    // Folders for groups, an icon for cards, none for map objects.
    const struct {
        const char* Name;
        bool Icon;
    } cases[] = {{"Медицина", true}, {"ИНФОРМАЦИОННЫЙ ЦЕНТР «TARN»", true}, {"ГОСТИНИЦА, УЛ. ПЕСЧАНАЯ, 34", false}};
    for (const auto& c : cases) {
        const int row = RowOf(list, c.Name);
        ASSERT_GE(row, 0) << c.Name;
        list->scrollToItem(list->item(row));
        const QImage rows = list->viewport()->grab().toImage();
        const QRect r = list->visualItemRect(list->item(row));
        // Crops a square as wide as the row is tall at the row's left edge, where an icon would be
        // drawn.
        EXPECT_EQ(Coloured(rows.copy(r.left(), r.top(), r.height(), r.height())), c.Icon) << c.Name;
        // The pixels must agree with the payload: a null RowIcon means no coloured square.
        EXPECT_EQ(RowIcon(*form->ObjectSearch->Items.Data(row)).isNull(), !c.Icon) << c.Name;
    }
}

TEST(SearchWindow, GroupListHintIsTheRowUnderTheMouseAndClearsOverEmptyRows)
{
    TStubServices services;
    TTempDir dir;
    TInfoModule info(dir.Path() + "/", "tarn", services);
    // A list with no model or view, on an empty directory, tests the window alone.
    auto list = std::make_shared<TSearchText>(&info, nullptr, nullptr);
    int32_t code = 0;
    // The pre-increment gives the three items codes 1, 2 and 3, so every key is distinct.
    for (const char* name : {"АПТЕКА", "БОЛЬНИЦА", "ПОЛИКЛИНИКА"})
        list->AddItem(Utf8ToCp1251(name), MakeObjectData(nullptr, nullptr, {0, 1, 134, 24, ++code}));
    // Opens the window directly on this list, without a parent list.
    QPointer<TGroupForm> group = OpenGroupWindow(info, list, nullptr);
    // 300 pixels leave empty space below the three rows for the "below" moves.
    group->resize(300, 300);
    SettleWindow(*group);
    QListWidget* box = group->ListBox1;
    const auto row = [box](int i) { return box->visualItemRect(box->item(i)).center(); };
    // Two pixels above the viewport's bottom, inside it but under every row.
    const QPoint below(5, box->viewport()->height() - 2);
    const struct {
        const char* What;
        QPoint At;
        const char* Hint;
    } moves[] = {
        {"the first row", row(0), "АПТЕКА"},   {"below the rows", below, ""},
        {"the last row", row(2), "ПОЛИКЛИНИКА"}, {"the middle row", row(1), "БОЛЬНИЦА"},
        {"below again", below, ""},
    };
    // The moves alternate between rows and empty space, so the hint must change, and also clear,
    // on each move.
    for (const auto& m : moves) {
        // A plain move with no button held, delivered synchronously to the viewport.
        QMouseEvent move(QEvent::MouseMove, m.At, box->viewport()->mapToGlobal(m.At), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &move);
        EXPECT_EQ(box->toolTip().toStdString(), m.Hint) << m.What;
    }
    group->close();
    // The QPointer becomes null only once closing has destroyed the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return group.isNull(); }));
}

TEST(SearchWindow, GroupWindowClosedMaximisedReopensMaximised)
{
    TCityCopy city;
    TStubServices services;
    QRect textWindow;
    {
        // The form lives in this block, so its teardown, which writes tarn.ini, happens before the
        // file is read.
        auto form = StartForm(city.ProgramDir(), services);
        TSearchText& objects = *form->ObjectSearch;
        objects.ItemIndex = RowOf(form->ObjList, "Медицина");
        // Running the group row's item opens its window.
        ASSERT_TRUE(objects.ExecuteItem(nullptr));
        ASSERT_EQ(form.Info->GroupForms.size(), 1u);
        QPointer<TGroupForm> group = GroupWindow(*form.Info, 0);
        // Waits until the window is actually maximised before closing it.
        group->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return group->isMaximized(); }));
        group->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return group.isNull(); }));
        // The group's list outlives its window's controls.
        const TSearchText& medicine = *objects.FindChild(Utf8ToCp1251("Медицина"));
        // With its window gone, the group list has no list box left.
        EXPECT_EQ(medicine.ListBox(), nullptr);
        // (in its subgroup and in the main list)
        EXPECT_EQ(objects.RemoveItemsByKey(*medicine.FindChild(Utf8ToCp1251("Аптеки"))->Items.Data(0)->Key()), 2);

        // The text window hides on close and keeps its place too.
        ShowTextWindow(*form.Info, TTextItemRec{form->Model(), form->View(), {0, 1, 67, 24, 1}, "Text"});
        // Fixed geometry, so the saved placement can be compared with known numbers.
        form.Info->TextForm->setGeometry(40, 50, 300, 200);
        textWindow = form.Info->TextForm->frameGeometry();
        // Closing only hides the text window, which is kept for reuse.
        form.Info->TextForm->close();
        EXPECT_FALSE(form.Info->TextForm->isVisible());
    }
    // The whole tarn.ini is read as text.
    std::ifstream in(city.File("tarn.ini"));
    std::stringstream ini;
    ini << in.rdbuf();
    // The group window's section must exist, with the state written at close, as the text
    // WINDOWSTATE=2.
    EXPECT_NE(ini.str().find("[GROUPFORM]"), std::string::npos) << ini.str();
    EXPECT_NE(ini.str().find("WINDOWSTATE=2"), std::string::npos) << ini.str();
    // The text window's entry holds its frame geometry, title bar included, with 0 as its last
    // field.
    const auto position = TIniFile::Open(city.File("tarn.ini"));
    EXPECT_EQ(ReadPlacement(*position, InfoFormSection, {}),
              (TWindowPlacement{textWindow.x(), textWindow.y(), textWindow.width(), textWindow.height(), 0}))
        << "the whole window";

    // A new form on the same directory reads the saved state back.
    auto form = StartForm(city.ProgramDir(), services);
    form->ObjectSearch->ItemIndex = RowOf(form->ObjList, "Медицина");
    ASSERT_TRUE(form->ObjectSearch->ExecuteItem(nullptr));
    ASSERT_EQ(form.Info->GroupForms.size(), 1u);
    // The group's window opens maximised again; the check waits because maximising may finish
    // later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return GroupWindow(*form.Info, 0)->isMaximized(); }));
}

} // namespace
} // namespace tarn::test
