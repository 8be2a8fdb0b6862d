// Where the object database's records go: the object list's main list,
// group and subgroup lists, the action registry, and what a supplement
// replaces.
#include "../AppSupport.h"
#include "SearchSupport.h"

#include "app/cards/Cust_f.h"
#include "app/search/ObjectDb.h"
#include "app/search/SearchObj.h"
#include "platform/Cp1251Compare.h"
#include "platform/Cp1251Qt.h"
#include "tools/City.h"
#include "tools/CityData.h"
#include "tools/CityDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <tuple>

namespace tarn::test {
namespace {

// Every list, the main one first.
void EachList(const TSearch& list, const std::function<void(const TSearch&)>& f)
{
    // EachList visits the given list before its children and goes depth-first through every nested
    // level. ListedCount therefore sees the main list, each group and each subgroup inside a
    // group.
    f(list);
    for (const auto& child : list.Children) EachList(*child, f);
}

int ListedCount(const TSearch& main, const TObjectKey& key)
{
    // A count, not a flag, so a record listed in several places adds once per place. ВОКЗАЛ, a
    // group-only record with an extra listing, sits in "Транспорт" and in the main list, so its
    // key counts 2.
    int count = 0;
    EachList(main, [&](const TSearch& l) {
        for (int32_t i = 0; i < l.Items.Count(); ++i) count += l.Items.Data(i)->Matches(key);
    });
    return count;
}

int RegisteredCount(const TSearch& registry, const TObjectKey& key)
{
    int count = 0;
    // Only the registry's own items are read. Its children, if any, are not walked, unlike
    // ListedCount.
    for (int32_t i = 0; i < registry.Items.Count(); ++i) count += registry.Items.Data(i)->Matches(key);
    return count;
}

// A record with no attached data: FileType NoData and DataPresent false. Group 0 and subgroup 0
// place it in neither a group nor a subgroup.
city::TDataRecord Record(const char* name, int32_t group, int32_t subgroup, bool extra, TObjectKey key)
{
    city::TDataRecord r;
    r.Name = Cp(name);
    r.Group = group;
    r.SubGroup = subgroup;
    r.ExtraListing = extra;
    r.Key = key;
    r.FileType = city::NoData;
    r.DataPresent = false;
    return r;
}

// Same placement as Record, but it carries a TXT text, and ExtraListing is always false.
city::TDataRecord Card(const char* name, int32_t group, int32_t subgroup, TObjectKey key, const std::string& text)
{
    city::TDataRecord r = Record(name, group, subgroup, false, key);
    r.FileType = "TXT";
    r.DataPresent = true;
    r.Data = text;
    return r;
}

// Only layer, sheet and code vary between test keys; the first two fields stay 0 and 1.
TObjectKey Key(int32_t layer, int32_t sheet, int32_t code) { return {0, 1, layer, sheet, code}; }

// A database of every placement rule and a supplement, loaded as the
// main window loads it.
struct TLoaded {
    // Writes tarn.dat and then the supplement tarn.d05 into the temporary directory, and only then
    // loads the directory. Every loaded record passes through PlaceObjectRecord into Objects and
    // Actions, and Count sums what each call answers.
    TLoaded()
    {
        // One group table is written to both files; ids 1 and 2 are groups and 101 and 201 are the
        // subgroups the records name.
        const std::vector<city::TDataGroup> groups = {
            {1, Cp("Медицина"), 0}, {2, Cp("Транспорт"), 0}, {101, Cp("Больницы"), 1}, {201, Cp("Остановки"), 1}};
        city::TDataFileWriter dat(groups);
        // Group and subgroup without an extra listing: only in "Медицина" → "Больницы".
        dat.Add(Record("БОЛЬНИЦА № 1", 1, 101, false, Key(134, 24, 1)));
        // Same placement with an extra listing, so it also appears in the top-level "Больницы"
        // list.
        dat.Add(Record("БОЛЬНИЦА № 2", 1, 101, true, Key(134, 24, 2)));
        // Group only with an extra listing: "Транспорт" plus the main list.
        dat.Add(Record("ВОКЗАЛ", 2, 0, true, Key(134, 24, 3)));
        dat.Add(Record("АВТОБУС", 2, 0, false, Key(134, 24, 4)));
        // Subgroup only: listed in "Остановки" but not in the main list.
        dat.Add(Record("ОСТАНОВКА", 0, 201, false, Key(134, 24, 5)));
        dat.Add(Record("КИОСК", 0, 201, true, Key(134, 24, 6)));
        // Neither group nor subgroup, so the main list; the supplement's record with key 7 takes
        // its place there and in the registry.
        dat.Add(Record("СПРАВКА", 0, 0, false, Key(134, 24, 7)));
        // Stored with sheet 7 and an unknown group, it ends up in the main list and registered
        // under Key(67, 24, 8).
        dat.Add(Record("ПУНКТ", 9, 0, false, Key(67, 7, 8)));  // no group 9; the places' sheet is 24
        dat.Add(Card("ТЕАТР", 0, 201, Key(134, 24, 9), "Театр"));
        dat.Add(Card("ТЕАТР", 0, 201, Key(134, 24, 10), "Второй театр"));  // a name listed already
        // The ticker's key: registered but never listed.
        dat.Add(Card("БЕГУЩАЯ СТРОКА", 0, 0, TickerKey, "Строка"));
        // Code 0: neither listed nor registered, so it is left out of both expected tables.
        dat.Add(Record("НИЧЕЙ", 0, 0, false, Key(0, 0, 0)));
        // A deleted record in tarn.dat reaches neither the lists nor the registry.
        city::TDataRecord gone = Record("ЗАКРЫТО", 0, 0, false, Key(134, 24, 11));
        gone.Deleted = true;
        dat.Add(gone);
        dat.Save(Dir.File("tarn.dat"));

        city::TDataFileWriter d05(groups);
        d05.Add(Card("СПРАВКА НОВАЯ", 0, 0, Key(134, 24, 7), "Новая справка"));
        // A deleted copy of ВОКЗАЛ in the supplement; the tests expect it still listed twice and
        // registered once.
        city::TDataRecord deleted = Record("ВОКЗАЛ", 2, 0, true, Key(134, 24, 3));
        deleted.Deleted = true;
        d05.Add(deleted);
        d05.Save(Dir.File("tarn.d05"));

        // Loading is bracketed by BeginUpdate/EndUpdate on the object list; the Path() needs the
        // trailing slash added here.
        Objects.BeginUpdate();
        TTarnDatabase db(nullptr, nullptr);
        // OnRecord fires once per loaded record, in file order, so the supplement's records come
        // after tarn.dat's.
        db.OnRecord = [this](const TLoadedRecord& r) { Count += PlaceObjectRecord(Objects, Actions, r); };
        db.Load(Dir.Path() + "/");
        Objects.EndUpdate();
    }
    // Declared first so the directory exists before, and outlives, the lists built from its files.
    TTempDir Dir;
    // No info module, model or view: these lists only hold and sort items here.
    TSearchText Objects{nullptr, nullptr, nullptr};
    TSearchObject Actions{nullptr, nullptr, nullptr};
    int32_t Count = 0;
};

TEST(ObjectDb, RecordsGoWhereThePlacementRulesSay)
{
    TLoaded db;
    using TNames = std::vector<std::string>;
    const struct {
        std::initializer_list<const char*> Path;
        TNames Listed;
    } lists[] = {
        {{}, {"Больницы", "ВОКЗАЛ", "КИОСК", "Медицина", "Остановки", "ПУНКТ", "СПРАВКА НОВАЯ", "Транспорт"}},
        {{"Медицина"}, {"Больницы"}},
        {{"Медицина", "Больницы"}, {"БОЛЬНИЦА № 1", "БОЛЬНИЦА № 2"}},
        {{"Больницы"}, {"БОЛЬНИЦА № 2"}},
        {{"Транспорт"}, {"АВТОБУС", "ВОКЗАЛ"}},
        {{"Остановки"}, {"КИОСК", "ОСТАНОВКА", "ТЕАТР"}},
    };
    // The expected vectors are compared whole, so each one fixes the list's order as well as its
    // content.
    for (const auto& l : lists) {
        const TSearch* list = ListAt(db.Objects, l.Path);
        ASSERT_NE(list, nullptr) << l.Listed[0];
        EXPECT_EQ(Names(*list), l.Listed);
    }
    // The main list's children are the two groups plus the two subgroups that have top-level
    // listings.
    EXPECT_EQ(db.Objects.Children.size(), 4u);
    // Counted: the extra listing of a subgroup, group-only, subgroup-only
    // and main-list records, both theatres (the second one's name was
    // listed already, the add still answers 1), the supplement's record.
    EXPECT_EQ(db.Count, 1 + 2 + 2 + 1 + 2 + 1 + 1);
}

// Registry entries are checked by index, so this table is the registry's order. Records with a
// subgroup are named "Subgroup (NAME)"; the others use their plain name. Thirteen tarn.dat records
// minus НИЧЕЙ, ЗАКРЫТО and the replaced СПРАВКА, plus СПРАВКА НОВАЯ, give 11.
TEST(ObjectDb, EveryRecordIsRegisteredOnceUnderItsName)
{
    TLoaded db;
    const struct {
        const char* Name;
        TObjectKey Key;
    } registered[] = {
        {"Больницы (БОЛЬНИЦА № 1)", Key(134, 24, 1)}, {"Больницы (БОЛЬНИЦА № 2)", Key(134, 24, 2)},
        {"ВОКЗАЛ", Key(134, 24, 3)},                  {"АВТОБУС", Key(134, 24, 4)},
        {"Остановки (ОСТАНОВКА)", Key(134, 24, 5)},    {"Остановки (КИОСК)", Key(134, 24, 6)},
        {"ПУНКТ", Key(67, 24, 8)},                    {"ТЕАТР", Key(134, 24, 9)},
        {"ТЕАТР", Key(134, 24, 10)},                  {"БЕГУЩАЯ СТРОКА", TickerKey},
        {"СПРАВКА НОВАЯ", Key(134, 24, 7)},
    };
    // Asserted first so the index loop cannot run past the table.
    ASSERT_EQ(db.Actions.Items.Count(), int32_t(std::size(registered)));
    for (int32_t i = 0; i < db.Actions.Items.Count(); ++i) {
        EXPECT_EQ(Cp1251ToUtf8(db.Actions.Items.Name(i)), registered[i].Name);
        EXPECT_TRUE(db.Actions.Items.Data(i)->Matches(registered[i].Key)) << registered[i].Name;
        EXPECT_TRUE(db.Actions.HasAction(registered[i].Key)) << registered[i].Name;
    }
    const struct {
        const char* What;
        TObjectKey Key;
        int Listed, Registered;
    } objects[] = {
        {"the ticker: registered once, not listed", TickerKey, 0, 1},
        {"the places' layer: not under its stored sheet", Key(67, 7, 8), 0, 0},
        {"a deleted record in the supplement removes nothing", Key(134, 24, 3), 2, 1},
        {"an equal name in the same list: registered, not listed", Key(134, 24, 10), 0, 1},
    };
    for (const auto& o : objects) {
        EXPECT_EQ(ListedCount(db.Objects, o.Key), o.Listed) << o.What;
        EXPECT_EQ(RegisteredCount(db.Actions, o.Key), o.Registered) << o.What;
    }
    // Both lists were built with null services, so no card text can be read.
    EXPECT_EQ(db.Actions.GetObjectText(Key(134, 24, 7)).toStdString(), "") << "no services: no card is read";
}

TEST(ObjectDb, DemoCityListsItsOrganisationsGroupsAndPlaces)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    EXPECT_TRUE(services.Errors.empty());
    const TSearchText& objects = *form->ObjectSearch;
    const TSearchObject& actions = *form->SearchObject;
    // The panel's text is this prefix, with two leading spaces, followed by ObjectCount.
    EXPECT_EQ(form->ObjPanel->text().toStdString(), "  Кол-во объектов: " + std::to_string(form->ObjectCount));
    EXPECT_GT(form->ObjectCount, 20);
    // The widget shows exactly one row per item of the main object list.
    EXPECT_EQ(form->ObjList->count(), objects.Items.Count());

