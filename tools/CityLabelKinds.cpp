// The kinds of the demo city's labels, each placed by the rules it keeps:
// signs as obstacles, names beside stations and in buildings, the big names,
// districts, streets (on their line, between an avenue's casings, or beside
// it), waters, parks and woods, house numbers, and the names the lists read.
#include "CityLabelPlacer.h"

#include "CityNames.h"

#include "data/MapObj.h"

#include <algorithm>
#include <map>

namespace tarn::city::labels {

void TPlacer::AddSigns()
{
    // A sign of fixed size is largest on the map at the top of the band; one
    // in map units, at the bottom, is let be where even there it is a speck
    // of a pixel or two.
    for (const TLabelSign& g : In.Signs) {
        if (g.ScaleLimit <= BandBottom(Band) || (g.MapUnits && g.Size < 2 * BandBottom(Band) * 0.25 / 1000)) continue;
        const double half = (g.MapUnits ? g.Size / 2 : g.Size / 2 * std::min(g.ScaleLimit, BandTop(Band)) / 1000) + 0.5 * Mpp;
        Boxes->Add(TBox{g.At - TPt{half, half}, {1, 0}, 0, 2 * half, 0, 2 * half});
    }
}

void TPlacer::Places()
{
    // Beside the sign: right of it, left (clear of the room its end
    // keeps), below or above.
    for (const TLabelPlace& p : In.Places) {
        if (Band > p.LastBand) continue;
        const TShape s = Shape(p.Name, L::BuildingLabels);
        const double gap = SignHalf(p.SignMm) + SignGap * Mpp;
        const double w = s.W() / 2 + gap, h = gap + 0.6 * s.H;
        for (TPt off : {TPt{w, 0}, TPt{-w - End(s), 0}, TPt{0, -h}, TPt{0, h}})
            if (Take(L::BuildingLabels, s, p.At + off, {1, 0}, {})) break;
    }
}

void TPlacer::Buildings()
{
    if (Band > 1) return;
    for (const TLabelArea& b : In.Buildings) {
        if (b.Ring.size() < 3) continue;
        const TShape s = Shape(b.Name, L::BuildingLabels);
        // Its sign stands in the middle: the name goes below it, or above,
        // inside the building where it fits, else over it.
        const TPt c = Centroid(b.Ring), below{0, -(SignHalf(4) + SignGap * Mpp + 0.6 * s.H)};
        const TRules inside{&b.Ring};
        if (!Take(L::BuildingLabels, s, c + below, {1, 0}, inside) &&
            !Take(L::BuildingLabels, s, c - below, {1, 0}, inside) && !Take(L::BuildingLabels, s, c + below, {1, 0}, {}))
            Take(L::BuildingLabels, s, c - below, {1, 0}, {});
    }
}

void TPlacer::BigNames()
{
    if (Band < 4) return;
    struct {
        const TLabelArea& Area;
        uint32_t Colour;
    } names[] = {{In.City, Rgb(105, 60, 125)}, {In.Town, Rgb(70, 45, 45)}};
    for (const auto& n : names) {
        if (n.Area.Ring.size() < 3) continue;
        const TShape s = Shape(n.Area.Name, L::BigLabels);
        // Off the water, and no avenue along it; in the smallest windows,
        // where the avenues lie closer than its letters are tall, over them.
        TRules rules;
        rules.Dry = true;
        rules.Thin = rules.ThinAcross = true;
        if (!InArea(L::BigLabels, s, n.Area.Ring, {1, 0}, rules) && !InArea(L::BigLabels, s, n.Area.Ring, {1, 0}, {}))
            continue;
        // Negative: the letters' height, as the text layers' fonts give it.
        Out.back().Size = -LabelHeight(L::BigLabels, Band);
        Out.back().Colour = n.Colour;
    }
}

void TPlacer::Districts()
{
    auto place = [&](L kind, const TLabelArea& a, TPt near, TPt* at) {
        // Off the water, clear of the avenues; where they are thin lines,
        // clear of them too where the name fits, else crossing them but
        // never along one; at the smallest scales, where districts are a
        // few pixels wide, round their middle.
        const TShape s = Shape(a.Name, kind);
        TRules rules{&a.Ring};
        rules.Dry = true;
        if (Band < 6) return InArea(kind, s, a.Ring, {1, 0}, rules, at, near);
        // Where names are about as wide as their districts, each keeps to
        // the side of its district away from the city's middle, which
        // leaves the middle ones room; along the district's streets too,
        // where they bend with the river.
        const TPt c = Centroid(a.Ring);
        const TPt outward{c.X + 0.5 * (c.X - Centroid(In.City.Ring).X), c.Y};
        rules.Inside = nullptr;
        rules.Mostly = true;
        rules.Thin = rules.ThinAcross = true;
        rules.Turns = 2;
        return InArea(kind, s, a.Ring, a.Dir, rules, at, outward);
    };
    if (IsIndexBand(Band)) {
        // The names the lists read, round where showing one lands, each as
        // near its copy of the band outside as it fits.
        TIndexed& indexed = BandIndexed();
        const TIndexed* outer = OuterIndexed();
        auto index = [&](const TLabelArea& a, int64_t& at, TPt& centre, TPt near) {
            if (place(L::DistrictNames, a, near, &centre)) ToIndex(L::DistrictNames, at);
        };
        for (std::size_t d = 0; d < In.Districts.size(); ++d)
            index(In.Districts[d], indexed.Districts[d], indexed.DistrictAt[d], outer ? outer->DistrictAt[d] : TPt{0, 0});
        if (In.Town.Ring.size() >= 3) index(In.Town, indexed.Town, indexed.TownAt, outer ? outer->TownAt : TPt{0, 0});
        return;
    }
    if (!InBand(L::DistrictLabels, Band)) return;
    // The names that fill their district's width the most first: they have
    // the fewest places.
    std::vector<std::pair<double, const TLabelArea*>> order;
    for (const TLabelArea& a : In.Districts) {
        double x0 = 1e300, x1 = -1e300;
        for (const TPt& p : a.Ring) x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        order.push_back({Shape(a.Name, L::DistrictLabels).W() / std::max(x1 - x0, 1.0), &a});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [fill, a] : order) place(L::DistrictLabels, *a, {0, 0}, nullptr);
}

void TPlacer::Streets(bool repeats)
{
    const bool all = Band <= 3;
    if (!InBand(L::StreetLabels, Band)) return;
    // Names repeat about every 1000 pixels in the band's middle: once or
    // twice along each street a window shows.
    const double middle = std::sqrt(double(BandTop(Band)) * std::max<double>(BandBottom(Band), NearestScale));
    const double spacing = 1000 * middle * 0.25 / 1000;
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < In.Streets.size(); ++k)
        if (all || In.Streets[k].Main) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TLabelStreet &x = In.Streets[a], &y = In.Streets[b];
        if (x.Main != y.Main) return x.Main;
        return PathLength(x.Line) > PathLength(y.Line);
    });
    const L index = L::StreetNames;
    for (std::size_t k : order) {
        const TLabelStreet& st = In.Streets[k];
        const TShape s = Shape(st.Name, L::StreetLabels);
        const L indexLayer = st.Town ? L::TownStreetNames : index;
        if (!st.Square.empty()) {
            if (repeats || !all) continue;
            TRules rules{Band <= 2 ? &st.Square : nullptr};
            TPt near{0, 0};
            if (st.SquareSign.X != 0 || st.SquareSign.Y != 0)
                near = st.SquareSign + Perp(DirOf(ReadableTenths(st.SquareDir))) * (SignHalf(4) + SignGap * Mpp + 0.6 * s.H);
            bool placed = InArea(L::StreetLabels, s, st.Square, st.SquareDir, rules, nullptr, near);
            // The name the lists read, where the square is too small for it:
            // over its edge.
            if (!placed && IsIndexBand(Band)) {
                rules.Inside = nullptr;
                placed = InArea(L::StreetLabels, s, st.Square, st.SquareDir, rules, nullptr, near);
            }
            if (placed && IsIndexBand(Band)) ToIndex(indexLayer, BandIndexed().Streets[k]);
            continue;
        }
        // On its line between the crossing streets close up; further out,
        // where names are longer than the blocks, off the main lines only. A
        // cased line too narrow for the name has it beside it.
        const bool on = !st.Cased || Fits(s, st.Half);
        TRules rules{nullptr, true, Band <= 2, on ? st.Link : 0};
        if (on && st.Cased) {
            rules.Within = &st.Line;
            rules.Half = st.Half;
        }
        const double beside = on ? 0 : Beside(s, st.Half, 2);
        // The names the lists read lie near their copy of the band outside,
        // so that a zoom step keeps them in sight: within some 150 pixels of
        // it, on the line or else beside it; only where neither fits, as
        // near as they fit.
        const TIndexed* outer = repeats ? nullptr : OuterIndexed();
        const double near = outer ? outer->StreetAt[k] : -1;
        std::vector<TSpot> placed;
        if (near >= 0) {
            placed = Along(L::StreetLabels, s, st.Line, rules, 0, &StreetTaken[k], st.Link, beside, near, 150 * Mpp);
            if (placed.empty() && beside == 0 && st.Cased)
                placed = Along(L::StreetLabels, s, st.Line, {nullptr, true, true, 0}, 0, &StreetTaken[k], st.Link,
                               Beside(s, st.Half, 2), near, 150 * Mpp);
        }
        if (placed.empty())
            placed = Along(L::StreetLabels, s, st.Line, rules, repeats ? spacing : 0, &StreetTaken[k], st.Link, beside,
                           near);
        // The name the lists read, where the street is shorter than it:
        // over the crossing streets at its ends.
        if (placed.empty() && !repeats && IsIndexBand(Band) && !st.Cased)
            placed = Along(L::StreetLabels, s, st.Line, {nullptr, true, false, st.Link}, 0, &StreetTaken[k], st.Link, 0,
                           near);
        if (!repeats && !placed.empty() && IsIndexBand(Band)) {
            ToIndex(indexLayer, BandIndexed().Streets[k]);
            BandIndexed().StreetAt[k] = placed.front().T;
        }
    }
}

