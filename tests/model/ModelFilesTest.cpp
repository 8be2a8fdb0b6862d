// Opening and saving ".prj", ".mts" and lone ".map" files through the model.
#include "ModelSupport.h"

#include "data/FlatFile.h"
#include "data/LayerWalk.h"
#include "data/ProjectLinks.h"
#include "model/ModelsInternal.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

const TLevel& Level(const TModel& m, int i) { return *static_cast<const TLevel*>(m.Project->GetItem(i)); }
const TSheet& Sheet(const TLevel& l, int i) { return *static_cast<const TSheet*>(l.Sheets->GetItem(i)); }

// Returns the object's bytes only when GetObjectData returned 0 and an empty vector otherwise, so
// a failed read and an empty object look alike unless the caller passes result to get the raw
// code.
std::vector<uint8_t> Get(TOpenCity& c, uint16_t op, const TObjectKey& k, int32_t* result = nullptr)
{
    std::vector<uint8_t> b;
    int32_t r = c.Model->GetObjectData(c.View.get(), op, k, b);
    if (result) *result = r;
    return r == 0 ? b : std::vector<uint8_t>();
}

// Counts only regular files directly inside dir and does not go into subfolders;
// directory_iterator throws if dir does not exist.
std::size_t FileCount(const std::string& dir)
{
    std::size_t n = 0;
    // is_regular_file gives a bool, so each entry adds 0 or 1.
    for (auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// Opens the sample project and checks each part the model fills: both levels, the first sheet and
// its flags, the library name, the stored value, the project scale, the three collections, and a
// street that is read through the view.
TEST(ModelPrj, OpensEveryPartOfAProjectAndItsSheet)
{
    TOpenCity c;
    TModel& m = *c.Model;
    ASSERT_TRUE(m.Project);
    EXPECT_EQ(m.FileName, c.City.Prj);
    ASSERT_EQ(m.Project->Count, 2);
    EXPECT_EQ(Level(m, 0).Name, "Город");
    EXPECT_EQ(Level(m, 1).MinScale, 100000);
    const TSheet& s = Sheet(Level(m, 0), 0);
    EXPECT_EQ(s.Name, "city.map");
    // The flags must equal SheetFlagLoaded alone, so the sheet is neither read-only nor unread.
    EXPECT_EQ(s.Flags, SheetFlagLoaded) << "loaded by the view's level switch, writable";
    EXPECT_EQ(m.LibraryName, "tarn.dll");
    EXPECT_EQ(m.StoredValue, 77);
    EXPECT_EQ(m.FileContext.ProjectScale, SampleScale);
    ASSERT_EQ(m.Compounds->Count, 1);
    EXPECT_EQ(static_cast<TComplObject*>(m.Compounds->GetItem(0))->Identifier, 7);
    ASSERT_EQ(m.CollectionA->Count, 1);
    EXPECT_EQ(dynamic_cast<TClientInfo*>(m.CollectionA->GetItem(0))->Number, 42);
    ASSERT_EQ(m.CollectionB->Count, 1);
    EXPECT_NE(dynamic_cast<TAlias*>(m.CollectionB->GetItem(0)), nullptr);
    // Operation 2 returns the street as 16 bytes, four 32-bit values; offsets 8 and 12 hold the
    // last two.
    std::vector<uint8_t> g = Get(c, 2, Key(StreetsId, 1));
    ASSERT_EQ(g.size(), 16u) << "the street came from the sheet into the view's map";
    EXPECT_EQ(GetI32(g.data() + 8), 900000);
    EXPECT_EQ(GetI32(g.data() + 12), 500000);
}

// A save with flag 0 to a new name must reproduce the project byte for byte and move FileName to
// the copy; reopening "copy.PRJ" shows that the extension is matched without regard to case.
TEST(ModelPrj, SavingWithoutChangesGivesTheSameBytes)
{
    TOpenCity c;
    std::string copy = c.City.Dir.File("copy.PRJ");
    c.Model->SaveFile(copy, 0);
    EXPECT_TRUE(SameBytes(ReadFileBytes(copy), ReadFileBytes(c.City.Prj)));
    EXPECT_EQ(c.Model->FileName, copy);
    TOpenCity again(copy);
    EXPECT_EQ(again.Model->Project->Count, 2) << "a capital extension opens as a project";
}

// Rewrites street 1 through operation 12 and saves with flag 1, which also writes the sheet; the
// old sheet must survive as city.~ma, and StructureChanged must be cleared by the save.
TEST(ModelPrj, SavingWithSheetsRewritesTheSheetAfterABackup)
{
    TOpenCity c;
    std::string original = ReadFileBytes(c.City.Map);
    uint8_t line[16];
    PutI32(line, 100000);
    PutI32(line + 4, 400000);
    PutI32(line + 8, 700000);
    PutI32(line + 12, 400000);
    int32_t size = 16;
    ASSERT_EQ(c.Model->SetObjectData(c.View.get(), 12, Key(StreetsId, 1), line, size), 0);
    c.Model->SaveFile(c.City.Prj, 1);
    EXPECT_EQ(c.Model->StructureChanged, 0);
    EXPECT_TRUE(SameBytes(ReadFileBytes(c.City.Dir.File("city.~ma")), original));
    TOpenCity back(c.City.Prj);
    std::vector<uint8_t> g = Get(back, 2, Key(StreetsId, 1));
    ASSERT_EQ(g.size(), 16u);
    // Offsets 4 and 8 hold the second and third values written above, 400000 and 700000.
    EXPECT_EQ(GetI32(g.data() + 4), 400000);
    EXPECT_EQ(GetI32(g.data() + 8), 700000);
    // Every other object and its sizes came back as they were.
    std::vector<uint8_t> a = Get(back, 4, Key(StyledSignsId, 1));
    ASSERT_EQ(a.size(), 20u);
    // The expected size is computed as 8 * SampleScale / 100 with integer division, so the
    // reopened sign must come out at exactly that value.
    EXPECT_EQ(GetI32(a.data() + 16), 8 * SampleScale / 100) << "the sign size, scaled for drawing";
    // Operation 3 returns the line's text together with its terminating zero byte.
    EXPECT_EQ(Get(back, 3, Key(StyledLinesId, 1)), (std::vector<uint8_t>{'R', 'o', 'u', 't', 'e', 0}));
}

// Builds a version 100 project with extras and no layers; after the open, the collections that
// follow the extras are present, and the save must equal the default-option bytes with Layers
// false, so the extras are dropped and the current version is written.
TEST(ModelPrj, AVersion100ProjectReadsAndSavesWithoutItsExtras)
{
    TSampleCity city;
    TPrjOptions old;
    old.Version = 100;
    old.WithExtras = true;
    old.Layers = false;
    std::string path = city.Dir.File("old.prj");
    WriteFileBytes(path, PrjBytes(old));
    TModel m;
    m.ProgramDir = city.Dir.Path();
    ASSERT_TRUE(m.OpenFile(path));
    EXPECT_EQ(m.Project->Count, 2);
    EXPECT_EQ(m.Compounds->Count, 1) << "read after the extras";
    EXPECT_EQ(m.CollectionB->Count, 1);
    std::string saved = city.Dir.File("saved.prj");
    m.SaveFile(saved, 0);
    TPrjOptions current;
    current.Layers = false;
    EXPECT_TRUE(SameBytes(ReadFileBytes(saved), PrjBytes(current)));
}

// A 101-character library name is read as its first 100 characters; no such file exists, so
// nothing is loaded, and the save must match the bytes PrjBytes gives for a 100-character name.
TEST(ModelPrj, TheLibraryNameIsCutAt100AndWrittenZeroPadded)
{
    TSampleCity city;
    TPrjOptions o;
    o.Library = std::string(101, 'x');
    WriteFileBytes(city.Prj, PrjBytes(o));
    TOpenCity c(city.Prj);
    EXPECT_EQ(c.Model->LibraryName, std::string(100, 'x'));
    EXPECT_FALSE(c.Model->LibraryLoaded);
    std::string saved = city.Dir.File("saved.prj");
    c.Model->SaveFile(saved, 0);
    TPrjOptions cut;
    cut.Library = std::string(100, 'x');
    EXPECT_TRUE(SameBytes(ReadFileBytes(saved), PrjBytes(cut)));
}

// With tarn.dll copied beside the project, the loaded library's path must lie in the project's
// folder.
TEST(ModelPrj, TheLibraryIsLoadedFromTheProjectsFolder)
{
    TSampleCity city;
    fs::copy_file(TARN_SYMBOLS_DLL, city.Dir.File("tarn.dll"));
    TOpenCity c(city.Prj);
    EXPECT_EQ(c.Model->LibraryLoaded, 1);
    EXPECT_EQ(fs::path(c.Model->Library.Path()).parent_path(), fs::path(city.Dir.Path()));
}

// Each model keeps its own FileContext.ProjectScale. Saving both with flag 1 must not create
// nav.map, and each project must save back to exactly the bytes it was built from.
TEST(ModelPrj, TwoModelsKeepTheirOwnProjectScale)
{
    TSampleCity city;
    TPrjOptions nav;
    nav.ProjectScale = 5000;
    nav.SheetName = "nav.map";  // missing: skipped, so its scale stays
    std::string navPath = city.Dir.File("nav.prj");
    WriteFileBytes(navPath, PrjBytes(nav));
    TOpenCity main(city.Prj);
    TOpenCity navigator(navPath);
    EXPECT_EQ(main.Model->FileContext.ProjectScale, SampleScale);
    EXPECT_EQ(navigator.Model->FileContext.ProjectScale, 5000);
    const TSheet& missing = Sheet(Level(*navigator.Model, 0), 0);
    // A missing sheet is marked loaded, read-only and unread at once.
    EXPECT_EQ(missing.Flags, SheetFlagLoaded | SheetFlagReadOnly | SheetFlagUnread)
        << "a missing sheet is never written";
    main.Model->SaveFile(city.Dir.File("a.prj"), 1);
    navigator.Model->SaveFile(city.Dir.File("b.prj"), 1);
    EXPECT_FALSE(fs::exists(city.Dir.File("nav.map")));
    EXPECT_TRUE(SameBytes(ReadFileBytes(city.Dir.File("a.prj")), PrjBytes()));
    EXPECT_TRUE(SameBytes(ReadFileBytes(city.Dir.File("b.prj")), PrjBytes(nav)));
}

// Three failed opens (a project cut in half, a bad header, a missing file) must each throw EModel
// and leave the model's project, file name, view map and scale as they were.
TEST(ModelPrj, AFailedOpenLeavesTheModelAsItWas)
{
    TOpenCity c;
    TProject* project = c.Model->Project.get();
    auto map = c.View->Map;
    std::string bad = c.City.Dir.File("bad.prj");
    std::string bytes = ReadFileBytes(c.City.Prj);
    WriteFileBytes(bad, bytes.substr(0, bytes.size() / 2));
    try {
        c.Model->OpenFile(bad);
        FAIL() << "a cut project opened";
    } catch (const EModel& e) {
        // what() must be the fixed prefix, the path, and the cause with its file name taken out;
        // the next check shows that the cause itself starts with the path.
        EXPECT_EQ(std::string(e.what()), "Ошибка входного файла " + bad + ": " + WithoutFileName(e.Cause, bad));
        // rfind with position 0 can only match at the start, so a result of 0 means that Cause
        // begins with the path and ", offset 0x".
        EXPECT_EQ(e.Cause.rfind(bad + ", offset 0x", 0), 0u) << e.Cause;
    }
    EXPECT_EQ(c.Model->Project.get(), project);
    EXPECT_EQ(c.Model->FileName, c.City.Prj);
    EXPECT_EQ(c.View->Map, map);
    EXPECT_EQ(c.Model->FileContext.ProjectScale, SampleScale);
    // A short file of header-like text followed by 40 zero bytes.
    WriteFileBytes(bad, "Tessara 4.02Project Filx" + std::string(40, '\0'));
    EXPECT_THROW(c.Model->OpenFile(bad), EModel);
    EXPECT_THROW(c.Model->OpenFile(c.City.Dir.File("missing.prj")), EModel);
    EXPECT_EQ(c.Model->Project.get(), project);
}

// An unknown extension makes OpenFile return false without throwing, while SaveFile throws with
// the extension quoted exactly as given, ".Txt" with its capital letter.
TEST(ModelFiles, UnknownExtensionsOpenNothingAndRefuseToSave)
{
    TOpenCity c;
    EXPECT_FALSE(c.Model->OpenFile(c.City.Dir.File("city.doc")));
    try {
        c.Model->SaveFile(c.City.Dir.File("x.Txt"), 0);
        FAIL();
    } catch (const EModel& e) {
        EXPECT_EQ(std::string(e.what()), "Тип файла .Txt не поддерживается...");
    }
    // The model holds a project here, so saving it under a ".map" name is refused.
    EXPECT_THROW(c.Model->SaveFile(c.City.Dir.File("x.map"), 0), EModel) << "a project is not a lone map";
}

// ---------------------------------------------------------------- block files

TEST(ModelMts, RoundTripsEveryBlockAndTheSheetObjects)
{
    // Saves with flag 1 into a ".mts" file, which renames the level's sheet, then reopens that
    // file and checks that the project, library, stored value, scale, collections, header version
    // and sheet objects all come back.
    TOpenCity c;
    std::string mts = c.City.Dir.File("city.mts");
    c.Model->SaveFile(mts, 1);
    EXPECT_EQ(Sheet(Level(*c.Model, 0), 0).Name, "city.mts") << "the sheet moved into the block file";
    TOpenCity back(mts);
    TModel& m = *back.Model;
    EXPECT_EQ(m.Project->Count, 2);
    EXPECT_EQ(m.LibraryName, "tarn.dll");
    EXPECT_EQ(m.StoredValue, 77);
    EXPECT_EQ(m.FileContext.ProjectScale, SampleScale);
    EXPECT_EQ(m.Compounds->Count, 1);
    EXPECT_EQ(m.CollectionA->Count, 1);
    EXPECT_EQ(m.CollectionB->Count, 1);
    EXPECT_EQ(m.Header->Version, 102);
    EXPECT_EQ(Get(back, 3, Key(LabelsId, 1)), (std::vector<uint8_t>{'C', 'e', 'n', 't', 'e', 'r', 0}));
    std::vector<uint8_t> g = Get(back, 2, Key(BlocksId, 1));
    EXPECT_EQ(g.size(), 32u);
    // LoadLayerBlock returns a layer for an identifier that has a block, and null for 4242, which
    // has none.
    std::unique_ptr<TCustomLayer> block = m.LoadLayerBlock("city.mts", StreetsId);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Count, 1);
    EXPECT_FALSE(m.LoadLayerBlock("city.mts", 4242)) << "no block for that layer";
}

TEST(ModelMts, AMissingBlockKeepsWhatTheModelHad)
{
    TOpenCity c;
    std::string mts = c.City.Dir.File("part.mts");
    {
        std::unique_ptr<TFlatFile> f = TFlatFile::OpenForWriting(mts);
        TMemoryStream s;
        // The block holds only the library name, two 32-bit values and one byte; no other block is
        // written.
        WriteLibraryName(s, "other.dll");
        s.writeI32LE(5);
        s.writeI32LE(1234);
        s.writeU8(0);
        // The object is created with NewObject before WriteObject fills it.
        f->NewObject(10005);
        f->WriteObject(10005, s.Bytes().data(), int32_t(s.Bytes().size()));
        f->Commit();
    }
    TProject* project = c.Model->Project.get();
    TMap* work = c.Model->WorkMap.get();
    // The open succeeds and takes the library name and the stored value from the block, while the
    // project, the work map and the compounds stay the same objects.
    ASSERT_TRUE(c.Model->OpenFile(mts));
    EXPECT_EQ(c.Model->Project.get(), project);
    EXPECT_EQ(c.Model->WorkMap.get(), work);
    EXPECT_EQ(c.Model->Compounds->Count, 1);
    EXPECT_EQ(c.Model->LibraryName, "other.dll");
    EXPECT_EQ(c.Model->StoredValue, 5);
    EXPECT_EQ(c.Model->FileContext.ProjectScale, SampleScale) << "the sheet loaded again brings its own scale";
}

TEST(ModelMts, LayerIdentifiersThatWouldTakeTheProjectsBlocksAreRefused)
{
    // Each of the three identifiers is given to the streets layer in turn; the save must throw
    // EWriteError and leave no ".mts" file behind.
    for (int32_t id : {9900, 9906, -95}) {
        TOpenCity c;
        FindLayerById(*c.Model->WorkMap, StreetsId)->LayerId = id;
        std::string mts = c.City.Dir.File("bad.mts");
        EXPECT_THROW(c.Model->SaveFile(mts, 1), EWriteError) << id;
        EXPECT_FALSE(fs::exists(mts)) << id;
    }
}

// ---------------------------------------------------------------- lone sheets

TEST(ModelMap, ALoneSheetOpensAsAProjectOfOneLevel)
{
    // Opens a lone sheet renamed to "CITY.MAP", which shows that the extension is matched without
    // regard to case, and checks the one-level project built around it.
    TSampleCity city;
    TWindowSurface surface(200, 200);
    surface.SetMmPerPixel(0.25);
    TModel m;
    m.ProgramDir = city.Dir.Path();
    TView v(&surface);
    v.Scale = 5000;
    m.AttachView(v);
    int code14 = 0;
    // The token keeps the hook installed until the end of the test; it counts only notifications
    // with code 14, and exactly one is expected.
    THookToken t = m.OnNotify.Install([&](const auto&, const TNotifyArgs& a) { code14 += a.Code == 14; });
    std::string upper = city.Dir.File("CITY.MAP");
    fs::rename(city.Map, upper);
    ASSERT_TRUE(m.OpenFile(upper));
    EXPECT_EQ(code14, 1);
    EXPECT_EQ(m.OpenedFromMap, 1);
    ASSERT_EQ(m.Project->Count, 1);
    const TLevel& l = Level(m, 0);
    EXPECT_EQ(l.Value, 1);
    EXPECT_EQ(l.MinScale, 0);
    EXPECT_EQ(l.MaxScale, 20000000);
    EXPECT_EQ(l.Scale, 1.0);
    ASSERT_EQ(l.Sheets->Count, 1);
    EXPECT_EQ(Sheet(l, 0).Name, "CITY.MAP");
    EXPECT_EQ(Sheet(l, 0).Width, 1000000);
    EXPECT_EQ(m.WorkMap->Name, "Город");
    EXPECT_EQ(m.LibraryName, "tarn.dll");
    EXPECT_EQ(m.FileContext.ProjectScale, 10000) << "from the level's scale";
    TCustomLayer* streets = AsLayer(FindLayerByName(*v.Map, "Улицы"));
    ASSERT_TRUE(streets);
    EXPECT_EQ(streets->Count, 1);
    // The view's map and the work map each get their own copy of the layer; the work map's copy is
    // a TInfoLayer.
    EXPECT_NE(dynamic_cast<TInfoLayer*>(FindLayerByName(*m.WorkMap, "Улицы")), nullptr);
}

TEST(ModelMap, SavingALoneSheetBacksItUpAndReadsBackTheSame)
{
    TSampleCity city;
    std::string original = ReadFileBytes(city.Map);
    TOpenCity c(city.Map);
    c.Model->SaveFile(city.Map, 1);
    EXPECT_TRUE(SameBytes(ReadFileBytes(city.Dir.File("city.~ma")), original));
    TOpenCity back(city.Map);
    TCustomLayer* a = AsLayer(FindLayerByName(*c.View->Map, "Отметки"));
    TCustomLayer* b = AsLayer(FindLayerByName(*back.View->Map, "Отметки"));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->Count, 1);
    EXPECT_EQ(static_cast<TSignEx*>(b->Object(0))->Size, static_cast<TSignEx*>(a->Object(0))->Size);
    EXPECT_EQ(b->Style1, a->Style1) << "layer sizes converted back exactly once";
    std::vector<TCustomLayer*> la, lb;
    // With true, CollectLayers lists every layer, the picture layer included, and the two lists
    // are compared in the same order.
    CollectLayers(*c.View->Map, true, la);
    CollectLayers(*back.View->Map, true, lb);
    ASSERT_EQ(lb.size(), la.size()) << "every layer written, the picture layer too";
    for (std::size_t i = 0; i < la.size(); ++i) {
        EXPECT_EQ(lb[i]->Name, la[i]->Name);
        EXPECT_EQ(lb[i]->Count, la[i]->Count) << la[i]->Name;
        EXPECT_EQ(lb[i]->Style2, la[i]->Style2) << la[i]->Name;
    }
}

