// Opening ".prj", ".mts" and ".map" files, adding and reading sheets, the
// symbol library of the project (saving: ModelsSave).
#include "ModelsInternal.h"

#include "data/FileNames.h"
#include "data/LayerOps.h"
#include "data/LayerWalk.h"
#include "data/LoadDLL.h"
#include "data/Utils.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace tarn {

namespace fs = std::filesystem;

namespace {

// Name given to the project made around a bare map, and to the working map when a sheet merge
// leaves it unnamed.
constexpr const char* NewProjectName = "Проект Tessara 4.0";
// The settings block must pass Require for this many bytes before it is read: a library name, two
// 32-bit values and one byte follow in that order.
constexpr std::size_t SettingsSize = 110;

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127, such as those of non-ASCII letters, away
    // from a negative argument to tolower.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Items of a list read from a file must be of the class their owner expects.
template <class T>
void RequireItems(const TCollection& list, const std::string& source, const char* what)
{
    // Stops at the first item of another class and names its index and actual class. An empty list
    // passes.
    for (int32_t i = 0; i < list.Count; ++i)
        if (!dynamic_cast<const T*>(list.GetItem(i)))
            throw EFormatError(source + ": " + what + ": item " + std::to_string(i) + " is a " +
                               ClassNameOf(*list.GetItem(i)));
}

std::unique_ptr<TMemoryStream> BlockStream(TFlatFile& flat, int32_t handle, TFileContext& context,
                                           const std::string& name)
{
    // The whole object behind the handle is read into memory. The name "file, block N" is what
    // later errors print through Name().
    auto ms = std::make_unique<TMemoryStream>(flat.ReadObject(handle));
    ms->SetContext(context);
    ms->SetName(name + ", block " + std::to_string(handle));
    return ms;
}

// The entries of a layer tree with their classes, for comparing trees.
struct TTreeEntry {
    std::string Name;
    const TAbstractItem* Item;
};

// Entries come in the order ListLayerTree gives, each with its name and the item it stands for.
void ListTree(const TMap& map, std::vector<TTreeEntry>& out)
{
    TCollection list;
    ListLayerTree(map, list);
    for (int32_t i = 0; i < list.Count; ++i) {
        const TItem* e = static_cast<const TItem*>(list.GetItem(i));
        out.push_back({e->Name, e->Layer});
    }
}

// Group entries of a layer tree are the TGapLayer items. Nothing else counts as a group here.
bool IsGroup(const TAbstractItem* item) { return dynamic_cast<const TGapLayer*>(item) != nullptr; }

// (true, missing count) or (false, position of the mismatch). Layers of
// either class match each other: a working map holds information layers
// where its sheets hold plain ones.
std::pair<bool, int32_t> CheckLayerTree(const TMap& sheet, const TMap& work)
{
    // Example: sheet entries [map, A, B] against a working map without B give (true, 1). If A is a
    // group in the sheet but a plain layer in the working map, the result is (false, 1), which
    // AddSheetTo turns into -11.
    std::vector<TTreeEntry> a, b;
    ListTree(sheet, a);
    ListTree(work, b);
    int32_t missing = 0;
    // Entry 0 is never compared, so only the entries below it are checked.
    for (std::size_t i = 1; i < a.size(); ++i) {
        const TTreeEntry* found = nullptr;
        // The search runs over the whole list without stopping, so the last working-map entry with
        // the name wins.
        for (const TTreeEntry& e : b)
            if (e.Name == a[i].Name) found = &e;
        if (!found) {
            ++missing;
            continue;
        }
        const TCustomLayer* la = AsLayer(a[i].Item);
        const TCustomLayer* lb = AsLayer(found->Item);
        bool mismatch;
        if (IsGroup(a[i].Item)) mismatch = !IsGroup(found->Item);
        else if (la) mismatch = !lb || la->Kind != lb->Kind;
        else mismatch = false;  // the map's own entry
        if (mismatch) return {false, static_cast<int32_t>(i)};
    }
    return {true, missing};
}

} // namespace

