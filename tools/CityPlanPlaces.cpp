// The demo city's places of interest, transport, waters and woods, the
// scanned plan, the navigator's map, and what its labels are placed on.
#include "CityPlanBuilder.h"

#include <algorithm>

namespace tarn::city::plan {

const TPoiKind Hospital{1, "БОЛЬНИЦА № %d", Rgb(244, 196, 196)};
// Kinds with a null name and zero fill never get a public building: MakePlaces branches on
// Building and gives them only a sign on a free front building.
const TPoiKind Pharmacy{6, nullptr, 0};
const TPoiKind Dentist{46, nullptr, 0};
const TPoiKind Vet{47, nullptr, 0};
const TPoiKind School{2, "ШКОЛА № %d", Rgb(250, 205, 150)};
const TPoiKind Kindergarten{30, "ДЕТСКИЙ САД № %d", Rgb(250, 222, 160)};
const TPoiKind LibraryPoi{19, "БИБЛИОТЕКА № %d", Rgb(220, 205, 235)};
const TPoiKind University{31, "УНИВЕРСИТЕТ", Rgb(230, 200, 160)};
const TPoiKind Shop{3, nullptr, 0};
const TPoiKind Market{29, "РЫНОК", Rgb(250, 226, 170)};
const TPoiKind Cafe{11, nullptr, 0};
const TPoiKind Restaurant{21, nullptr, 0};
const TPoiKind Bank{4, nullptr, 0};
const TPoiKind Post{5, nullptr, 0};
const TPoiKind Atm{50, nullptr, 0};
const TPoiKind Barber{48, nullptr, 0};
const TPoiKind Laundry{49, nullptr, 0};
const TPoiKind Fuel{16, nullptr, 0};
const TPoiKind CarService{57, nullptr, 0};
const TPoiKind Museum{8, "МУЗЕЙ", Rgb(226, 200, 232)};
const TPoiKind Theatre{9, "ТЕАТР", Rgb(236, 196, 220)};
const TPoiKind Cinema{20, "КИНОТЕАТР", Rgb(226, 204, 236)};
const TPoiKind Church{7, "ЦЕРКОВЬ", Rgb(236, 226, 196)};
const TPoiKind Gym{60, "СПОРТКОМПЛЕКС", Rgb(200, 228, 200)};
const TPoiKind Pool{54, "БАССЕЙН", Rgb(196, 222, 240)};
const TPoiKind Stadium{22, "СТАДИОН", Rgb(196, 226, 190)};
const TPoiKind Police{17, "ОТДЕЛ ПОЛИЦИИ", Rgb(200, 210, 235)};
const TPoiKind Fire{18, "ПОЖАРНАЯ ЧАСТЬ", Rgb(240, 200, 190)};
const TPoiKind Court{33, "СУД", Rgb(212, 206, 230)};
const TPoiKind TownHall{32, "АДМИНИСТРАЦИЯ ГОРОДА", Rgb(220, 200, 236)};
const TPoiKind Factory{34, nullptr, 0};

// One row of a chance table: a kind and its probability. Each row is tried on its own, so a block
// can get several places.
struct TPoiChance {
    const TPoiKind* Kind;
    double P;
};

// Returns the chance table for a block's style; only perimeter blocks tell the centre apart. The
// tables are static, so the reference stays valid. Row order matters: a block's generator is drawn
// once per row in this order, and earlier public-building kinds take the biggest buildings first.
const std::vector<TPoiChance>& PoiChances(TStyle style, bool centre)
{
    static const std::vector<TPoiChance> perimeter = {
        {&Shop, 0.32}, {&Cafe, 0.14}, {&Pharmacy, 0.11}, {&Bank, 0.05}, {&Atm, 0.05}, {&Post, 0.04},
        {&Restaurant, 0.05}, {&Barber, 0.04}, {&Dentist, 0.04}, {&LibraryPoi, 0.02}, {&Cinema, 0.015},
        {&Police, 0.015}, {&School, 0.05}, {&Kindergarten, 0.05}, {&Hospital, 0.012}, {&Church, 0.015},
        {&Court, 0.006}, {&Laundry, 0.02},
    };
    static const std::vector<TPoiChance> centrePerimeter = {
        {&Shop, 0.30}, {&Cafe, 0.2}, {&Restaurant, 0.1}, {&Bank, 0.08}, {&Atm, 0.06}, {&Post, 0.04},
        {&Pharmacy, 0.1}, {&Museum, 0.06}, {&Theatre, 0.03}, {&Cinema, 0.03}, {&LibraryPoi, 0.03},
        {&Church, 0.03}, {&Court, 0.015}, {&Police, 0.02}, {&School, 0.04}, {&Barber, 0.04},
    };
    static const std::vector<TPoiChance> slabs = {
        {&School, 0.13}, {&Kindergarten, 0.15}, {&Shop, 0.24}, {&Pharmacy, 0.09}, {&Post, 0.035},
        {&Hospital, 0.018}, {&Gym, 0.03}, {&Pool, 0.01}, {&LibraryPoi, 0.02}, {&Police, 0.012},
        {&Fire, 0.008}, {&Atm, 0.03}, {&Laundry, 0.03}, {&Vet, 0.01}, {&Cafe, 0.04},
    };
    static const std::vector<TPoiChance> houses = {
        {&Shop, 0.12}, {&School, 0.04}, {&Kindergarten, 0.04}, {&Church, 0.015}, {&CarService, 0.04},
        {&Post, 0.02}, {&Vet, 0.01}, {&Pharmacy, 0.03},
    };
    static const std::vector<TPoiChance> works = {
        {&Factory, 0.35}, {&CarService, 0.1}, {&Fuel, 0.06}, {&Fire, 0.03},
    };
    switch (style) {
    case TStyle::Perimeter: return centre ? centrePerimeter : perimeter;
    case TStyle::Slabs: return slabs;
    case TStyle::Houses: return houses;
    case TStyle::Industrial: return works;
    }
    // Reached only for a style the switch does not list.
    return perimeter;
}

void TBuilder::MakePlaces()
{
    // Places of interest on the blocks' buildings: big ones become public
    // buildings with their name, the others carry a sign.
    auto publicBuilding = [&](TBuilding& h, const TPoiKind& k, const std::string& name) {
        // Taken keeps biggest, anyFront and the later loops from picking this building again.
        h.Taken = true;
        h.Public = true;
        TFeature& f = Add(L::PublicBuildings, TSheetKind::Detail);
        f.Points = h.Ring;
        f.Colour = k.Fill;
        f.Colour2 = Rgb(120, 100, 110);
        f.Style = -1;
        f.Text = name;
        Sign(TSheetKind::Detail, h.Centre, k.Sign).Name = name;
        // Pairs the sign just added, the last feature, with the building's index in Buildings,
        // found by pointer difference; h must therefore be an element of Buildings.
        Housed.push_back({Out.Features.size() - 1, std::size_t(&h - Buildings.data())});
    };
    // Numbered buildings (schools and the like): the building's and its
    // sign's features, and its place in its kind's count.
    struct TNumbered {
        const TPoiKind* Kind;
        std::size_t Building;
        int N;
    };
    // Filled during the block loop and named only after it, once each kind's total is known.
    std::vector<TNumbered> numbered;
    // The biggest free building, one standing in the courtyard first.
    auto biggest = [&](TBlock& b) -> TBuilding* {
        TBuilding* best = nullptr;
        for (std::size_t k = b.First; k < b.First + b.Count; ++k) {
            const TBuilding& h = Buildings[k];
            if (h.Taken) continue;
            // A courtyard building (not Front) beats a front one; between two of the same kind,
            // the larger Area wins. For example, a courtyard building of area 400 beats a front
            // one of 900.
            if (!best || (!h.Front && best->Front) || (h.Front == best->Front && h.Area > best->Area))
                best = &Buildings[k];
        }
        return best;
    };
    auto anyFront = [&](TBlock& b, TRng& r) -> TBuilding* {
        std::vector<TBuilding*> list;
        for (std::size_t k = b.First; k < b.First + b.Count; ++k)
            if (!Buildings[k].Taken && Buildings[k].Front) list.push_back(&Buildings[k]);
        if (list.empty()) return nullptr;
        // Picks one of the free front buildings by scaling U by the list's length.
        return list[std::size_t(r.U() * double(list.size()))];
    };
    // The places that hand out new data (layer 67, codes 1..8) in the
    // houses of the central avenue that the update window names.
    for (int32_t n = 1; n <= 8; ++n) {
        std::size_t k = 0;
        // DistributionHouses holds one house number per code, compared as text with HouseNumbers.
        const std::string number = std::to_string(DistributionHouses[n - 1]);
        while (k < Buildings.size() && !(Buildings[k].Street == CentralAvenue && HouseNumbers[k] == number)) ++k;
        // If no avenue building has that number, the code simply gets no place.
        if (k == Buildings.size()) continue;
        TBuilding& h = Buildings[k];
        h.Taken = true;
        TFeature& f = Sign(L::Places, TSheetKind::Places, h.Centre, Shop.Sign);
        f.Code = n;
        Housed.push_back({Out.Features.size() - 1, std::size_t(&h - Buildings.data())});
    }
    // The town hall by the first square, the university and the hotel.
    bool hall = false, university = false;
    int hotels = 0;
    for (TBlock& b : Blocks) {
        if (b.Count == 0) continue;
        // Seeding from the block's key makes a block's picks independent of other blocks. Because
        // && short-circuits, the hotel draw happens only when the conditions before it hold, which
        // shifts the rest of this block's draws.
        TRng r(b.Key ^ 0x27d4eb2du);
        const TDistrict& d = Districts[std::size_t(b.District)];
        const bool centre = d.Type == TDistrictType::Centre;
        // Only one town hall: the first central, non-town block that touches a square and has a
        // free building.
        if (!b.Town && centre && !hall) {
            bool bySquare = false;
            // Looks at the 3 by 3 grid cells around the block, its own cell included.
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (b.Grid->UseOf(b.I + di, b.J + dj) == TUse::Square) bySquare = true;
            if (bySquare)
                if (TBuilding* h = biggest(b)) {
                    publicBuilding(*h, TownHall, TownHall.Building);
                    hall = true;
                    // The block hosting the town hall gets no other places.
                    continue;
                }
        }
        // The university goes into the first perimeter block of that district, once.
        if (!b.Town && !university && d.Name == std::string("ЛЕНИНСКИЙ") && b.Style == TStyle::Perimeter)
            if (TBuilding* h = biggest(b)) {
                publicBuilding(*h, University, "ЛИСТОГРАДСКИЙ УНИВЕРСИТЕТ");
                university = true;
                continue;
            }
        // At most four hotels, each on a free front building of a central block.
        if (!b.Town && centre && hotels < 4 && r.Chance(0.12))
            if (TBuilding* h = anyFront(b, r)) {
                h->Taken = true;
                Sign(TSheetKind::Detail, h->Centre, 10);
                Housed.push_back({Out.Features.size() - 1, std::size_t(h - Buildings.data())});
                ++hotels;
            }
        for (const TPoiChance& c : PoiChances(b.Style, centre)) {
            // Town blocks get 1.6 times each chance: a shop in a perimeter block goes from 0.32 to
            // 0.512.
            if (!r.Chance(b.Town ? c.P * 1.6 : c.P)) continue;
            const TPoiKind& k = *c.Kind;
            if (k.Building) {
                TBuilding* h = biggest(b);
                if (!h) continue;
                // Stores the index the public building's feature is about to get; publicBuilding
                // adds it and then its sign at the next index. N is the kind's running count in
                // block order, starting at 1.
                numbered.push_back({&k, Out.Features.size(), ++Numbers[&k]});
                publicBuilding(*h, k, k.Building);
            } else {
                TBuilding* h = anyFront(b, r);
                if (!h) continue;
                h->Taken = true;
                Sign(TSheetKind::Detail, h->Centre, k.Sign);
                Housed.push_back({Out.Features.size() - 1, std::size_t(h - Buildings.data())});
            }
        }
    }
    // The numbers of a kind have as many digits each (from 1 to 9, from 10
    // to 99...), so that the lists, which sort names as text, read them in
    // order.
    for (const TNumbered& b : numbered) {
        // The name is set only now because the first number depends on the kind's final total in
        // Numbers; the N-th building gets FirstNumber of that total plus N minus 1.
        const std::string name = Numbered(b.Kind->Building, FirstNumber(Numbers[b.Kind]) + b.N - 1);
        Out.Features[b.Building].Text = name;
        // The feature after the building is the sign that publicBuilding added right after it.
        Out.Features[b.Building + 1].Name = name;
    }
    // The information centres (layer 11; the information tab shows 4698 and
    // 4680): central buildings on avenues.
    struct TInfoCentre {
        int32_t Code;
        const char* Label;
    };
    static const TInfoCentre infoCentres[] = {
        {811, "ИНФОРМАЦИОННЫЙ ЦЕНТР «TARN»"}, {4698, "ГОРОДСКАЯ СПРАВОЧНАЯ"}, {4680, "ТУРИСТИЧЕСКОЕ БЮРО"}};
    std::size_t info = 0;
    for (TBlock& b : Blocks) {
        // Only central blocks outside the town are considered.
        if (b.Town || Districts[std::size_t(b.District)].Type != TDistrictType::Centre) continue;
        // Each qualifying block gets at most one centre, on its first free front building along an
        // avenue. Blocks are taken in order until all three are placed; fewer are placed if too
        // few blocks qualify.
        for (std::size_t k = b.First; k < b.First + b.Count && info < std::size(infoCentres); ++k) {
            TBuilding& h = Buildings[k];
            if (h.Taken || !h.Front || Streets[std::size_t(h.Street)].Class != TClass::Avenue) continue;
            h.Taken = true;
            TFeature& f = Sign(L::InfoCentres, TSheetKind::Base, h.Centre, 27);
            f.Code = infoCentres[info].Code;
            f.Text = infoCentres[info].Label;
            f.Name = f.Text;
            Housed.push_back({Out.Features.size() - 1, k});
            ++info;
            break;
        }
    }
    // Sample user signs near the centre.
    const TPt c = City.At(AvenueCol + 0.5, City.RiverRow + 2.5);
    const int32_t userSigns[3] = {37, 38, 40};
    for (int k = 0; k < 3; ++k) {
        // The three signs sit at offsets (-90, 0), (0, 40) and (90, 0) from c.
        TFeature& f = Sign(L::UserSigns, TSheetKind::UserSigns, c + TPt{k * 90.0 - 90, 40.0 * (k % 2)}, userSigns[k],
                           UserSignSize);
        f.Flags = 0x08;
    }
}

// What the labels are placed on: the streets and squares, the lines their
// names keep off, the named buildings and places, the signs.
void TBuilder::CollectLabels()
{
    // The last band whose avenues are drawn with their casing.
    int cased = 0;
    while (cased + 1 < BandCount && StyleOf(L::Avenues).ScaleLimit > BandBottom(cased + 1)) ++cased;
    for (const TStreet& s : Streets) {
        // One label entry per street, squares included, in Streets order.
        TLabelStreet l;
        l.Name = s.Name;
        l.Town = s.Town;
        l.Link = s.Link;
        l.Main = s.Class == TClass::Avenue || s.Class == TClass::Embankment;
        // A Line0 of -2 marks a square, as MakeTransport sets for the station square; a square
        // carries an outline and direction instead of a line.
        if (s.Line0 == -2) {
            l.Square = s.Square;
            l.SquareDir = s.SquareDir;
            l.SquareSign = s.SquareSign;
        } else {
            l.Line = s.Line;
            // Half the drawn width: the roadways, and the avenues' casing.
            const bool narrow = s.Class == TClass::Lane || s.Class == TClass::DeadEnd;
            const bool avenue = s.Class == TClass::Avenue;
            // Half widths of the drawn street: 11 for avenues with their casing, 3.5 for lanes and
            // dead ends, 5.5 for the rest.
            l.Half = avenue ? 11.0 : narrow ? 3.5 : 5.5;
            l.Cased = avenue;
            // Every street line is a crossing for the labels, avenues with a weight of 2, the
            // others 1.
            Labels.Crossings.push_back({s.Line, l.Half, avenue ? 2.0 : 1.0, s.Link});
            // cased, from the loop above, is the deepest band whose bottom lies below the avenues'
            // scale limit: if the limit exceeds BandBottom(1) but not BandBottom(2), it is 1.
            if (avenue) Labels.Barriers.push_back({s.Line, 11, 2, s.Link, cased});
        }
        Labels.Streets.push_back(std::move(l));
    }
    // The railway keeps names off in every band, with link 0, tied to no street.
    Labels.Barriers.push_back({Railway, 1.75, 2.5, 0});
    // The names of public buildings, stations and information centres, and
    // the numbers of the roads, placed like the other labels; the signs.
    for (const TFeature& f : Out.Features) {
        const L layer = L(f.Layer);
        // Relies on the sign layers forming one run in L, from Hospitals to UserSigns; user signs
        // are flagged apart.
        if (layer >= L::Hospitals && layer <= L::UserSigns)
            Labels.Signs.push_back({f.At, SignMillimetres(layer), layer == L::UserSigns, StyleOf(layer).ScaleLimit});
        // Only named features below get a label of their own.
        if (f.Text.empty()) continue;
        if (layer == L::PublicBuildings) Labels.Buildings.push_back({f.Text, f.Points, {1, 0}});
        else if (layer == L::InfoCentres) Labels.Places.push_back({f.Text, f.At, 1, SignMillimetres(layer)});
        else if (IsStation(layer)) Labels.Places.push_back({f.Text, f.At, 3, SignMillimetres(layer)});
    }
}

void TBuilder::MakeTransport()
{
    // Street lines.
    for (const TStreet& s : Streets) {
        // Squares have no line to draw.
        if (s.Line0 == -2) continue;
        L layer = L::Streets;
        if (s.Class == TClass::Avenue) layer = L::Avenues;
        if (s.Class == TClass::Lane || s.Class == TClass::DeadEnd) layer = L::Lanes;
        // Each street line goes to exactly one of Avenues, Lanes or Streets; avenues also get
        // AvenueLines and a navigator copy.
        Line(layer, TSheetKind::Base, s.Line, s.Link);
        if (s.Class == TClass::Avenue) {
            Line(L::AvenueLines, TSheetKind::Base, s.Line, s.Link);
            AddNav(NL::Avenues).Points = s.Line;
        }
    }
    // The railway, its stations and the navigator's copy.
    Line(L::Railway, TSheetKind::Base, Railway);
    AddNav(NL::Railway).Points = Railway;
    {
        TFeature& station = Add(L::PublicBuildings, TSheetKind::Detail);
        // The station is a 110 by 28 rectangle, 45 units off the track point on the perpendicular,
        // its long side along StationDir.
        const TPt c = Station - Perp(StationDir) * 45;
        const TPt a = StationDir * 55, n = Perp(StationDir) * 14;
        station.Points = {c - a - n, c + a - n, c + a + n, c - a + n};
        station.Colour = Rgb(236, 214, 190);
        station.Colour2 = Rgb(120, 100, 110);
        station.Style = -1;
        station.Text = "ВОКЗАЛ ЛИСТОГРАД-ПАССАЖИРСКИЙ";
        // Recorded right after Add, before Sign appends the next feature.
        Out.StationBuilding = int(Out.Features.size()) - 1;
        TFeature& sign = Sign(TSheetKind::Base, c, 14);
        sign.Text = "ЛИСТОГРАД-ПАССАЖИРСКИЙ";
        Out.StationSign = int(Out.Features.size()) - 1;
        // Its square, labelled with the streets.
        const TPt sq = Station - Perp(StationDir) * 130;
        // The square is 110 by 70, further out than the building.
        TPath ring = {sq - a - n * 2.5, sq + a - n * 2.5, sq + a + n * 2.5, sq - a + n * 2.5};
        Area(L::Squares, TSheetKind::Base, ring);
        TStreet s;
        s.Name = "ПЛ. ВОКЗАЛЬНАЯ";
        // Link is the street's 1-based position in Streets; the tram code looks streets up again
        // with Link - 1.
        s.Link = int(Streets.size()) + 1;
        s.Line0 = -2;
        s.Square = ring;
        s.SquareDir = StationDir;
        Streets.push_back(s);
        ++SquareCount;
        Sign(TSheetKind::Detail, sq + StationDir * 80, 12);
        Sign(TSheetKind::Detail, sq - StationDir * 80, 51);
        Sign(TSheetKind::Detail, sq - StationDir * 40 + Perp(StationDir) * 20, 15);
    }
    {
        const TPt t = Town.At(4, -0.9);
        TFeature& sign = Sign(TSheetKind::Base, t, 14);
        sign.Text = "СТ. ВЕРБИНСК";
        Sign(TSheetKind::Base, {CityCentre.X + 650, 450}, 35).Text = "АЭРОПОРТ";
        const int jr = City.RiverRow;
        Sign(TSheetKind::Base, City.At(ColBound[2] + 1.5, jr + 1) + TPt{0, -40}, 36).Text = "РЕЧНОЙ ВОКЗАЛ";
    }
    // A tram route up the central avenue from the south, along the avenue
    // row north of the river to the east and up the eastern avenue: every
    // avenue keeps stretches without rails, where its name can lie.
    const int turnRow = City.RiverRow + 4;
    // Finds the city avenue along a row (row true) or a column with index line that reaches
    // crossing cross. Street lines carry four points per grid step, so with From 3 and 17 points,
    // last is 7.
    auto avenue = [&](bool row, int line, int cross) -> const TStreet* {
        for (const TStreet& s : Streets) {
            const int last = s.From + int(s.Line.size() - 1) / 4;
            if (!s.Town && s.Class == TClass::Avenue && s.Row == row && s.Line0 == line && s.From <= cross &&
                cross <= last)
                return &s;
        }
        return nullptr;
    };
    // The part of a grid street between two of its crossings.
    auto part = [](const TStreet& s, int from, int to) {
        const std::size_t n = s.Line.size();
        // Crossings become point indices, four per step, clamped into the line: with From 2, from
        // 2 and to 5 the part is points 0 to 12, and 1 << 20 runs to the line's end.
        const std::size_t a = std::min(n - 1, std::size_t(std::max(0, (from - s.From) * 4)));
        const std::size_t b = std::min(n - 1, std::size_t(std::max(0, (to - s.From) * 4)));
        return TPath(s.Line.begin() + std::ptrdiff_t(a), s.Line.begin() + std::ptrdiff_t(b) + 1);
    };
    std::vector<std::pair<const TStreet*, TPath>> route;
    const TStreet* south = avenue(false, AvenueCol, turnRow);
    const TStreet* across = avenue(true, turnRow, AvenueCol);
    const TStreet* north = avenue(false, AvenueCol + 8, turnRow);
    if (south) route.push_back({south, part(*south, south->From, turnRow)});
    // Along the turning row from the central avenue's column: up to the eastern avenue if it
    // exists, otherwise to the row's end.
    if (across) route.push_back({across, part(*across, AvenueCol, north ? AvenueCol + 8 : 1 << 20)});
    if (north) route.push_back({north, part(*north, turnRow, 1 << 20)});
    std::vector<int> tram;
    // Labels keep off the rails only in the bands that draw them.
    int railed = 0;
    while (railed + 1 < BandCount && StyleOf(L::Tram).ScaleLimit > BandBottom(railed + 1)) ++railed;
    // railed, from the loop above, is found the same way as cased in CollectLabels.
    for (const auto& [s, piece] : route) {
        // A piece shorter than two points gets no rails, and its avenue then gets bus stops
        // instead.
        if (piece.size() < 2) continue;
        // Index in Streets, matched against Link - 1 in the bus-stop loop.
        tram.push_back(s->Link - 1);
        Line(L::Tram, TSheetKind::Base, piece, s->Link);
        Labels.Barriers.push_back({piece, 1.25, 3, 0, railed});
        const double len = PathLength(piece);
        // Stops every 520 from 250, while more than 100 remains: a piece 1500 long gets stops at
        // 250, 770 and 1290.
        for (double at = 250; at < len - 100; at += 520) {
            const auto [p, d] = PointAlong(piece, at);
            Sign(TSheetKind::Detail, p + Perp(d) * 20, 13);
        }
    }
    // Bus stops along the other avenues.
    for (const TStreet& s : Streets) {
        // Skips non-avenues and the avenues that carry the tram.
        if (s.Class != TClass::Avenue || std::find(tram.begin(), tram.end(), s.Link - 1) != tram.end()) continue;
        const double len = PathLength(s.Line);
        int side = 1;
        // Every 460 from 200, alternating sides 19 off the line: the first to the side Perp(d)
        // points to, the next to the other.
        for (double at = 200; at < len - 100; at += 460) {
            const auto [p, d] = PointAlong(s.Line, at);
            Sign(TSheetKind::Detail, p + Perp(d) * (19.0 * side), 12);
            side = -side;
        }
    }
    // Roads out of the city: to Вербинск, to the west and to the south.
    int eastRow = City.RiverRow + 4;
    // i0 and i1 end as the first and last columns with a node on eastRow, or -1 if there is none.
    int i1 = -1, i0 = -1;
    for (int i = 0; i < City.Cols; ++i)
        if (City.Node(i, eastRow)) {
            if (i0 < 0) i0 = i;
            i1 = i;
        }
    // Builds a road from control points smoothed at 120. Values holds kilometres at each point:
    // the start value, then running length / 1000 rounded; with values 12 and points 600 apart it
    // gives 12, 13, 13.
    auto road = [&](TPath control, const char* number, int values) {
        TFeature& f = Add(L::Roads, TSheetKind::Base);
        f.Points = Smooth(control, 120);
        f.Colour = Rgb(235, 140, 50);
        f.Width = 140;
        f.Style = 0;
        f.Text = number;
        double km = values;
        f.Values.push_back(int32_t(km));
        for (std::size_t k = 1; k < f.Points.size(); ++k) {
            km += Dist(f.Points[k - 1], f.Points[k]) / 1000;
            f.Values.push_back(int32_t(std::lround(km)));
        }
        AddNav(NL::Roads).Points = f.Points;
        // Roads are lines of their own for the labels, drawn thin with a
        // casing: their numbers lie beside them.
        const int link = RoadLinks + int(Labels.Courses.size());
        // Each road's link is RoadLinks plus the course count before it is added, so no two roads
        // share a link.
        Labels.Barriers.push_back({f.Points, 7, 3, link});
        Labels.Courses.push_back({number, f.Points, 6, L::RoadNumbers, link, 7, 3});
    };
    // Both roads start from the eastRow line's ends, so they need a node there.
    if (i1 >= 0) {
        const TPt e = City.At(i1, eastRow), w = City.At(i0, eastRow);
        const TPt t = Town.At(0, 2);
        // The first road runs from the row's east end to Town.At(0, 2), the second from its west
        // end.
        road({e, e + TPt{700, 150}, Lerp(e, t, 0.6) + TPt{0, 200}, t - TPt{350, 120}, t}, "А-108", 12);
        road({w, w - TPt{500, -200}, {300, w.Y + 500}, {0, w.Y + 600}}, "Р-22", 34);
    }
    {
        int j0 = -1;
        // j0 is the first row with a node on the central avenue's column, where the third road
        // starts.
        for (int j = 0; j < City.Rows; ++j)
            if (City.Node(AvenueCol, j)) {
                j0 = j;
                break;
            }
        if (j0 >= 0) {
            const TPt s = City.At(AvenueCol, j0);
            road({s, s - TPt{-200, 500}, {CityCentre.X + 400, 500}, {CityCentre.X + 700, 0}}, "М-10", 101);
        }
    }
    // Survey points at street crossings.
    TRng r(Seed ^ 0x9e3779b9u);
    // Thirty draws, kept only on grid nodes, so there can be fewer than thirty points and their
    // numbers 1000 + k can skip.
    for (int k = 0; k < 30; ++k) {
        const int i = r.Int(0, City.Cols - 1), j = r.Int(0, City.Rows - 1);
        if (!City.Node(i, j)) continue;
        TFeature& f = Add(L::SurveyPoints, TSheetKind::Detail);
        // Jittered up to 9 units on each axis off the crossing.
        f.At = City.At(i, j) + TPt{r.Range(-9, 9), r.Range(-9, 9)};
        f.Exact = true;
        f.Extra1 = 11800 + r.Int(0, 2500);  // height, centimetres
        f.Extra2 = 1000 + k;                // the point's number
    }
}

void TBuilder::MakeWaterAndNames()
{
    const TRiver& rv = City.River;
    // The river from edge to edge.
    TPath north, south, centre;
    // Samples the river every 100 units across the world, both banks and its centre line.
    for (double x = 0; x <= WorldW; x += 100) {
        north.push_back({x, rv.Y(x) + rv.Half(x)});
        south.push_back({x, rv.Y(x) - rv.Half(x)});
        centre.push_back({x, rv.Y(x)});
    }
    TPath ring = north;
    // North bank west to east, then south bank back east to west, closing one outline.
    ring.insert(ring.end(), south.rbegin(), south.rend());
    Labels.Water.push_back(ring);
    Area(L::Water, TSheetKind::Base, ring);
    AddNav(NL::Water).Points = ring;
    // Embankment walls where the city meets the river.
    for (int j : {City.RiverRow, City.RiverRow + 1}) {
        double x0 = 1e300, x1 = -1e300;
        for (int i = 0; i < City.Cols; ++i)
            if (City.Node(i, j)) {
                x0 = std::min(x0, City.At(i, j).X);
                x1 = std::max(x1, City.At(i, j).X);
            }
        // The row has no node, so no wall.
        if (x0 > x1) continue;
        // The city's row RiverRow lies on the south bank and RiverRow + 1 on the north; each wall
        // keeps only bank points between that row's outermost nodes.
        const TPath& bank = j == City.RiverRow ? south : north;
        TPath wall;
        for (const TPt& p : bank)
            if (p.X >= x0 && p.X <= x1) wall.push_back(p);
        Line(L::Embankments, TSheetKind::Base, wall);
    }
    TLabelCourse river{RiverName, centre, BandCount - 1};
    // The river's half widths at its west and east ends.
    river.NarrowHalf = rv.Half(0);
    river.WideHalf = rv.Half(WorldW);
    Labels.Courses.push_back(std::move(river));
    // The creek from the north down to the river, east of the city.
    TPath creek = Smooth({{15900, 13000}, {15500, 11600}, {15950, 10200}, {15400, 8400}, {15250, rv.Y(15250)}}, 40);
    Line(L::Streams, TSheetKind::Base, creek);
    // Drawn with its banks: its name beside it, other names off it.
    Labels.Barriers.push_back({creek, 3, 2, 0});
    Labels.Courses.push_back({CreekName, creek, 5, L::WaterNames, 0, 3, 2});
    // The lake south-west of the city, outside its outline.
    TPt lake{1700, 1900};
    // Moves the lake 60 down and left per try until no non-town block centre lies within 650.
    // After twenty tries it stays where it is, at most 1200 off on each axis, and that last place
    // is not checked.
    for (int k = 0; k < 20; ++k) {
        bool clear = true;
        for (const TBlock& b : Blocks)
            if (!b.Town && Dist(b.World(b.W() / 2, b.H() / 2), lake) < 650) clear = false;
        if (clear) break;
        lake = lake - TPt{60, 60};
    }
    TPath lakeRing;
    for (int k = 0; k < 36; ++k) {
        const double a = 2 * Pi * k / 36;
        // Radius 300 varied by up to 18 percent, then stretched 1.3 times along x.
        const double rr = 300 * (1 + 0.12 * std::sin(3 * a + 1) + 0.06 * std::sin(5 * a));
        lakeRing.push_back({lake.X + rr * 1.3 * std::cos(a), lake.Y + rr * std::sin(a)});
    }
    Labels.Water.push_back(lakeRing);
    Area(L::Water, TSheetKind::Base, lakeRing);
    AddNav(NL::Water).Points = lakeRing;
    Labels.Lakes.push_back({LakeName, lakeRing, {1, 0}});
    Sign(TSheetKind::Detail, lake + TPt{0, 380}, 58);
    // Woods round the city.
    const struct {
        TPt C;
        double R;
        const char* Name;
    } woods[] = {{{1300, 11700}, 850, "ЛЕСОПАРК СОСНОВЫЙ"},
                 {{12600, 12050}, 700, "БЕРЁЗОВЫЙ ЛЕС"},
                 {{19300, 4300}, 900, "ВЕРБНАЯ РОЩА"},
                 {{4100, 650}, 480, "ЮЖНЫЙ ЛЕСОПАРК"},
                 {{11400, 1150}, 620, "ДУБРАВА"}};
    for (const auto& w : woods) {
        // Phases come from the builder's generator R, so the wood shapes depend on the draws made
        // before this.
        const double p1 = R.Range(0, 2 * Pi), p2 = R.Range(0, 2 * Pi);
        TPath ring;
        for (int k = 0; k < 48; ++k) {
            const double a = 2 * Pi * k / 48;
            // Radius w.R varied by up to 24 percent, then stretched 1.25 times along x.
            const double rr = w.R * (1 + 0.16 * std::sin(3 * a + p1) + 0.08 * std::sin(7 * a + p2));
            ring.push_back({w.C.X + rr * 1.25 * std::cos(a), w.C.Y + rr * std::sin(a)});
        }
        Labels.Woods.push_back({w.Name, ring, {1, 0}});
        // Woods are drawn as parks, which MakeNav can copy to the navigator.
        Area(L::Parks, TSheetKind::Base, ring);
    }
}

void TBuilder::MakeScan()
{
    TScanArea& s = Out.Scan;
    // TopLeft is the picture's top-left corner; the area reaches down to Y minus Height, as the
    // wasteland below shows.
    s.TopLeft = {13900, 4100};
    s.Width = 2200;
    s.Height = 2500;
    // 0.8 pixels per unit both ways: 1760 / 2200 and 2000 / 2500.
    s.PixelsW = 1760;
    s.PixelsH = 2000;
    // The picture feature spans the area's world size; the wasteland under it reaches 60 units
    // past each side.
    TFeature& f = Add(L::ScannedPlan, TSheetKind::Plan);
    f.At = s.TopLeft;
    f.PictureW = s.Width;
    f.PictureH = s.Height;
    f.Text = "plan.bmp";
    f.Flags = 0x80;
    // The land it shows lies waste for now.
    Area(L::Wasteland, TSheetKind::Base,
         {{s.TopLeft.X - 60, s.TopLeft.Y + 60},
          {s.TopLeft.X + s.Width + 60, s.TopLeft.Y + 60},
          {s.TopLeft.X + s.Width + 60, s.TopLeft.Y - s.Height - 60},
          {s.TopLeft.X - 60, s.TopLeft.Y - s.Height - 60}});
}

void TBuilder::MakeNav()
{
    for (const TFeature& f : Out.Features) {
        // Parks go to the navigator only above an area of 45000, industry always. The loop reads
        // only features already in Out.Features.
        if (f.Layer == int(L::Parks) && city::Area(f.Points) > 45000) AddNav(NL::Parks).Points = f.Points;
        if (f.Layer == int(L::Industry)) AddNav(NL::Industry).Points = f.Points;
    }
}

} // namespace tarn::city::plan