TEST(ModelMap, AFailedWriteLeavesTheOldSheet)
{
    TSampleCity city;
    TOpenCity c(city.Map);
    std::string before = ReadFileBytes(city.Map);
    std::size_t files = FileCount(city.Dir.Path());
    uint8_t far[16] = {};
    PutI32(far, 2000000000);
    int32_t size = 16;
    TCustomLayer* streets = AsLayer(FindLayerByName(*c.View->Map, "Улицы"));
    // The key carries the object's SheetID as well as the layer and the code.
    TObjectKey k = Key(streets->LayerId, 1, streets->Object(0)->SheetID);
    ASSERT_EQ(c.Model->SetObjectData(c.View.get(), 12, k, far, size), 0);
    EXPECT_THROW(c.Model->SaveFile(city.Map, 1), EWriteError);
    EXPECT_TRUE(SameBytes(ReadFileBytes(city.Map), before));
    EXPECT_EQ(FileCount(city.Dir.Path()), files) << "no backup, no temporary file left";
}

TEST(ModelMap, AStoredSizeThatDoesNotFitRefusesTheSave)
{
    TSampleCity city;
    TOpenCity c(city.Map);
    std::string before = ReadFileBytes(city.Map);
    // Sheet returns a const reference, so const_cast is needed to change the width in place.
    const_cast<TSheet&>(Sheet(Level(*c.Model, 0), 0)).Width = 40000000;  // 40000 stored units
    EXPECT_THROW(c.Model->SaveFile(city.Map, 1), EWriteError);
    EXPECT_TRUE(SameBytes(ReadFileBytes(city.Map), before));
}

