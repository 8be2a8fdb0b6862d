#pragma once
// The placer of the demo city's labels, shared by the files that place
// them: shapes of labels, places along lines, and the placer itself with
// the rules a label keeps. Internal to mkcity.
#include "CityLabelGeometry.h"
#include "CityLabels.h"
#include "CityStyle.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tarn::city::labels {

constexpr double CapCentre = 0.365;      // the capitals' middle above the baseline, in ems
constexpr double WholeMetre = 0.71;      // anchors are stored in whole metres
constexpr double MmPerPixel96 = 25.4 / 96;
constexpr int32_t NearestScale = 1000;   // the program zooms no closer
constexpr double SignGap = 4;            // pixels between a sign and the name beside it

inline TPt DirOf(int32_t tenths)
{
    const double a = tenths / 10.0 * Pi / 180;
    return {std::cos(a), std::sin(a)};
}

// A text in its kind's font in the current band.
struct TShape {
    std::string Text;
    double H = 0;    // em, metres
    double Ems = 0;
    double W() const { return Ems * H; }
};

// A place along a line for a label of some length.
struct TSpot {
    double T = 0;
    TPt C, U;
    bool Straight = false;
};

// Where the labels of a line go: the spots a label of `length` metres
// fits, straight when the line keeps within `tol` of the label's chord.
std::vector<TSpot> Spots(const TPath& line, double length, double tol);
// The middle of the longest run of straight spots (of all, without one).
double Middle(const std::vector<TSpot>& spots);
// Spots by their distance from t.
std::vector<std::size_t> Nearest(const std::vector<TSpot>& spots, double t);

// Places the labels of every band, the most important first.
class TPlacer {
public:
    TPlacer(const TLabelInput& in, std::vector<TFeature>& out)
        : In(in), Out(out), Barriers(in.Barriers, 150), Crossings(in.Crossings, 150), Thin(ThinLines(in), 150),
          Shores(ShoreLines(in), 150)
    {
        for (const TLabelArea& a : in.Districts) {
            std::array<double, 4> b{1e300, 1e300, -1e300, -1e300};
            for (const TPt& p : a.Ring) b = {std::min(b[0], p.X), std::min(b[1], p.Y), std::max(b[2], p.X), std::max(b[3], p.Y)};
            DistrictBounds.push_back(b);
        }
        for (TIndexed& i : Indexed) {
            i.Streets.assign(in.Streets.size(), -1);
            i.StreetAt.assign(in.Streets.size(), -1);
            i.Districts.assign(in.Districts.size(), -1);
            i.DistrictAt.assign(in.Districts.size(), TPt{0, 0});
        }
    }
    int64_t Run();

private:
    // What a label must keep clear of, besides the labels and signs of its band.
    struct TRules {
        const TPath* Inside = nullptr;  // its drawn box within this ring
        bool Barriers = true;           // avenues, roads, railway, tram lines
        bool Crossings = false;         // every street
        int Link = 0;                   // its own street's lines it may lie on,
        const TPath* Within = nullptr;  // when cased: between the casings of this line,
        double Half = 0;                // this half width
        bool Thin = false;              // also off the avenues where they are thin lines,
        bool ThinAcross = false;        // which may cross it steeply, when set
        bool Dry = false;               // off the river and the lakes
        int Turns = 0;                  // areas: also turned by 5, 10... degrees either way
        bool Mostly = false;            // districts: as little of it in the others as it fits
    };

    static std::vector<TLabelLine> ThinLines(const TLabelInput& in)
    {
        std::vector<TLabelLine> thin;
        for (TLabelLine l : in.Barriers)
            if (l.LastBand < BandCount && l.Link != 0) {  // the avenues, not the rails
                l.HalfMetres = 0;
                l.LastBand = 1 << 20;
                thin.push_back(std::move(l));
            }
        return thin;
    }

    static std::vector<TLabelLine> ShoreLines(const TLabelInput& in)
    {
        std::vector<TLabelLine> shores;
        for (const TPath& ring : in.Water) {
            TPath closed = ring;
            if (!ring.empty()) closed.push_back(ring.front());
            shores.push_back({std::move(closed), 0, 0, 0});
        }
        return shores;
    }
    // Whether the box keeps off the river and the lakes.
    bool Dry(const TBox& b) const;