// ---------------------------------------------------------------- helpers

std::string LowerExtension(const std::string& fileName)
{
    // The dot is kept: "Sheet.MAP" gives ".map", and a name without an extension gives an empty
    // string.
    return Lower(fs::path(fileName).extension().string());
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix)
{
    // The sizes are checked first, so substr never starts before the string begins.
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == Lower(suffix);
}

bool SameFolder(const std::string& a, const std::string& b)
{
    auto folder = [](const std::string& p) {
        // Both paths are made absolute against the current directory and normalized lexically
        // before their parents are compared without case. Links are not followed.
        return Lower(fs::absolute(fs::path(p)).lexically_normal().parent_path().string());
    };
    return folder(a) == folder(b);
}

std::string ReadLibraryName(TStream& s)
{
    // Exactly LibraryNameSize bytes are consumed whatever the name's length, so the fields after
    // it stay aligned.
    std::string raw = s.readBytes(LibraryNameSize, "library name");
    std::size_t end = raw.find('\0');
    // Without a NUL the last byte is dropped, keeping the result to at most LibraryNameSize - 1
    // characters, as WriteLibraryName writes them.
    if (end == std::string::npos || end > LibraryNameSize - 1) end = LibraryNameSize - 1;
    return raw.substr(0, end);
}

void WriteLibraryName(TStream& s, const std::string& name)
{
    // The zero-filled buffer and the copy capped at LibraryNameSize - 1 leave at least one NUL. A
    // longer name is cut, and the field is always the full LibraryNameSize bytes.
    char b[LibraryNameSize] = {};
    std::memcpy(b, name.data(), std::min(name.size(), LibraryNameSize - 1));
    s.Write(b, sizeof b);
}

bool LayerIdUsable(int32_t id)
{
    // The sum is taken in 64 bits so an id near INT32_MAX cannot overflow. Example: id -95 gives
    // handle 5 and is refused, while -90 gives 10 and passes unless it falls between BlockProject
    // and BlockHeader.
    int64_t h = int64_t(id) + 100;
    return h >= 10 && h <= INT32_MAX && !(h >= BlockProject && h <= BlockHeader);
}

// Same offset as LayerIdUsable, which callers check first, as ReadSheetFile does.
int32_t LayerBlockHandle(int32_t id) { return id + 100; }