    const struct {
        std::initializer_list<const char*> Path;
        const char* Name;
        bool Listed;
    } cases[] = {
        {{}, "ИНФОРМАЦИОННЫЙ ЦЕНТР «TARN»", true},            // neither group nor subgroup
        {{}, "ГОСТИНИЦА, УЛ. ПЕСЧАНАЯ, 34", true},            // a group of its own, listed in the main list too
        {{"Гостиницы"}, "ГОСТИНИЦА, УЛ. ПЕСЧАНАЯ, 34", true},
        {{}, "Банкоматы", true},                              // a subgroup without a group
        {{"Медицина", "Больницы"}, "БОЛЬНИЦА № 12", true},    // group and subgroup
        {{"Больницы"}, "БОЛЬНИЦА № 12", true},                // and the subgroup's extra listing
        {{"Медицина"}, "БОЛЬНИЦА № 12", false},
        {{}, "БОЛЬНИЦА № 12", true},                          // and by its name in the main list
        {{}, "КРАЕВЕДЧЕСКИЙ МУЗЕЙ", true},                    // an organisation with a card
        {{"Культура и отдых", "Музеи"}, "КРАЕВЕДЧЕСКИЙ МУЗЕЙ", true},
        {{"Справка", "Пункты распространения"}, "ДОМ КНИГИ", true},
        {{"Гостиницы"}, "ГОСТИНИЦА «ЛИСТОГРАД» (ПОСЛЕ РЕМОНТА)", true},  // the supplement's
        {{"Гостиницы"}, "ГОСТИНИЦА «ЛИСТОГРАД»", false},
        {{"Торговля и услуги", "Банки"}, "БАНК «ЛИСТОГРАДСКИЙ»", true},   // its deletion in the supplement removes nothing
        {{"Торговля и услуги", "Магазины"}, "МАГАЗИН «НОВОСЁЛ»", true},
        {{"Торговля и услуги", "Магазины"}, "ЗАКРЫТЫЙ МАГАЗИН", false},
        {{}, "-----", false},
        {{}, "БЕГУЩАЯ СТРОКА", false},
    };
    for (const auto& c : cases) {
        const TSearch* list = ListAt(objects, c.Path);
        ASSERT_NE(list, nullptr) << c.Name;
        const std::vector<std::string> names = Names(*list);
        EXPECT_EQ(std::count(names.begin(), names.end(), c.Name), c.Listed ? 1 : 0) << c.Name;
    }
    const TObjectKey ticker{0, 1, city::TickerLayerId, city::TickerSheetId, city::TickerCode};
    EXPECT_EQ(ListedCount(objects, ticker), 0);
    EXPECT_EQ(RegisteredCount(actions, ticker), 1);
    // The eighth place is stored with sheet 7.
    EXPECT_TRUE(actions.HasAction({0, 1, city::PlacesLayerId, city::PlacesSheetId, 8}));
    EXPECT_FALSE(actions.HasAction({0, 1, city::PlacesLayerId, 7, 8}));
    // The same organisation appears twice in the registry at adjacent indexes: first under its
    // subgroup-prefixed name, then under its plain name.
    EXPECT_EQ(Cp1251ToUtf8(actions.Items.Name(14)), "Пункты распространения (САЛОН СВЯЗИ «ВОЛНА»)");
    EXPECT_EQ(Cp1251ToUtf8(actions.Items.Name(15)), "САЛОН СВЯЗИ «ВОЛНА»");
}

// Every organisation and place of "tarn.dat" (by the name its last record
// gives it) is reached in the main list by typing the start of its name;
// «адм» and Enter open the administration's card; no name is registered
// twice.
TEST(ObjectDb, EveryOrganisationAndPlaceIsFoundByItsNameInTheMainList)
{
    TCityCopy city;
    TStubServices services;
    auto form = StartForm(city.ProgramDir(), services);
    // Hands keyboard focus to the lists so that typed text drives their searches.
    ListsTakeTheKeyboard(*form);
    TSearchText& objects = *form->ObjectSearch;

    using TId = std::tuple<int32_t, int32_t, int32_t>;
    // Identifies an object by layer, sheet and code only, ignoring the two leading key fields.
    auto idOf = [](const TObjectKey& k) { return TId{k.LayerID, k.SheetID, k.Code}; };
    std::map<TId, std::string> named;  // the objects of "tarn.dat", by their last name
    {
        TTarnDatabase db(nullptr, nullptr);
        std::set<TId> ofDat;
        db.OnRecord = [&](const TLoadedRecord& r) {
            // Card records carry their key in Card, and every other kind carries it in Item. The
            // key taken there is the one the object is placed under.
            const TId id = idOf(r.Kind == CardItemKind ? r.Card.Key : r.Item.Key);
            // Records with a code of 0 or less, and those on the ticker layer, are skipped, as no
            // list holds them.
            if (r.Record.Key.Code <= 0 || r.Record.Key.LayerID == TickerLayerID) return;
            // File number 0 is tarn.dat. An object is tracked only if it appears there, but a
            // later supplement record with the same id overwrites its name, giving the "last
            // name".
            if (r.FileNumber == 0) ofDat.insert(id);
            if (ofDat.count(id)) named[id] = r.Record.Name;
        };
        db.Load(city.ProgramDir());
    }
    // Guards against a load that silently read little or nothing.
    ASSERT_GT(named.size(), 500u);
    // Typed whole, and the shortest start that finds it (as the keystroke's
    // search does; a longer start finds it too), by halves.
    auto finds = [&](const std::string& start, const TId& id) {
        // The list keeps names uppercased in CP1251, so the start is converted the same way. A hit
        // only counts if that row is a keyed object with the same id.
        const int32_t i = objects.Items.FindPrefix(UpperCp1251(start));
        return i >= 0 && objects.Items.Data(i)->Key() && idOf(*objects.Items.Data(i)->Key()) == id;
    };
    int longest = 0;
    for (const auto& [id, name] : named) {
        const QString typed = Cp1251ToQString(name).toLower();
        form->ObjE->setText(typed);
        // QLineEdit::setText does not emit textEdited, so the signal is raised by hand with the
        // same text.
        emit form->ObjE->textEdited(typed);  // the search runs on what the user edited
        // Completes the keystroke with the last typed character, as if the user had just released
        // that key.
        TKeyArgs key{'A', 0, typed.right(1)};
        objects.EditKeyUp(key);
        const TObjectKey* found = objects.ItemIndex >= 0 ? objects.Items.Data(objects.ItemIndex)->Key() : nullptr;
        ASSERT_TRUE(found && idOf(*found) == id) << "not found: " << Cp1251ToUtf8(name);
        // Binary search for the shortest start that finds the object. hi always finds it (the
        // whole name) and lo never does (the empty start). For a 9-letter name, mid is 4, then 6
        // or 2, and so on, until hi - lo is 1. This relies on a longer start finding the object
        // whenever a shorter one does.
        int lo = 0, hi = int(name.size());
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (finds(name.substr(0, std::size_t(mid)), id) ? hi : lo) = mid;
        }
        longest = std::max(longest, hi);
    }
    std::cout << "[ typed    ] " << named.size() << " names, the longest start needed " << longest << " letters\n";

    form->ObjE->clear();
    // Typing a lowercase start completes the edit to the full uppercase name of the first match.
    Type(form->ObjE, "адм");
    EXPECT_EQ(form->ObjE->text().toStdString(), "АДМИНИСТРАЦИЯ ГОРОДА ЛИСТОГРАДА");
    // Enter on an organisation with a card opens its card window.
    Press(form->ObjE, Qt::Key_Return, "\r");
    ASSERT_NE(form.Info->CardForm, nullptr) << "its card";
    EXPECT_EQ(Cp1251ToUtf8(form.Info->CardForm->CardRec()->Name), "АДМИНИСТРАЦИЯ ГОРОДА ЛИСТОГРАДА");

    // Names are counted in their stored CP1251 form; any count above 1 fails with the name
    // converted for the message.
    std::map<std::string, int> registered;
    for (int32_t i = 0; i < form->SearchObject->Items.Count(); ++i) ++registered[form->SearchObject->Items.Name(i)];
    for (const auto& [name, n] : registered) EXPECT_EQ(n, 1) << "registered twice: " << Cp1251ToUtf8(name);
}

} // namespace
} // namespace tarn::test