void TPlacer::Areas()
{
    const double middle = std::sqrt(double(BandTop(Band)) * std::max<double>(BandBottom(Band), NearestScale));
    for (const TLabelCourse& c : In.Courses) {
        if (Band > c.LastBand) continue;
        std::vector<double> taken;
        const TShape s = Shape(c.Name, c.Kind);
        // A wide water's name on it between its banks where it fits there,
        // else beside it, on the land.
        const bool ashore = c.NarrowHalf > 0 && !Fits(s, c.NarrowHalf);
        const bool beside = c.BesideMetres > 0 || c.BesidePixels > 0 || ashore;
        TRules rules{nullptr, true, false, beside ? 0 : c.Link};
        rules.Dry = ashore;
        const double offset =
            ashore ? Beside(s, c.WideHalf, 0) : beside ? Beside(s, c.BesideMetres, c.BesidePixels) : 0;
        Along(c.Kind, s, c.Line, rules, 0, &taken, 0, offset);
        // In the smallest windows, where it is longer than the water runs
        // straight, on it all the same.
        if (taken.empty() && ashore) Along(c.Kind, s, c.Line, {nullptr, true, false, c.Link}, 0, &taken, 0, 0);
        Along(c.Kind, s, c.Line, rules, 900 * middle * 0.25 / 1000, &taken, 0, offset);
    }
    if (Band <= 5)
        for (const TLabelArea& a : In.Lakes) InArea(L::WaterNames, Shape(a.Name, L::WaterNames), a.Ring, a.Dir, {&a.Ring});
    if (Band >= 2 && Band <= 6)
        for (const TLabelArea& a : In.Woods) InArea(L::ParkNames, Shape(a.Name, L::ParkNames), a.Ring, a.Dir, {&a.Ring});
    if (Band <= 3)
        for (const TLabelArea& a : In.Parks)
            InArea(L::ParkNames, Shape(a.Name, L::ParkNames), a.Ring, a.Dir, {&a.Ring}, nullptr, a.Near);
}