std::string TModel::ProjectDir() const
{
    // An unsaved model has no directory. A name without one resolves to the current directory ".".
    if (FileName.empty()) return std::string();
    fs::path p = fs::path(FileName).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

std::string TModel::ResolveInProject(const std::string& name, TFolderNames* names) const
{
    std::string dir = ProjectDir();
    if (dir.empty()) dir = ".";
    // The TFolderNames resolver is used when given; otherwise the plain sheet path resolution is
    // used.
    return names ? names->Resolve(dir, name) : ResolveSheetPath(dir, name);
}

std::string TModel::UniqueIdDir() const
{
    // ProgramDir takes precedence over the project's directory as the place of the unique-id
    // store.
    if (!ProgramDir.empty()) return ProgramDir;
    std::string dir = ProjectDir();
    return dir.empty() ? std::string(".") : dir;
}

// ---------------------------------------------------------------- opening

bool TModel::OpenFile(const std::string& fileName)
{
    std::string ext = LowerExtension(fileName);
    // Other extensions are refused before anything is read, leaving the model untouched.
    if (ext != ".prj" && ext != ".mts" && ext != ".map") return false;
    // Everything is read into a separate document, so a failing read throws before Commit and the
    // current project stays as it was.
    TDocument doc;
    doc.Context = FileContext;
    doc.FileName = fileName;
    // The stamp is taken before reading starts and noted only after the document is committed.
    const TFileStamp read = StampOf(fileName);
    try {
        if (ext == ".prj") ReadPrj(fileName, doc);
        else if (ext == ".mts") ReadBlockFile(fileName, doc);
        else OpenBareMap(fileName, doc);
    } catch (const std::exception& e) {
        // The file name is stripped from the inner message so it appears once, in front. The
        // unchanged text goes along as the second argument.
        throw EModel("Ошибка входного файла " + fileName + ": " + WithoutFileName(e.what(), fileName), e.what());
    }
    // Only a block file commits partially, keeping the current parts its blocks do not replace.
    Commit(doc, ext == ".mts");
    // The record of read files starts over with this file; sheets are noted later by ReadSheet.
    ReadFiles->Clear();
    ReadFiles->Note(fileName, read);
    FileName = fileName;
    ReportedLoadErrors.clear();
    // FileName is set first because LoadProjectDll returns at once without it and resolves against
    // ProjectDir().
    LoadProjectDll(LibraryName);
    if (ext == ".map") Notify(14, 0, 0, 0);
    RefreshViews();
    return true;
}

void TModel::Commit(TDocument& doc, bool partial)
{
    // In partial mode a part replaces the model's only when the document has it. Otherwise every
    // part is replaced, even by null.
    auto take = [partial](auto& mine, auto& theirs) {
        if (theirs || !partial) mine = std::move(theirs);
    };
    take(Project, doc.Project);
    take(WorkMap, doc.WorkMap);
    take(CollectionA, doc.CollectionA);
    take(Compounds, doc.Compounds);
    take(CollectionB, doc.CollectionB);
    take(Header, doc.Header);
    // Missing parts become empty ones, but Project may stay null, which AddSheet answers with -1.
    if (!WorkMap) WorkMap = std::make_unique<TMap>();
    if (!CollectionA) CollectionA = std::make_unique<TCollection>();
    if (!Compounds) Compounds = std::make_unique<TCollection>();
    if (!CollectionB) CollectionB = std::make_unique<TCollection>();
    if (!Header) Header = std::make_unique<TMapHeaderBlock>();
    // Example: a block file without a settings block keeps the current library name, stored value
    // and map flag.
    if (doc.HasSettings || !partial) {
        LibraryName = doc.LibraryName;
        StoredValue = doc.StoredValue;
        OpenedFromMap = doc.OpenedFromMap;
    }
    FileContext = doc.Context;
    Highlight.clear();
    CurrentLevel = 0;
    // Opening reads every sheet again, however the views' maps came to be.
    MapSheets.clear();
    DropSpare();
}

void TModel::ReadPrj(const std::string& fileName, TDocument& doc)
{
    // The reader and the raw stream share one position. The library name and the 32-bit values are
    // read straight from the stream between objects, so this order must match the file exactly.
    TFileReader ms(fileName);
    ms.SetContext(doc.Context);
    TReader r(ms);
    doc.Project = std::make_unique<TProject>(r);
    doc.WorkMap = std::make_unique<TMap>(r);
    doc.LibraryName = ReadLibraryName(ms);
    doc.StoredValue = ms.readI32LE("stored value");
    doc.Context.ProjectScale = ms.readI32LE("project scale");
    doc.CollectionA = std::make_unique<TCollection>(r, TCollection::FromProject{});
    // Files of version 100 carry an extra text, value and collection. They are read and dropped
    // only to get past them.
    if (doc.Context.FileVersion == 100) {
        ReadPStr(r, "version 100 text");
        ms.readI32LE("version 100 value");
        TCollection dropped(r, TCollection::FromProject{});
    }
    doc.Compounds = std::make_unique<TCollection>(r, TCollection::FromProject{});
    RequireItems<TComplObject>(*doc.Compounds, fileName, "compound objects");
    doc.CollectionB = std::make_unique<TCollection>(r, TCollection::FromProject{});
    // A project file always carries settings, so Commit takes them even if it were partial.
    doc.HasSettings = true;
    doc.OpenedFromMap = 0;
    doc.Header = std::make_unique<TMapHeaderBlock>();
    doc.Header->Version = 102;
}

void TModel::ReadBlockFile(const std::string& fileName, TDocument& doc)
{
    std::unique_ptr<TFlatFile> flat = TFlatFile::OpenForReading(fileName);
    // The block file takes an empty file as one without blocks; as a project
    // it is a copy cut short, and opening it would keep the old project
    // under the new name.
    if (flat->Stream().Size() == 0) ThrowFormat(fileName, 0, "block file header", "the project file is empty");
    // Each block gets its own in-memory stream named after the file and handle.
    auto block = [&](int32_t handle) { return BlockStream(*flat, handle, doc.Context, fileName); };
    // The header is read first so FileVersion is in the context before any later block stream is
    // made with it.
    if (flat->ObjectExists(BlockHeader)) {
        auto s = block(BlockHeader);
        doc.Header = std::make_unique<TMapHeaderBlock>(*s, nullptr);
        doc.Context.FileVersion = doc.Header->Version;
    }
    // Every block is optional. An absent one leaves its part null for Commit to keep or replace.
    if (flat->ObjectExists(BlockProject)) doc.Project = std::make_unique<TProject>(*block(BlockProject), nullptr);
    if (flat->ObjectExists(BlockWorkMap)) doc.WorkMap = std::make_unique<TMap>(*block(BlockWorkMap), nullptr);
    if (flat->ObjectExists(BlockCollectionA))
        doc.CollectionA = std::make_unique<TCollection>(*block(BlockCollectionA), nullptr);
    if (flat->ObjectExists(BlockCompounds)) {
        doc.Compounds = std::make_unique<TCollection>(*block(BlockCompounds), nullptr);
        // Compound objects are checked the same way as in a project file.
        RequireItems<TComplObject>(*doc.Compounds, fileName, "compound objects");
    }
    if (flat->ObjectExists(BlockCollectionB))
        doc.CollectionB = std::make_unique<TCollection>(*block(BlockCollectionB), nullptr);
    if (flat->ObjectExists(BlockSettings)) {
        auto s = block(BlockSettings);
        s->Require(SettingsSize, "settings block");
        doc.LibraryName = ReadLibraryName(*s);
        doc.StoredValue = s->readI32LE("stored value");
        doc.Context.ProjectScale = s->readI32LE("project scale");
        doc.OpenedFromMap = s->readU8("opened from a map");
        doc.HasSettings = true;
    }
    // Called with the still open block file after all blocks are read.
    OnLoadFlatFile(*flat);
}

void TModel::OpenBareMap(const std::string& fileName, TDocument& doc)
{
    // The model is marked as opened from a map, with settings present so Commit takes them.
    doc.OpenedFromMap = 1;
    doc.HasSettings = true;
    doc.Project = std::make_unique<TProject>(NewProjectName);
    // A project with a single level holding this file is built around the map.
    auto level = std::make_unique<TLevel>(fileName, 1);
    level->MaxScale = 20000000;
    level->MinScale = 0;
    doc.Project->Add(level.release());
    doc.WorkMap = std::make_unique<TMap>();
    doc.CollectionA = std::make_unique<TCollection>();
    doc.Compounds = std::make_unique<TCollection>();
    doc.CollectionB = std::make_unique<TCollection>();
    // With StripPaths the sheet is stored by bare name. AddSheetTo still finds it, because it
    // resolves against the directory of doc.FileName, the map itself.
    std::string name = StripPaths ? FileNamePart(fileName) : fileName;
    // A negative result is ignored here; an unreadable file throws instead.
    AddSheetTo(doc, 0, name);
    // The library name comes from the sheet's ShortName, cut to 99 characters.
    doc.LibraryName = doc.SheetLibrary.substr(0, std::min<std::size_t>(doc.SheetLibrary.size(), 99));
    doc.Project->CalcProjectScale(doc.Context);
    doc.Header = std::make_unique<TMapHeaderBlock>();
    // AddSheetTo has already put the sheet's version into the context.
    doc.Header->Version = doc.Context.FileVersion;
}

// ---------------------------------------------------------------- sheets

int32_t TModel::AddSheet(int32_t levelIndex, const std::string& fileName)
{
    // Without a project there is no level to add to.
    if (!Project) return -1;
    TDocument doc;
    // The parts are moved into a document so AddSheetTo works on the model's own objects.
    doc.Project = std::move(Project);
    doc.WorkMap = std::move(WorkMap);
    doc.OpenedFromMap = OpenedFromMap;
    doc.Context = FileContext;
    doc.FileName = FileName;
    int32_t r;
    try {
        r = AddSheetTo(doc, levelIndex, fileName);
    } catch (...) {
        // On an exception the parts are moved back before rethrowing, so the model never keeps
        // null parts.
        Project = std::move(doc.Project);
        WorkMap = std::move(doc.WorkMap);
        throw;
    }
    Project = std::move(doc.Project);
    WorkMap = std::move(doc.WorkMap);
    FileContext = doc.Context;
    // Negative codes are -1 for a bad level, -2 for a scale mismatch and -(n + 10) for a layer
    // tree mismatch at position n. They save nothing.
    if (r >= 0) {
        SaveIfModified(false);
        RefreshViews();
    }
    return r;
}

int32_t TModel::AddSheetTo(TDocument& doc, int32_t levelIndex, const std::string& fileName)
{
    TProject& project = *doc.Project;
    // An index outside the project gives -1 before anything is read.
    if (levelIndex < 0 || levelIndex >= project.Count) return -1;
    TLevel& level = *static_cast<TLevel*>(project.GetItem(levelIndex));

    // The sheet is read with zero origins: only its tree and fields count here.
    TFileContext scratch = doc.Context;
    // Zero origins, scale 1.0 and no sheet id let the read pass the scale check in ReadSheetFile
    // and place nothing; only the tree and fields are used.
    scratch.OriginX = scratch.OriginY = scratch.YBase = 0;
    scratch.FilerScale = 1.0;
    scratch.CurrentSheetID = 0;
    std::string dir = doc.FileName.empty() ? std::string(".") : fs::path(doc.FileName).parent_path().string();
    if (dir.empty()) dir = ".";
    TSheetFileState state;
    std::unique_ptr<TMap> sheet = ReadSheet(ResolveSheetPath(dir, fileName), scratch, state, false);
    if (!sheet) throw ETarnError(fileName + ": not a map sheet");
    doc.Context.FileVersion = scratch.FileVersion;
    double mapScale = scratch.MapScale;
    // The first sheet of a level sets its scale; every later sheet must match it.
    if (level.Sheets->Count > 0 && !SameValue(mapScale, level.Scale)) return -2;
    auto [ok, n] = CheckLayerTree(*sheet, *doc.WorkMap);
    if (!ok) return -(n + 10);
    int32_t missing = n;

    bool isMap = LowerExtension(fileName) == ".map";
    // A .map sheet's rectangle is multiplied by 1000. Example: Reals[0] = 12.5 gives 12500, plus
    // the level's OffsetX.
    double mult = isMap ? 1000.0 : 1.0;
    const TMapParams& mp = sheet->MapParams;
    int32_t left = RoundEvenSat(static_cast<long double>(mp.Reals[0]) * mult) + level.OffsetX;
    int32_t bottom = RoundEvenSat(static_cast<long double>(mp.Reals[1]) * mult) + level.OffsetY;
    int32_t width = RoundEvenSat(static_cast<long double>(mp.Reals[2]) * mult);
    int32_t height = RoundEvenSat(static_cast<long double>(mp.Reals[3]) * mult);
    level.Scale = mapScale;
    // The far edges are summed in 64 bits so a rectangle past INT32_MAX is refused rather than
    // wrapped.
    int64_t right = int64_t(left) + width, top = int64_t(bottom) + height;
    if (width < 0 || height < 0 || right > INT32_MAX || top > INT32_MAX)
        throw EFormatError(fileName + ": the sheet's rectangle does not fit world coordinates");
    // TRect takes left, top, right, bottom, so top goes second and bottom last.
    project.ExpandExtent(TRect{left, static_cast<int32_t>(top), static_cast<int32_t>(right), bottom});

    TUniqueID ids(UniqueIdDir());
    // The id is looked up by file name in the store under UniqueIdDir(), and becomes the project's
    // NextID.
    int32_t id = ids.GetFileID(fileName);
    project.NextID = id;
    level.Sheets->Add(new TSheet(fileName, id, left, bottom, height, width, TPoint{mp.Ints[0], mp.Ints[1]}));
    // Example: 3 entries missing from the working map give 2, and 1 missing gives 0.
    int32_t result = missing > 1 ? missing - 1 : 0;

    // A sheet's own Ints[2] replaces the project scale only when nonzero.
    if (mp.Ints[2] != 0) doc.Context.ProjectScale = mp.Ints[2];
    // The level map and the working map both keep drawing sizes; saving
    // converts them back once, with the sheet's own scale (0: stored as drawn).
    if (isMap) ScaleLayerStyles(*sheet, ScaleLayerValues, mp.Ints[2]);
    // The level map merges only unnamed layers. The working map also takes information layers and
    // layer ids.
    MergeLayers(*sheet, level.Map, MergeSkipNamed);
    MergeLayers(*sheet, doc.WorkMap, MergeSkipNamed | MergeInfoLayers | MergeLayerIds);
    if (doc.WorkMap->Name.empty()) doc.WorkMap->Name = NewProjectName;
    // Kept for OpenBareMap, which takes the library name from it.
    doc.SheetLibrary = sheet->ShortName;
    return result;
}

std::string SkippedSheetMessage(const std::string& sheet, const std::string& error)
{
    // Both the bare and the quoted sheet name are taken out of the error, so the message names the
    // sheet once.
    const std::string why = WithoutFileName(WithoutFileName(error, sheet), "\"" + sheet + "\"");
    return "Лист карты " + sheet + " не показан: " + why;
}

TSheetFileState FileState(const std::string& path)
{
    TSheetFileState st;
    struct stat sb {};
    // lstat does not follow links. A path it cannot stat gives the default state.
    if (::lstat(path.c_str(), &sb) != 0) return st;
    st.Exists = true;
    // Nothing is written through a link: a sheet reached by one is read only.
    st.ReadOnly = S_ISLNK(sb.st_mode) || (sb.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return st;
}

std::unique_ptr<TMap> TModel::LoadSheetFile(const std::string& fileName, TSheetFileState& state, bool withLayers)
{
    // The model's own FileContext goes by reference, so ReadSheetFile's changes to it stay in the
    // model.
    return ReadSheet(ResolveInProject(fileName), FileContext, state, withLayers);
}

std::unique_ptr<TMap> TModel::ReadSheet(const std::string& path, TFileContext& context, TSheetFileState& state,
                                        bool withLayers)
{
    // The state is filled before reading, so the caller has it even when reading throws or returns
    // null.
    state = FileState(path);
    const TFileStamp read = StampOf(path);
    std::unique_ptr<TMap> map = ReadSheetFile(path, context, withLayers);
    // Only a sheet actually read is noted, with the stamp taken before reading.
    if (map) ReadFiles->Note(path, read);
    return map;
}

std::unique_ptr<TMap> TModel::ReadSheetFile(const std::string& path, TFileContext& context, bool withLayers)
{
    std::string ext = LowerExtension(path);
    if (ext == ".map") {
        TFileReader ms(path);
        // Written as a negation so NaN fails too, along with zero and negative scales.
        if (!(context.FilerScale > 0) || !std::isfinite(context.FilerScale))
            throw ETarnError(path + ": the level's scale cannot place a sheet");
        // Example: OriginX 25000 becomes RoundDiv(25000, 1000.0); YBase 6000 with FilerScale 2.0
        // becomes RoundDiv(6.0, 2.0).
        context.OriginX = RoundDiv(context.OriginX, 1000.0);
        context.OriginY = RoundDiv(context.OriginY, 1000.0);
        context.YBase = RoundDiv(context.YBase / 1000.0, context.FilerScale);
        ms.SetContext(context);
        TReader r(ms);
        // Bytes after the last field are not the sheet's: left unread.
        return std::make_unique<TMap>(r, TLayer::FromMap16{});
    }
    if (ext == ".mts") {
        std::unique_ptr<TFlatFile> flat = TFlatFile::OpenForReading(path);
        // The header, when present, sets the version before the map block is read with that
        // context.
        if (flat->ObjectExists(BlockHeader)) {
            auto s = BlockStream(*flat, BlockHeader, context, path);
            TMapHeaderBlock header(*s, nullptr);
            context.FileVersion = header.Version;
        }
        if (!flat->ObjectExists(BlockWorkMap)) throw EFormatError(path + ": the block file holds no map");
        std::unique_ptr<TMap> read;
        {
            auto s = BlockStream(*flat, BlockWorkMap, context, path);
            read = std::make_unique<TMap>(*s, nullptr);
        }
        std::unique_ptr<TMap> map;
        // The read map is merged into an empty pointer, and the copy read from the block is freed
        // at once.
        MergeLayers(*read, map, 0);
        read.reset();
        if (withLayers) {
            std::vector<TCustomLayer*> layers;
            CollectLayers(*map, true, layers);
            for (TCustomLayer* layer : layers) {
                // A layer whose block handle would be out of range or collide with reserved blocks
                // stops the whole read.
                if (!LayerIdUsable(layer->LayerId))
                    throw EFormatError(path + ": layer identifier " + std::to_string(layer->LayerId) +
                                       " has no block of its own");
                int32_t handle = LayerBlockHandle(layer->LayerId);
                // A layer without its own block keeps what the map block gave it.
                if (!flat->ObjectExists(handle)) continue;
                auto s = BlockStream(*flat, handle, context, path);
                std::unique_ptr<TAbstractItem> item(LoadRegisteredItem(*s, nullptr));
                TCustomLayer* stored = AsLayer(item.get());
                if (!stored) throw EFormatError(s->Name() + ": the block holds no layer");
                // The items go to the map's layer, and stored is emptied before item is destroyed
                // at the end of the pass.
                for (int32_t i = 0; i < stored->Count; ++i) layer->Insert(stored->GetItem(i));
                stored->Clear();
            }
        }
        return map;
    }
    // Extensions other than .map and .mts give null, which AddSheetTo reports as not a map sheet.
    return nullptr;
}

// ---------------------------------------------------------------- the symbol library

void TModel::LoadProjectDll(const std::string& dllName)
{
    // An unsaved model has no folder to look in, so neither the name nor the loaded library
    // changes.
    if (FileName.empty()) return;
    std::string name = StripPaths ? FileNamePart(dllName) : dllName;
    // The name is cut to what WriteLibraryName can store.
    if (name.size() > LibraryNameSize - 1) name.resize(LibraryNameSize - 1);
    LibraryName = name;
    // The old library is closed and the flag reset before any check, so every failure below leaves
    // none loaded.
    Library.Close();
    LibraryLoaded = 0;
    std::string inside;
    try {
        inside = NameInFolder(name);
    } catch (const EOutsideFolder& e) {
        // Drawing goes on with the built-in procedures.
        UI().ShowError("Библиотека знаков " + std::string(e.what()));
        return;
    }
    // A resolved path leading outside the project folder is refused.
    if (const std::string path = ResolveLibraryPath(inside, ProjectDir());
        !path.empty() && !LeadsInside(ProjectDir(), path)) {
        UI().ShowError("Библиотека знаков " + path + ": ссылка ведёт за пределы папки проекта");
        return;
    }
    // The flag is set only when loading succeeds.
    if (LoadDrawDll(inside.c_str(), ProjectDir(), Library)) LibraryLoaded = 1;
}

} // namespace tarn