TEST(ModelMap, CorruptInputLeavesTheModelUnchanged)
{
    TSampleCity city;
    TOpenCity c(city.Map);
    TProject* project = c.Model->Project.get();
    auto map = c.View->Map;
    std::string bad = city.Dir.File("bad.map");
    std::string bytes = ReadFileBytes(city.Map);
    bytes[3] = 'X';
    WriteFileBytes(bad, bytes);
    EXPECT_THROW(c.Model->OpenFile(bad), EModel);
    // This is the first 48 bytes of the sheet: 8 bytes and then the next 40.
    WriteFileBytes(bad, bytes.substr(0, 8) + bytes.substr(8, 40));
    EXPECT_THROW(c.Model->OpenFile(bad), EModel);
    EXPECT_EQ(c.Model->Project.get(), project);
    EXPECT_EQ(c.View->Map, map);
    EXPECT_EQ(c.Model->OpenedFromMap, 1);
    EXPECT_EQ(c.Model->FileName, city.Map);
}

TEST(ModelFiles, OpeningAnotherFileRebuildsTheViewsMaps)
{
    TOpenCity c;
    auto before = c.View->Map;
    int switches = 0;
    THookToken t = c.Model->OnNotify.Install([&](const auto&, const TNotifyArgs& a) { switches += a.Code == 12; });
    ASSERT_TRUE(c.Model->OpenFile(c.City.Map));
    EXPECT_EQ(switches, 1);
    EXPECT_NE(c.View->Map, before);
    TCustomLayer* streets = AsLayer(FindLayerByName(*c.View->Map, "Улицы"));
    ASSERT_TRUE(streets);
    // FindLayerById would return null if the work map had no layer with the view layer's
    // identifier, so this also shows that the two maps share layer identifiers.
    EXPECT_EQ(streets->LayerId, FindLayerById(*c.Model->WorkMap, streets->LayerId)->LayerId);
    EXPECT_EQ(streets->Count, 1);
}

} // namespace
} // namespace tarn::test