void TPlacer::Houses()
{
    if (!InBand(L::HouseNumbers, Band)) return;
    const double sign = SignHalf(4);
    for (const TLabelHouse& h : In.Houses) {
        if (h.Ring.size() < 4) continue;
        const TShape s = Shape(h.Number, L::HouseNumbers);
        const TPt c = Centroid(h.Ring);
        const TPt e0 = h.Ring[1] - h.Ring[0], e1 = h.Ring[2] - h.Ring[1];
        const TPt along = Unit(Len(e0) >= Len(e1) ? e0 : e1);
        // Along the long side, or level; inside the building; in its
        // middle, or beside the sign standing there (whose square, turned
        // against the number, reaches further along it).
        const TRules inside{&h.Ring};
        bool done = false;
        for (TPt dir : {along, TPt{1, 0}}) {
            if (done) break;
            if (!h.Sign) {
                done = Take(L::HouseNumbers, s, c, dir, inside, h.Link);
                continue;
            }
            const TPt u = DirOf(ReadableTenths(dir));
            const double aside = sign * (std::fabs(u.X) + std::fabs(u.Y)) + 0.5 * s.W() + 1.5 * Mpp + 0.2 * s.H + WholeMetre;
            for (TPt at : {c + u * aside, c - u * aside})
                if (!done) done = Take(L::HouseNumbers, s, at, dir, inside, h.Link);
        }
        Numbers += done;
    }
}