    TShape Shape(const std::string& text, L kind) const;
    TBox Drawn(TPt anchor, TPt u, const TShape& s) const;
    TBox Kept(TPt anchor, TPt u, const TShape& s) const;
    // What the box keeps beyond the text's end: each advance may round up
    // on the screen (by up to half a pixel an em of text in DejaVu Sans, 8
    // to 20 pixels, besides the anchor's pixel).
    double End(const TShape& s) const { return (1.5 + 0.5 * s.Ems) * Mpp + 0.2 * s.H + WholeMetre; }
    // Half a sign's box in the band, metres.
    double SignHalf(double mm) const { return mm / 2 * BandTop(Band) / 1000 + Mpp; }
    // How far from a line's middle a name beside it lies, for the line's
    // drawn half width.
    double Beside(const TShape& s, double metres, double pixels) const
    {
        return metres + pixels * Mpp + 0.61 * s.H + 1.5 * Mpp + 0.2 * s.H + WholeMetre + 0.5 * Mpp;
    }
    // Whether a name fits between the casings of a line of that half width.
    bool Fits(const TShape& s, double half) const { return 0.61 * s.H + 2 * Mpp + WholeMetre <= half; }
    // Takes the label centred on c along dir when the rules allow it.
    bool Take(L kind, const TShape& s, TPt c, TPt dir, const TRules& rules, int link = 0);
    bool Allowed(const TShape& s, TPt c, TPt dir, const TRules& rules, TPt& anchor, int32_t& tenths) const;

    // Labels along a line: the first on the middle of its longest straight
    // stretch (or as near `first` metres along it as it fits, and not
    // farther than `within` when given), then repeated every `spacing`
    // metres (0: none); they carry the link of the street they name. With
    // `beside`, on either side of the line, that far from it.
    std::vector<TSpot> Along(L kind, const TShape& s, const TPath& line, const TRules& rules, double spacing,
                             std::vector<double>* taken, int link, double beside = 0, double first = -1,
                             double within = 0);
    // A label inside an area, as near `near` (or its middle) as it fits.
    bool InArea(L kind, const TShape& s, const TPath& ring, TPt dir, TRules rules, TPt* at = nullptr,
                TPt near = {0, 0});

    void AddSigns();
    void BigNames();
    void Places();
    void Buildings();
    void Districts();
    void Streets(bool repeats);
    void Areas();
    void Houses();
    // The label just taken becomes a name the search lists read, drawn in
    // the current band.
    void ToIndex(L layer, int64_t& index);
    void Index();
    // Where the names of an index band went (into Out), -1 where the band
    // had no room; and where they lie: how far along its street, where in
    // its district ((0, 0): none).
    struct TIndexed {
        std::vector<int64_t> Streets, Districts;
        int64_t Town = -1;
        std::vector<double> StreetAt;
        std::vector<TPt> DistrictAt;
        TPt TownAt{0, 0};
    };
    TIndexed& BandIndexed() { return Indexed[std::size_t(Band - FirstIndexBand)]; }
    // The same of the band outside this one, when that is an index band too.
    const TIndexed* OuterIndexed() const
    {
        return IsIndexBand(Band + 1) ? &Indexed[std::size_t(Band + 1 - FirstIndexBand)] : nullptr;
    }

    const TLabelInput& In;
    std::vector<TFeature>& Out;
    TLineIndex Barriers, Crossings, Thin, Shores;
    std::vector<std::array<double, 4>> DistrictBounds;  // each district's: left, bottom, right, top
    int Band = 0;
    double Mpp = 1;      // metres per pixel at the band's top at 96 dpi
    std::optional<TBoxIndex> Boxes;
    std::vector<std::vector<double>> StreetTaken;  // per street: where its labels of the band lie
    TIndexed Indexed[LastIndexBand - FirstIndexBand + 1];
    int64_t Numbers = 0;
};

} // namespace tarn::city::labels
