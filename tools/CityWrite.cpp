// Writing the demo city's program folder: the sheets through the map's
// sheet writer, the projects through the model (its sheets added with
// AddSheet and saved with its ".prj" sequence), the identifier file that
// gives the sheets and layers the numbers the program expects, the symbol
// library, the object database and the scanned plan with its cache.
#include "City.h"

#include "CityDatabase.h"
#include "CityNames.h"
#include "CityRaster.h"
#include "CityStyle.h"
#include "CityWriteSheets.h"

#include "data/LayerWalk.h"
#include "data/Rasters.h"
#include "data/Registration.h"
#include "model/Models.h"
#include "platform/Cp1251.h"
#include "platform/Ini.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::city {

namespace fs = std::filesystem;

namespace {

using namespace write;

// ---------------------------------------------------------------- the folder

// A private folder beside the output, removed unless everything was moved.
class TWorkDir {
public:
    // mkdtemp needs a writable, NUL-terminated buffer. It replaces the XXXXXX with a unique suffix
    // and creates the folder. Because the folder sits inside the output folder, the later renames
    // move files within one file system.
    explicit TWorkDir(const fs::path& out)
    {
        std::string pattern = (out / ".mkcity-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw ECityError("mkcity: cannot write to the folder " + out.string() + ": " + std::strerror(errno));
        Path = buf.data();
    }
    // Uses the error-code overload so that clean-up inside a destructor cannot throw. Files
    // already renamed into the output are no longer here, so only what was not moved gets removed.
    ~TWorkDir()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    // Copying is disabled because two copies would each remove the same folder.
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// Writes the highest sheet identifier and the highest layer identifier under "Maxs", then one key
// per sheet name and one per layer name. The names index sheet and the three drawn-name sheets
// share NamesSheetId, so several keys map to the same number.
void SeedIdentifiers(const std::string& dir, const std::vector<TSheetOut>& sheets)
{
    std::shared_ptr<TIniFile> ini = TIniFile::Open(dir + "/" + IdentifierFile);
    int32_t maxFile = 0, maxLayer = 0;
    for (const TSheetOut& s : sheets) maxFile = std::max(maxFile, s.Id);
    const std::vector<const TLayerStyle*> styles = MainStyles();
    for (const TLayerStyle* s : styles) maxLayer = std::max(maxLayer, s->LayerId);
    ini->WriteInteger("Files", "Maxs", maxFile);
    for (const TSheetOut& s : sheets) ini->WriteInteger("Files", TUniqueID::KeyOf(s.Name), s.Id);
    ini->WriteInteger("Layers", "Maxs", maxLayer);
    for (const TLayerStyle* s : styles) ini->WriteInteger("Layers", TUniqueID::KeyOf(Cp(s->Name)), s->LayerId);
}

// The model's answer is accepted when it is zero or positive. A negative answer stops the build
// and names the sheet.
void Check(int32_t result, const std::string& sheet)
{
    if (result < 0)
        throw ETarnError("the model refused the sheet " + sheet + " (AddSheet answered " + std::to_string(result) + ")");
}

// The project through the model: levels, sheets added as the model adds
// them, label fonts that the sheet form cannot carry, the station as a
// compound object; then the model's own ".prj" sequence. Besides the
// city's level and the overview, each band of labels has a level of its
// own that loads only its sheets over the others; the names the search
// lists read come from sheets of one identifier: one level for each band
// that draws them, and after those (so that a key finds the drawn copy
// first) one for every scale, whose copies are never drawn.
void WriteProject(const std::string& dir, const TSheetOut& base,
                  const TSheetOut& overview, const std::vector<TSheetOut>& cityOnly, const std::vector<TSheetOut>& both,
                  const std::vector<std::vector<TSheetOut>>& bands, const std::vector<TSheetOut>& drawnNames,
                  const TSheetOut& names, const std::vector<TObjectKey>& station)
{
    // The level positions must match the AddSheet numbers below. Level 0 is the city, level 1 the
    // overview, levels 2 to 2+bands-1 hold the label bands, and after them come the drawn-name
    // levels and the level that holds every name. With 9 bands these are 2 to 10, then 11 to 13,
    // then 14.
    TModel m;
    m.ProgramDir = dir;
    m.FileName = dir + "/" + ProjectFile;
    m.Project = std::make_unique<TProject>(Cp(CityName));
    auto city = std::make_unique<TLevel>(Cp("Город"), 0);
    city->MinScale = 0;
    // The city level ends where the overview begins, at LevelBoundary.
    city->MaxScale = LevelBoundary;
    auto view = std::make_unique<TLevel>(Cp("Обзор"), 0);
    view->MinScale = LevelBoundary;
    view->MaxScale = 20000000;
    m.Project->Add(city.release());
    m.Project->Add(view.release());
    for (int b = 0; b < int(bands.size()); ++b) {
        auto labels = std::make_unique<TLevel>(Cp("Надписи " + BandName(b)), 0);
        // Each label level covers exactly its band: band 0 covers 0 to 1750, and band 1 covers
        // 1750 to 3500.
        labels->MinScale = BandBottom(b);
        labels->MaxScale = BandTop(b);
        m.Project->Add(labels.release());
    }
    // The position of the first drawn-name level, taken before those levels are added. With 9
    // bands this is 11.
    const int32_t namesLevel = m.Project->Count;
    for (int b = FirstIndexBand; b <= LastIndexBand; ++b) {
        auto drawn = std::make_unique<TLevel>(Cp("Названия " + BandName(b)), 0);
        drawn->MinScale = BandBottom(b);
        drawn->MaxScale = BandTop(b);
        m.Project->Add(drawn.release());
    }
    auto every = std::make_unique<TLevel>(Cp("Названия"), 0);
    every->MinScale = 0;
    every->MaxScale = 20000000;
    m.Project->Add(every.release());
    m.WorkMap = std::make_unique<TMap>();
    // The scale that the sheets' stored style values were converted with.
    m.FileContext.ProjectScale = CityProjectScale;
    m.LibraryName = "tarn.dll";
    // The base sheet and the "both" sheets (places and user signs) go into the city level and the
    // overview level. The detail tiles, the town sheet and the scan go into the city level only.
    Check(m.AddSheet(0, base.Name), base.Name);
    for (const TSheetOut& s : cityOnly) Check(m.AddSheet(0, s.Name), s.Name);
    for (const TSheetOut& s : both) Check(m.AddSheet(0, s.Name), s.Name);
    Check(m.AddSheet(1, base.Name), base.Name);
    Check(m.AddSheet(1, overview.Name), overview.Name);
    for (const TSheetOut& s : both) Check(m.AddSheet(1, s.Name), s.Name);
    for (int b = 0; b < int(bands.size()); ++b)
        for (const TSheetOut& s : bands[std::size_t(b)]) Check(m.AddSheet(2 + b, s.Name), s.Name);
    for (std::size_t b = 0; b < drawnNames.size(); ++b)
        Check(m.AddSheet(namesLevel + int32_t(b), drawnNames[b].Name), drawnNames[b].Name);
    // The all-scales names sheet goes into the level after the last drawn-name level: 11 + 3 = 14.
    Check(m.AddSheet(namesLevel + int32_t(drawnNames.size()), names.Name), names.Name);
    // Label fonts of the styled layers live in the project only.
    for (int i = 0; i < int(L::Count); ++i) {
        const TLayerStyle& s = StyleOf(L(i));
        if (s.FontHeight <= 0 || IsTextKind(s.Kind)) continue;
        TCustomLayer* layer = FindLayerById(*m.WorkMap, s.LayerId);
        if (!layer) continue;
        layer->LabelFont = LabelFont(s.FontHeight, s.FontWeight, s.Italic);
        layer->LabelColour = int32_t(Rgb(50, 40, 60));
    }
    // The compound is handed to the model only when at least one station key was found. Otherwise
    // its unique_ptr deletes it when the function ends.
    auto compound = std::make_unique<TComplObject>();
    compound->Identifier = 1;
    for (const TObjectKey& key : station) {
        auto copy = std::make_unique<TComplItem>();
        copy->Key = key;
        compound->Add(copy.release());
    }
    if (compound->Count > 0) m.Compounds->Add(compound.release());
    m.SaveFile(m.FileName, 0);
}

// One level, from 0 to 100000000, which matches the scale limit of every Nav row, holding only the
// navigator sheet.
void WriteNavProject(const std::string& dir, const TSheetOut& nav)
{
    TModel m;
    m.ProgramDir = dir;
    m.FileName = dir + "/" + NavProjectFile;
    m.Project = std::make_unique<TProject>(Cp(CityName));
    auto level = std::make_unique<TLevel>(Cp("Навигатор"), 0);
    level->MinScale = 0;
    level->MaxScale = 100000000;
    m.Project->Add(level.release());
    m.WorkMap = std::make_unique<TMap>();
    m.FileContext.ProjectScale = CityProjectScale;
    m.LibraryName = "tarn.dll";
    Check(m.AddSheet(0, nav.Name), nav.Name);
    m.SaveFile(m.FileName, 0);
}

// Reads the file in binary mode, byte for byte. MakeCity calls this before creating any folder, so
// a wrong library path fails before anything is written.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ECityError("mkcity: cannot read the symbol library " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetMode(const std::string& path, mode_t mode)
{
    if (::chmod(path.c_str(), mode) != 0)
        throw ECityError("mkcity: cannot set the permissions of " + path + ": " + std::strerror(errno));
}

} // namespace

// Pads to at least two digits: 3 gives "dom03.map" and 123 gives "dom123.map". The 16-byte buffer
// fits any int.
std::string DetailSheetName(int32_t i)
{
    char b[16];
    std::snprintf(b, sizeof b, "dom%02d.map", int(i));
    return b;
}

// Numbered from 1: band 0 gives "nazv1.map".
std::string NamesBandSheet(int band) { return "nazv" + std::to_string(band + 1) + ".map"; }

TCityReport MakeCity(const TCityOptions& o)
{
    RegisterMapEngineClasses();
    if (o.OutDir.empty()) throw ECityError("mkcity: no output folder");
    // Both bounds are inclusive.
    if (o.Objects < MinObjects || o.Objects > MaxObjects)
        throw ECityError("mkcity: --objects must lie between " + std::to_string(MinObjects) + " and " +
                         std::to_string(MaxObjects));
    const std::string library = ReadWhole(o.SymbolLibrary);
    const fs::path out(o.OutDir);
    std::error_code ec;
    // An existing folder is accepted; create_directories does nothing for it. Anything else at
    // that path stops the build.
    if (fs::exists(out, ec) && !fs::is_directory(out, ec))
        throw ECityError("mkcity: " + out.string() + " exists and is not a folder");
    fs::create_directories(out, ec);
    if (ec) throw ECityError("mkcity: cannot create the folder " + out.string() + ": " + ec.message());
    // Created only after the output folder exists, because the work folder is made inside it.
    TWorkDir work(out);

    const TPlan plan = MakePlan(o.Seed, o.Objects);
    TCityReport report;
    report.Streets = plan.StreetCount;
    report.TownStreets = plan.TownStreetCount;
    report.Districts = plan.DistrictCount;

    // Sheets and where the plan's objects go.
    const TSheetRect world{0, 0, Metres(plan.WorldW), Metres(plan.WorldH)};
    TSheetOut base{BaseSheet, BaseSheetId, world, false, {}};
    TSheetOut overview{OverviewSheet, 1, world, false, {}};
    TSheetOut town{TownSheet, 2,
                   {Metres(plan.TownX0), Metres(plan.TownY0), Metres(plan.TownX1 - plan.TownX0),
                    Metres(plan.TownY1 - plan.TownY0)},
                   false, {}};
    TSheetOut picture{PlanSheet, 3, world, false, {}};
    TSheetOut nav{NavSheet, 4, world, true, {}};
    TSheetOut places{PlacesSheet, PlacesSheetId, world, false, {}};
    TSheetOut signs{UserSignSheet, UserSignSheetId, world, false, {}};
    // The index sheet and the drawn-name sheets share one identifier. The drawn sheets differ only
    // in their file name and their features.
    TSheetOut index{NamesSheet, NamesSheetId, world, false, {}};
    std::vector<TSheetOut> drawnIndex;
    for (int b = FirstIndexBand; b <= LastIndexBand; ++b)
        drawnIndex.push_back({NamesBandSheet(b), NamesSheetId, world, false, {}});
    std::vector<std::size_t> detail;
    std::vector<std::vector<std::size_t>> labels(BandCount);
    // The sheets store indices into plan.Features, not copies of the features. Label and name
    // features pick their sheet by their Band; name bands are offset by FirstIndexBand.
    for (std::size_t k = 0; k < plan.Features.size(); ++k) {
        switch (plan.Features[k].Sheet) {
        case TSheetKind::Base: base.Features.push_back(k); break;
        case TSheetKind::Overview: overview.Features.push_back(k); break;
        case TSheetKind::Detail: detail.push_back(k); break;
        case TSheetKind::Places: places.Features.push_back(k); break;
        case TSheetKind::UserSigns: signs.Features.push_back(k); break;
        case TSheetKind::Plan: picture.Features.push_back(k); break;
        case TSheetKind::Labels: labels[std::size_t(plan.Features[k].Band)].push_back(k); break;
        case TSheetKind::Names: drawnIndex[std::size_t(plan.Features[k].Band - FirstIndexBand)].Features.push_back(k); break;
        case TSheetKind::NamesKeys: index.Features.push_back(k); break;
        }
    }
    // Navigator features are indices into plan.Nav, a separate list, so the navigator sheet is
    // written on its own below with that list.
    for (std::size_t k = 0; k < plan.Nav.size(); ++k) nav.Features.push_back(k);
    std::vector<TSheetOut> tiles = DetailSheets(plan, detail, town);
    report.DetailSheets = int32_t(tiles.size());

    std::vector<std::vector<TSheetOut>> bands;
    for (int b = 0; b < BandCount; ++b) bands.push_back(LabelSheets(plan, b, labels[std::size_t(b)]));

    // The identifier file, the sheet writing and the final move all go through these lists; the
    // navigator sheet is added only in withNav.
    std::vector<TSheetOut> all = {base, overview, town, picture, places, signs, index};
    all.insert(all.end(), drawnIndex.begin(), drawnIndex.end());
    all.insert(all.end(), tiles.begin(), tiles.end());
    for (const std::vector<TSheetOut>& band : bands) all.insert(all.end(), band.begin(), band.end());
    std::vector<TSheetOut> withNav = all;
    withNav.push_back(nav);
    SeedIdentifiers(work.Path, withNav);

    // WriteSheet fills keys with each written feature's sheet identifier and code. MakeCity uses
    // these below for the station compound and the object database. The navigator's object count
    // is not reported.
    std::map<std::size_t, TWritten> keys, navKeys;
    for (const TSheetOut& s : all) WriteSheet(work.Path, s, plan.Features, keys, report.Objects);
    int64_t navObjects = 0;
    WriteSheet(work.Path, nav, plan.Nav, navKeys, navObjects);

    // The scanned plan and its tiled cache, the cache newer than the picture.
    const std::string bmp = work.File("plan.bmp");
    WriteFileAtomically(bmp, MakeScanPicture(plan.Scan, plan.Seed));
    if (!TTiledRaster::OpenRaster(bmp)) throw ETarnError("the scanned plan is not a one-bit picture");
    const std::string tr = work.File(TrCacheName("plan.bmp"));
    // Setting the cache's time uses the throwing overloads of last_write_time, so a cache file
    // that opening the raster did not create stops the build with a filesystem_error.
    fs::last_write_time(tr, fs::last_write_time(bmp) + std::chrono::seconds(2));

    // The station's building and sign as one compound object.
    std::vector<TObjectKey> station;
    // A negative index means the plan has no such feature, and a feature with no entry in keys was
    // not written. In either case it is left out of the compound.
    for (int index : {plan.StationBuilding, plan.StationSign}) {
        if (index < 0) continue;
        const auto it = keys.find(std::size_t(index));
        if (it == keys.end()) continue;
        TObjectKey key;
        key.ModelNo = 1;
        key.LayerID = StyleOf(L(plan.Features[std::size_t(index)].Layer)).LayerId;
        key.SheetID = it->second.SheetId;
        key.Code = it->second.Code;
        station.push_back(key);
    }
    std::vector<TSheetOut> cityOnly = tiles;
    cityOnly.push_back(town);
    cityOnly.push_back(picture);
    WriteProject(work.Path, base, overview, cityOnly, {places, signs}, bands, drawnIndex, index, station);
    WriteNavProject(work.Path, nav);

    // Written under the same name that both projects give as their LibraryName.
    WriteFileAtomically(work.File("tarn.dll"), library);

    // The object database points at the places of interest, the stations,
    // the information centres and the places that hand out new data.
    std::vector<TDatabaseObject> listed;
    // Walks keys in feature-index order and keeps only places of interest, stations, information
    // centres and Places objects.
    for (const auto& [index, at] : keys) {
        const TFeature& f = plan.Features[index];
        const L layer = L(f.Layer);
        if (!IsPlaceOfInterest(layer) && !IsStation(layer) && layer != L::InfoCentres && layer != L::Places) continue;
        listed.push_back({&f, TObjectKey{0, 1, StyleOf(layer).LayerId, at.SheetId, at.Code}});
    }
    const TDatabaseReport database = WriteObjectDatabase(work.Path, listed, o.Seed);
    report.KeyRecords = database.KeyRecords;
    report.Cards = database.Cards;
    report.SupplementRecords = database.Supplement;
    report.Banners = database.Banners;

    // Into the folder: everything but the user's own files, unless forced.
    std::vector<std::string> names = {ProjectFile, NavProjectFile, IdentifierFile, "tarn.dll", DatabaseFile,
                                      SupplementFile, BannerFile, "plan.bmp", TrCacheName("plan.bmp")};
    for (const TSheetOut& s : withNav) names.push_back(s.Name);
    for (const std::string& name : names) {
        const std::string from = work.File(name), to = (out / name).string();
        // True for names ending in ".map", which covers every sheet.
        const bool sheet = name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0;
        const bool userFile = name == UserSignSheet;
        // An existing user-sign sheet is kept unless Force is set. Its new copy stays in the work
        // folder and is removed with it.
        if (userFile && !o.Force && fs::exists(to, ec)) {
            report.Kept.push_back(name);
            continue;
        }
        // Only the user-sign sheet is saved by the program; the others are
        // the city's data and stay read-only, so saving skips them.
        SetMode(from, name == "tarn.dll" ? 0755 : sheet && !userFile ? 0444 : 0644);
        // rename replaces a file of the same name in the output folder. If it fails, the files
        // already moved stay in place and the rest are removed with the work folder.
        fs::rename(from, to, ec);
        if (ec) throw ECityError("mkcity: cannot write " + to + ": " + ec.message());
        report.Written.push_back(name);
    }
    const fs::path settings = out / SettingsFile;
    // The settings file is never written here. With Force an existing one is deleted; otherwise it
    // is reported as kept.
    if (fs::exists(settings, ec)) {
        if (o.Force) fs::remove(settings, ec);
        else report.Kept.push_back(SettingsFile);
    }
    return report;
}

} // namespace tarn::city