void TPlacer::Index()
{
    // Each name once in every sheet of the names, with one code: drawn where
    // it was placed in each index band, in that band's size; and, never
    // drawn and without a size, where it lies where showing it lands, for
    // the lists and the keys at every scale. A name the band where showing
    // lands had no room for (none in the demo cities) is put where its label
    // would lie all the same: the lists need it; the bands round it go
    // without it then.
    std::map<int, int32_t> codes;
    auto add = [&](const std::vector<int64_t>& drawn, L layer, const std::string& text, TPt c, TPt dir, int link) {
        const int32_t code = ++codes[int(layer)];
        int64_t landing = -1;
        for (Band = FirstIndexBand; Band <= LastIndexBand; ++Band) {
            int64_t at = drawn[std::size_t(Band - FirstIndexBand)];
            if (at < 0 && Band != IndexBand) continue;
            if (at < 0) {
                const TShape s = Shape(text, layer);
                const TPt u = DirOf(ReadableTenths(dir));
                TFeature f;
                f.Layer = int(layer);
                f.Sheet = TSheetKind::Names;
                f.Text = s.Text;
                f.Angle = ReadableTenths(dir);
                f.At = c - u * (s.W() / 2) - Perp(u) * (CapCentre * s.H);
                f.Link = link;
                Out.push_back(std::move(f));
                at = int64_t(Out.size()) - 1;
            }
            TFeature& f = Out[std::size_t(at)];
            f.Band = Band;
            f.Code = code;
            // Negative: the letters' height, as the text layers' fonts give it.
            f.Size = -LabelHeight(L::StreetLabels, Band);
            f.Colour = uint32_t(StyleOf(layer).Colour);
            // A district's name on a box of its own reads over any fill, and
            // so does its mark, the box turned over.
            if (layer == L::DistrictNames) f.Flags |= ObjFlagOpaqueText;
            if (Band == IndexBand) landing = at;
        }
        TFeature keys = Out[std::size_t(landing)];
        keys.Sheet = TSheetKind::NamesKeys;
        keys.Band = -1;
        keys.Size = 0;
        keys.Flags = ObjFlagHidden;
        Out.push_back(std::move(keys));
    };
    auto drawn = [&](auto pick) {
        std::vector<int64_t> at;
        for (const TIndexed& i : Indexed) at.push_back(pick(i));
        return at;
    };
    for (std::size_t k = 0; k < In.Streets.size(); ++k) {
        const TLabelStreet& st = In.Streets[k];
        const L layer = st.Town ? L::TownStreetNames : L::StreetNames;
        TSpot at{0, Centroid(st.Square), st.SquareDir, true};
        if (st.Square.empty()) {
            Band = IndexBand;
            const TShape s = Shape(st.Name, layer);
            const std::vector<TSpot> spots = Spots(st.Line, s.W(), 0.25 * s.H);
            if (spots.empty()) continue;
            at = spots[Nearest(spots, Middle(spots)).front()];
        }
        add(drawn([k](const TIndexed& i) { return i.Streets[k]; }), layer, st.Name, at.C, at.U, st.Link);
    }
    for (std::size_t d = 0; d < In.Districts.size(); ++d)
        add(drawn([d](const TIndexed& i) { return i.Districts[d]; }), L::DistrictNames, In.Districts[d].Name,
            Centroid(In.Districts[d].Ring), {1, 0}, 0);
    if (In.Town.Ring.size() >= 3)
        add(drawn([](const TIndexed& i) { return i.Town; }), L::DistrictNames, In.Town.Name, Centroid(In.Town.Ring),
            {1, 0}, 0);
}

} // namespace tarn::city::labels
