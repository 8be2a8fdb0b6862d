// Map objects drawn into pictures through a draw context, checked pixel by
// pixel; library procedures put into the context see exactly their record.
// World and pixel units are the same here: world (x, y) is pixel (x, 100 - y).
#include "TestSupport.h"
#include "support/Allocations.h"
#include "data/DrawContext.h"
#include "data/LoadDLL.h"
#include "data/MapObj.h"
#include "platform/Cp1251.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <memory>
#include <sstream>
#include <typeinfo>

using namespace tarn;
using namespace tarn::test;

namespace {

// Side of the square test picture in pixels, and also the height of the world space that World
// mirrors about.
constexpr int Side = 100;
constexpr TColorRef White = Rgb(255, 255, 255), Black = 0, Red = Rgb(255, 0, 0), Green = Rgb(0, 160, 0),
                    Blue = Rgb(0, 0, 255), Yellow = Rgb(255, 255, 0), Cyan = Rgb(0, 255, 255),
                    Magenta = Rgb(255, 0, 255);

// Turns a picture pixel into world coordinates by mirroring y about Side: pixel (10, 30) is world
// (10, 70). Mirroring twice gives the pixel back.
TPoint World(int32_t px, int32_t py) { return {px, Side - py}; }

// Starts inverted, with Left and Top at Side and Right and Bottom at -1, so the first inked pixel
// sets all four edges; a box that no pixel touched reports Empty.
struct TBox {
    int Left = Side, Top = Side, Right = -1, Bottom = -1;  // inclusive; empty when Right < Left
    bool Empty() const { return Right < Left; }
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

// A white 100-by-100 picture with a context whose world rect runs from top 100 to bottom 0 at
// scale 1, so world y grows upward. The pens and brushes live in members here, and C gets them as
// layer and selection defaults. Selected objects use blue SelectPen, cyan SelectBrush and red
// SelectColour.
struct TPicture {
    QImage Img{Side, Side, QImage::Format_RGB32};
    std::unique_ptr<TDeviceContext> DC;
    TGdiRef<TPen> LayerPen = TPen::Create(TGDI_PS_SOLID, 0, Black);
    TGdiRef<TPen> SelectPen = TPen::Create(TGDI_PS_SOLID, 0, Blue);
    TGdiRef<TBrush> FillBrush = TBrush::CreateSolid(Yellow);
    TGdiRef<TBrush> SelectBrush = TBrush::CreateSolid(Cyan);
    TDrawContext C;

    TPicture()
    {
        // The image is filled white before the context is made on it, so every test starts on
        // blank paper.
        Img.fill(Qt::white);
        DC = std::make_unique<TDeviceContext>(Img);
        C.DC = DC.get();
        C.Scale = 1;
        C.WorldRect = {0, Side, Side, 0};
        C.ClientRect = {0, 0, Side, Side};
        C.SizeScale = 1;
        C.LayerPen = LayerPen;
        C.SelectPen = SelectPen;
        C.FillBrush = FillBrush;
        C.SelectBrush = SelectBrush;
        C.SelectColour = int32_t(Red);
        C.LayerColour = int32_t(Green);
        C.MmPerPixel = 0.25;
        // Transparent background mode leaves the gaps between hatch and dash strokes as white
        // paper, which the hatch and dash counts rely on.
        DC->SetBkMode(TGDI_TRANSPARENT);
    }
    TColorRef At(int x, int y) const { return DC->GetPixel(x, y); }
    // Counts pixels of colour c in the inclusive rectangle l to r by t to b, which is the whole
    // picture by default.
    int Count(TColorRef c, int l = 0, int t = 0, int r = Side - 1, int b = Side - 1) const
    {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) n += At(x, y) == c;
        return n;
    }
    TBox Ink() const
    {
        TBox box;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                if (At(x, y) != White) {
                    box.Left = std::min(box.Left, x);
                    box.Right = std::max(box.Right, x);
                    box.Top = std::min(box.Top, y);
                    box.Bottom = std::max(box.Bottom, y);
                }
        return box;
    }
};

// Writes the picture as a PNG under the test output folder, creating the folder if needed, and
// returns the path so a failure message can point to it.
std::string Saved(const TPicture& p, const std::string& name)
{
    std::filesystem::create_directories(TARN_TEST_OUTPUT);
    const std::string path = std::string(TARN_TEST_OUTPUT) + "/" + name + ".png";
    p.Img.save(QString::fromStdString(path));
    return path;
}

// The colour at a pixel, with the picture saved for a look when it is not.
::testing::AssertionResult Pixel(const TPicture& p, int x, int y, TColorRef want, const char* name)
{
    // The picture is saved only on a mismatch, so passing checks write no files.
    const TColorRef got = p.At(x, y);
    if (got == want) return ::testing::AssertionSuccess();
    std::ostringstream m;
    m << "pixel (" << x << ", " << y << ") is " << std::hex << got << " instead of " << want << "; picture in "
      << Saved(p, name);
    return ::testing::AssertionFailure() << m.str();
}

// A font record with only the height and face name set; every other field stays zero.
TLogFont DejaVu(int32_t height)
{
    TLogFont f{};
    f.Height = height;
    std::strcpy(f.FaceName, "DejaVu Sans");
    return f;
}

// Builds an object of type T whose points are given as picture pixels and stored in world
// coordinates through World.
template <class T>
std::unique_ptr<T> Line(std::initializer_list<TPoint> pixels)
{
    auto o = std::make_unique<T>();
    for (TPoint p : pixels) o->Points.push_back(World(p.X, p.Y));
    return o;
}

// What an injected library procedure received.
struct TCaught {
    int Calls = 0;
    int32_t Mode = 0;
    std::string Record;
    std::vector<TPoint> Points;
};
// Global because a layer procedure is a plain function pointer with no context argument; tests
// reset it with Caught = {} before each draw they check.
TCaught Caught;

// Stores the first sizeof(Rec) bytes of the record. For line and fill records it copies the record
// into a Rec to reach Count and Points, then copies that many points; sign records carry no
// points. Always answers 1.
template <class Rec>
uint8_t Catch(int32_t mode, void* record)
{
    ++Caught.Calls;
    Caught.Mode = mode;
    Caught.Record.assign(static_cast<const char*>(record), sizeof(Rec));
    Caught.Points.clear();
    if constexpr (!std::is_same_v<Rec, TSignParams>) {
        Rec r;
        std::memcpy(&r, record, sizeof r);
        for (int32_t i = 0; i < r.Count; ++i) Caught.Points.push_back({r.Points[i].X, r.Points[i].Y});
    }
    return 1;
}

// The address p as 8 bytes, lowest first, the way the records carry context handles and point
// addresses.
std::string LE64(const void* p)
{
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    std::string s;
    for (int i = 0; i < 8; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// The point address a record carried.
const void* PointsOf(const std::string& record)
{
    const void* p;
    std::memcpy(&p, record.data() + 8, sizeof p);
    return p;
}

// Counts owner-draw notifications and keeps the last code. When the last argument is non-zero, it
// also keeps the points and object of the TOwnerDrawRec that the argument points to.
struct TOwnerHook : TDrawNotify {
    int Calls = 0;
    int32_t Code = 0;
    bool GotRecord = false;
    std::vector<TPoint> Points;
    const TBaseObject* Object = nullptr;
    bool HasNotifyHook() const override { return true; }
    void CallNotifyHook(int32_t code, intptr_t, intptr_t, intptr_t c) override
    {
        ++Calls;
        Code = code;
        auto* rec = reinterpret_cast<const TOwnerDrawRec*>(c);
        GotRecord = rec != nullptr;
        if (rec) {
            Points.assign(rec->Points, rec->Points + rec->Count);
            Object = rec->Object;
        }
    }
};

} // namespace

TEST(ObjectDrawing, PolylineInTheLayersPens)
{
    TPicture p;
    auto line = Line<TPolyLine>({{10, 50}, {90, 50}});
    TPen* before = p.DC->Pen();
    line->Draw(p.C);
    // Row 50 carries the black layer pen and row 51 stays white, so the line is one pixel wide;
    // selected, the same line is redrawn in the blue SelectPen.
    EXPECT_TRUE(Pixel(p, 50, 50, Black, "line-layer"));
    EXPECT_TRUE(Pixel(p, 50, 51, White, "line-layer"));
    EXPECT_EQ(p.DC->Pen(), before) << "the previous pen is selected back";
    line->SetFlags(ObjFlagSelected);
    line->Draw(p.C);
    EXPECT_TRUE(Pixel(p, 50, 50, Blue, "line-selected"));

    TPicture dashed;
    TGdiRef<TPen> dash = TPen::Create(TGDI_PS_DASH, 0, Red);
    dashed.C.LayerPen = dash;
    line->SetFlags(0);
    line->Draw(dashed.C);
    // Row 50 from x 10 to 89 holds 80 pixels; a dashed red pen must ink more than 20 and fewer
    // than 80 of them.
    const int red = dashed.Count(Red, 10, 50, 89, 50);
    EXPECT_GT(red, 20);
    EXPECT_LT(red, 80) << "a dashed pen leaves gaps";
}

TEST(ObjectDrawing, StyledPolylineOwnAttributesOnlyInOwnAttributeMode)
{
    auto line = Line<TPolyLineEx>({{10, 50}, {90, 50}});
    line->Color = Green;
    line->Width = 30;  // 30 x SizeScale / 10 = 3 pixels
    line->PenStyle = TGDI_PS_SOLID;

    TPicture layer;
    line->Draw(layer.C);
    EXPECT_TRUE(Pixel(layer, 50, 50, Black, "lineex-layer")) << "layer style ignores the own colour";
    EXPECT_TRUE(Pixel(layer, 50, 51, White, "lineex-layer")) << "and the own width";

    // Only with OwnAttributes set does the object use its own green colour and width: rows 49 to
    // 51 turn green while row 53 stays white.
    TPicture own;
    own.C.OwnAttributes = 1;
    line->Draw(own.C);
    for (int y : {49, 50, 51}) EXPECT_TRUE(Pixel(own, 50, y, Green, "lineex-own"));
    EXPECT_TRUE(Pixel(own, 50, 53, White, "lineex-own"));

    // Selected in own-attribute mode: red SelectColour drawn at the object's own width.
    TPicture selected;
    selected.C.OwnAttributes = 1;
    line->SetFlags(ObjFlagSelected);
    line->Draw(selected.C);
    EXPECT_TRUE(Pixel(selected, 50, 51, Red, "lineex-selected")) << "SelectColour, own width";

    // Width 0 with a dotted style: some, but not all, of the 80 pixels in row 50 are green.
    TPicture dotted;
    dotted.C.OwnAttributes = 1;
    line->SetFlags(0);
    line->Width = 0;
    line->PenStyle = TGDI_PS_DOT;
    line->Draw(dotted.C);
    const int green = dotted.Count(Green, 10, 50, 89, 50);
    EXPECT_GT(green, 10);
    EXPECT_LT(green, 80);
}

TEST(ObjectDrawing, PolygonInTheLayersPenAndBrush)
{
    auto area = Line<TPolygon>({{20, 20}, {80, 20}, {80, 80}, {20, 80}});
    TPicture p;
    TBrush* before = p.DC->Brush();
    // Yellow FillBrush inside and the black LayerPen on the edge at x 20; the context's brush is
    // put back after the draw.
    area->Draw(p.C);
    EXPECT_TRUE(Pixel(p, 50, 50, Yellow, "area-layer"));
    EXPECT_TRUE(Pixel(p, 20, 50, Black, "area-layer"));
    EXPECT_EQ(p.DC->Brush(), before);
    area->SetFlags(ObjFlagSelected);
    area->Draw(p.C);
    EXPECT_TRUE(Pixel(p, 50, 50, Cyan, "area-selected"));
    EXPECT_TRUE(Pixel(p, 20, 50, Blue, "area-selected"));

    TPicture hatched;
    TGdiRef<TBrush> hatch = TBrush::CreateHatch(TGDI_HS_HORIZONTAL, Green);
    hatched.C.FillBrush = hatch;
    area->SetFlags(0);
    area->Draw(hatched.C);
    // Only the inside, 21 to 79, is counted: with a horizontal hatch, the white gaps must
    // outnumber the green rows.
    const int green = hatched.Count(Green, 21, 21, 79, 79), white = hatched.Count(White, 21, 21, 79, 79);
    EXPECT_GT(green, 0);
    EXPECT_GT(white, green) << "a horizontal hatch every eight rows, gaps left in transparent mode";
}

TEST(ObjectDrawing, StyledPolygonBrushesAndOutline)
{
    auto area = Line<TPolygonEx>({{20, 20}, {80, 20}, {80, 80}, {20, 80}});
    area->FillColor = Magenta;
    area->OutlineColor = Green;
    // Pen style in the upper 16 bits and width 1 in the lower ones.
    area->OutlinePen = (uint32_t(TGDI_PS_SOLID) << 16) | 1;
    struct Case {
        const char* Name;
        int32_t FillStyle;
        uint32_t Flags;
        TColorRef Inside;
    } cases[] = {
        {"no fill", -2, 0, White},
        {"no fill, selected", -2, ObjFlagSelected, Red},
        {"solid", -1, 0, Magenta},
        {"solid, selected", -1, ObjFlagSelected, Red},
    };
    // FillStyle -2 leaves the inside white and -1 fills it with FillColor; selected, both show red
    // SelectColour inside, while the outline stays in its own green.
    for (const Case& c : cases) {
        TPicture p;
        p.C.OwnAttributes = 1;
        area->FillStyle = c.FillStyle;
        area->SetFlags(c.Flags);
        area->Draw(p.C);
        EXPECT_TRUE(Pixel(p, 50, 50, c.Inside, c.Name)) << c.Name;
        EXPECT_TRUE(Pixel(p, 20, 50, Green, c.Name)) << c.Name << ": outline in its own colour";
    }
    TPicture hatched;
    hatched.C.OwnAttributes = 1;
    // A hatch style index leaves magenta and white pixels mixed along row 50.
    area->FillStyle = TGDI_HS_VERTICAL;
    area->SetFlags(0);
    area->Draw(hatched.C);
    EXPECT_GT(hatched.Count(Magenta, 21, 50, 79, 50), 0);
    EXPECT_GT(hatched.Count(White, 21, 50, 79, 50), 0);

    TPicture layer;  // layer style: the layer's pen and brush
    area->Draw(layer.C);
    EXPECT_TRUE(Pixel(layer, 50, 50, Yellow, "areaex-layer"));
    EXPECT_TRUE(Pixel(layer, 20, 50, Black, "areaex-layer"));
}

TEST(ObjectDrawing, HugePolygonAroundTheViewFillsItAndOneOutsideDrawsNothing)
{
    // Corners a billion units out: the first polygon contains the whole view and must fill all 10
    // 000 pixels, while the small triangle near (-g, -g) must leave the picture white.
    const int32_t g = 1'000'000'000;
    TPolygon huge;
    huge.Points = {{-g, -g}, {g, -g}, {g, g}, {-g, g}};
    TPicture p;
    huge.Draw(p.C);
    EXPECT_EQ(p.Count(Yellow), Side * Side) << Saved(p, "huge-polygon");

    TPolygon outside;
    outside.Points = {{-g, -g}, {-g + 10, -g}, {-g, -g + 10}};
    TPicture q;
    outside.Draw(q.C);
    EXPECT_EQ(q.Count(White), Side * Side) << Saved(q, "outside-polygon");

    // A ring of 50 000 points around the view: half of them survive the
    // first edge, far more than a fixed clip buffer held.
    TPolygon ring;
    // Points on a circle of radius 1e9 around (50, 50): the whole view lies inside, so every pixel
    // must be yellow, with no trace of the red outline far outside.
    for (int32_t k = 0; k < 50'000; ++k) {
        const double a = 2 * 3.14159265358979 * k / 50'000;
        ring.Points.push_back({int32_t(50 + 1e9 * std::cos(a)), int32_t(50 + 1e9 * std::sin(a))});
    }
    TPicture r;
    TGdiRef<TPen> red = TPen::Create(TGDI_PS_SOLID, 0, Red);
    r.C.LayerPen = red;
    ring.Draw(r.C);
    EXPECT_EQ(r.Count(Yellow), Side * Side) << Saved(r, "ring-polygon");
}

TEST(ObjectDrawing, TextAtZeroAndNineHundredTenths)
{
    TLogFont font = DejaVu(-20);
    // Angles are in tenths of a degree, so 900 turns the text a quarter turn; the checks bound the
    // ink box relative to the anchor pixel (40, 70).
    for (int32_t angle : {0, 900}) {
        TPicture p;
        p.C.TextFont = &font;
        // Baseline alignment makes pixel row 70 the baseline that the ink box checks measure from.
        p.DC->SetTextAlign(TGDI_TA_BASELINE);
        TText t;
        t.Text = "Ab";
        const TPoint at = World(40, 70);
        t.X = at.X;
        t.Y = at.Y;
        t.Angle = angle;
        t.Draw(p.C);
        const TBox ink = p.Ink();
        ASSERT_FALSE(ink.Empty()) << angle;
        if (angle == 0) {
            EXPECT_GE(ink.Left, 40);
            EXPECT_LE(ink.Bottom, 70) << "above the baseline";
            EXPECT_LT(ink.Top, 60);
            EXPECT_GT(ink.Width(), ink.Height() / 2);
            EXPECT_GT(ink.Right, 55) << "along the text to the right";
        } else {
            EXPECT_LE(ink.Right, 41) << "turned: the letters stand left of the anchor";
            EXPECT_LE(ink.Bottom, 70);
            EXPECT_LT(ink.Top, 55) << "the text runs upward";
            EXPECT_LT(ink.Width(), 20);
        }
        // The picture is saved only when one of the expectations above failed.
        if (HasFailure()) Saved(p, "text-" + std::to_string(angle));
    }
    EXPECT_EQ(font.Escapement, 0) << "the layer's font record keeps its escapement";
}

TEST(ObjectDrawing, LabelsOfFourPixelsOrLessAreNotDrawn)
{
    // Heights 4, -4, 3 and 0 draw nothing, while 5, -5 and 12 do: the sign does not matter, only
    // whether the size is above four pixels.
    for (auto [height, drawn] : {std::pair{4, false}, std::pair{-4, false}, std::pair{3, false}, std::pair{0, false},
                                 std::pair{5, true}, std::pair{-5, true}, std::pair{12, true}}) {
        TLogFont font = DejaVu(height);
        TPicture p;
        p.C.TextFont = &font;
        TText t;
        t.Text = "WWWW";
        t.X = 10;
        t.Y = 50;
        t.Draw(p.C);
        EXPECT_EQ(p.Count(White) < Side * Side, drawn) << height;
    }

    // Styled texts in their own size: Size x SizeScale / 10 pixels.
    TLogFont font = DejaVu(-30);
    // At SizeScale 1, a size of 40 gives 4 pixels and 44 gives 4.4, both too small; 50 gives 5 and
    // is drawn. The negative -45 is not drawn either.
    for (auto [size, drawn] : {std::pair{40, false}, std::pair{44, false}, std::pair{50, true}, std::pair{-45, false}}) {
        TPicture p;
        p.C.TextFont = &font;
        p.C.OwnAttributes = 1;
        TTextEx t;
        t.Text = "WWWW";
        t.X = 10;
        t.Y = 50;
        t.Size = size;
        t.Draw(p.C);
        EXPECT_EQ(p.Count(White) < Side * Side, drawn) << size;
    }
    EXPECT_EQ(font.Height, -30) << "the layer's record keeps its height";

    // Labels of styled lines: the label font scaled by SizeScale / 10.
    for (auto [height, drawn] : {std::pair{-40, false}, std::pair{-50, true}}) {
        // -40 scaled by 1 / 10 is -4 and not drawn; -50 becomes -5 and is drawn. The label's font
        // record keeps its height either way.
        TLogFont label = DejaVu(height);
        TPicture p;
        p.C.LabelFont = &label;
        p.C.ShowLabels = 1;
        p.C.LabelColour = int32_t(Magenta);
        // The line's two points lie on the bottom pixel row and are drawn black, which has neither
        // channel full, so only the magenta label can count as tinted.
        auto line = Line<TPolyLineEx>({{0, 99}, {1, 99}});
        line->Label = "WWWW";
        line->X = 10;
        line->Y = 50;
        line->Draw(p.C);
        // Smoothed letters mix magenta into the white: red and blue stay full.
        int tinted = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const TColorRef c = p.At(x, y);
                tinted += c != White && (c & 0xFF) == 0xFF && (c >> 16 & 0xFF) == 0xFF;
            }
        EXPECT_EQ(tinted > 0, drawn) << height;
        EXPECT_EQ(label.Height, height);
    }
}

TEST(ObjectDrawing, StyledLabelsFollowTheObjectsFlagInOwnAttributeMode)
{
    TLogFont label = DejaVu(-120);  // 12 pixels at SizeScale 1
    auto sign = std::make_unique<TSignEx>();
    sign->Label = "Lbl";
    const TPoint at = World(20, 50);
    sign->X = at.X;
    sign->Y = at.Y;
    sign->LabelOffset = {10, -20};  // world units: 10 right, 20 down
    struct Case {
        uint8_t Own, ShowLabels;
        uint32_t Flags;
        bool Drawn;
    } cases[] = {{0, 1, 0, true}, {0, 0, ObjFlagShowLabel, false}, {1, 0, ObjFlagShowLabel, true}, {1, 1, 0, false}};
    for (const Case& c : cases) {
        TPicture p;
        p.C.LabelFont = &label;
        p.C.LabelColour = int32_t(Magenta);
        p.C.OwnAttributes = c.Own;
        p.C.ShowLabels = c.ShowLabels;
        // A sign procedure is set so the sign itself draws; the built-in draws only black, white
        // and grey, so magenta can come only from the label.
        p.C.LayerProc = DefaultSignProc;
        p.C.LayerProcKind = SymbolKindSign;
        p.DC->SetTextAlign(TGDI_TA_BASELINE);
        sign->SetFlags(c.Flags);
        sign->Draw(p.C);
        EXPECT_EQ(p.Count(Magenta) > 0, c.Drawn) << int(c.Own) << int(c.ShowLabels) << c.Flags;
        if (c.Drawn) {
            // Left and baseline of the label at the offset point (30, 70).
            EXPECT_EQ(p.Count(Magenta, 0, 0, 29, Side - 1), 0);
            EXPECT_EQ(p.Count(Magenta, 0, 71, Side - 1, Side - 1), 0);
        }
    }
}

TEST(ObjectDrawing, SelectedLabelFrameDrawnTwiceRestoresThePicture)
{
    TLogFont font = DejaVu(-20);
    TText t;
    t.Text = "Frame";
    const TPoint at = World(20, 60);
    t.X = at.X;
    t.Y = at.Y;
    auto setUp = [&](TPicture& p) {
        p.C.TextFont = &font;
        p.DC->SetTextAlign(TGDI_TA_BASELINE);
        p.DC->SelectBrush(p.SelectBrush);  // as the text layer does
    };
    // Drawing the selected text twice must cancel its frame. Pixels that are white in the plain
    // picture end white again, and solid black letter pixels match a single selected draw. The
    // raster mix and background colour must be put back.
    TPicture plain, once, twice;
    setUp(plain);
    setUp(once);
    setUp(twice);
    t.Draw(plain.C);
    t.SetFlags(ObjFlagSelected);
    t.Draw(once.C);
    EXPECT_NE(once.At(21, 59), plain.At(21, 59)) << "the frame shows inside, near the anchor";
    t.Draw(twice.C);
    t.Draw(twice.C);
    // The frame goes away again; the solid parts of the letters, drawn anew
    // each time under the frame, look as after one selected draw (their
    // smoothed edges mix with what lies under them, so they are not compared).
    int differ = 0;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const TColorRef letter = plain.At(x, y);
            if (letter == White) differ += twice.At(x, y) != White;
            else if (letter == Black) differ += twice.At(x, y) != once.At(x, y);
        }
    EXPECT_EQ(differ, 0) << Saved(twice, "frame-twice");
    EXPECT_GT(plain.Count(Black), 20) << "there are letters";
    EXPECT_EQ(twice.DC->GetROP2(), TGDI_R2_COPYPEN) << "the mix is restored";
    EXPECT_EQ(twice.DC->GetBkColor(), White);
}

TEST(ObjectDrawing, SelectedLabelFrameCoversEveryInkedPixelAtAnyTurn)
{
    // Letters that reach below the baseline and up to the accents, on the
    // baseline as the text layers set them, and on their cell's bottom and top.
    TLogFont font = DejaVu(-16);
    TText t;
    // The object's text is held in code page 1251, so the UTF-8 literal is converted first.
    t.Text = Utf8ToCp1251("ЁЩру");
    const TPoint at = World(40, 60);
    t.X = at.X;
    t.Y = at.Y;
    const struct {
        int32_t Angle;
        uint32_t Align;
    } cases[] = {{0, TGDI_TA_BASELINE},     {300, TGDI_TA_BASELINE},     {900, TGDI_TA_BASELINE},
                 {-450, TGDI_TA_BASELINE},  {300, TGDI_TA_BOTTOM},       {-450, TGDI_TA_TOP | TGDI_TA_CENTER}};
    // For each angle and alignment, every pixel the plain text inks must be covered by the frame.
    // The framed area must lie between the text cell's area and that of the cell with 4 added to
    // its width and height.
    for (const auto& c : cases) {
        t.Angle = c.Angle;
        // The letters alone; the frame alone (over letters as white as the paper).
        TPicture ink, frame;
        for (TPicture* p : {&ink, &frame}) {
            p->C.TextFont = &font;
            p->DC->SetTextAlign(c.Align);
            p->DC->SelectBrush(p->SelectBrush);
        }
        // White letters on white paper: the only non-white pixels of this picture come from the
        // frame.
        frame.DC->SetTextColor(White);
        t.SetFlags(0);
        t.Draw(ink.C);
        t.SetFlags(ObjFlagSelected);
        t.Draw(frame.C);
        int inked = 0, missed = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                if (ink.At(x, y) == White) continue;
                ++inked;
                missed += frame.At(x, y) == White;
            }
        const std::string where = std::to_string(c.Angle) + " " + std::to_string(c.Align);
        EXPECT_GT(inked, 40) << where;
        EXPECT_EQ(missed, 0) << where << " " << Saved(frame, "frame-" + std::to_string(c.Angle));
        // And no larger than the cell with a pixel to spare and its outline.
        auto f = TFont::Create(font);
        frame.DC->SelectFont(f);
        const TSize cell = frame.DC->GetTextExtent(t.Text);
        const int framed = Side * Side - frame.Count(White);
        EXPECT_GE(framed, cell.Cx * cell.Cy) << where;
        EXPECT_LE(framed, (cell.Cx + 4) * (cell.Cy + 4)) << where;
    }
}

TEST(ObjectDrawing, VertexMarksAnchorMarkAndArrows)
{
    auto line = Line<TPolyLine>({{20, 50}, {50, 50}, {80, 20}});
    TGdiRef<TBrush> green = TBrush::CreateSolid(Green);

    TPicture marks;
    marks.DC->SelectBrush(green);
    // With vertex marks, the inner vertex (50, 50) gets a red cross and the first vertex an open
    // diamond whose centre stays white. The last vertex gets a diamond filled with the context's
    // current green brush. The mix is copy again afterwards.
    marks.C.DrawOptions[DrawOptionVertexMarks] = 1;
    line->Draw(marks.C);
    EXPECT_TRUE(Pixel(marks, 52, 52, Red, "marks")) << "cross at the inner vertex";
    EXPECT_TRUE(Pixel(marks, 48, 52, Red, "marks"));
    EXPECT_TRUE(Pixel(marks, 18, 51, Red, "marks")) << "open diamond at the first vertex";
    EXPECT_TRUE(Pixel(marks, 19, 50, White, "marks"));
    EXPECT_TRUE(Pixel(marks, 81, 20, Green, "marks")) << "filled diamond at the last vertex";
    EXPECT_TRUE(Pixel(marks, 82, 21, Red, "marks"));
    EXPECT_EQ(marks.DC->GetROP2(), TGDI_R2_COPYPEN);

    TPicture none;
    // Without options, only the line itself is drawn: no cross and no blue arrows.
    line->Draw(none.C);
    EXPECT_TRUE(Pixel(none, 52, 52, White, "no-marks"));
    EXPECT_EQ(none.Count(Blue), 0);

    TPicture anchor;
    // The anchor mark is a red cross at the object's own point (30, 20), which lies apart from
    // every vertex.
    anchor.C.DrawOptions[DrawOptionLineAnchors] = 1;
    const TPoint a = World(30, 20);
    line->X = a.X;
    line->Y = a.Y;
    line->Draw(anchor.C);
    EXPECT_TRUE(Pixel(anchor, 32, 22, Red, "anchor"));
    EXPECT_TRUE(Pixel(anchor, 28, 22, Red, "anchor"));

    TPicture arrows;
    arrows.C.DrawOptions[DrawOptionArrows] = 1;
    line->Draw(arrows.C);
    // First segment: tip at its middle (35, 50), barbs back at (20, 44) and (20, 56).
    EXPECT_TRUE(Pixel(arrows, 35 - 5, 48, Blue, "arrows"));
    EXPECT_TRUE(Pixel(arrows, 35 - 5, 52, Blue, "arrows"));
    EXPECT_GT(arrows.Count(Blue, 55, 20, 80, 50), 3) << "one arrow on the second segment too";
    EXPECT_EQ(arrows.Count(Blue, 36, 40, 49, 60), 0) << "the tip points along the line";
}

TEST(ObjectDrawing, StyledPolylineArrowsAndMarksByPointCount)
{
    // With arrows and styled vertex marks both on, one point gives diamonds but no arrow and two
    // points give one arrow; three points also need the plain vertex-marks option before the inner
    // cross appears.
    TPicture one;
    one.C.DrawOptions[DrawOptionArrows] = 1;
    one.C.DrawOptions[DrawOptionStyledVertexMarks] = 1;
    Line<TPolyLineEx>({{50, 50}})->Draw(one.C);
    EXPECT_EQ(one.Count(Blue), 0) << "one point: no arrow";
    EXPECT_TRUE(Pixel(one, 48, 51, Red, "lineex-one")) << "its diamonds";

    TPicture two;
    two.C.DrawOptions[DrawOptionArrows] = 1;
    two.C.DrawOptions[DrawOptionStyledVertexMarks] = 1;
    Line<TPolyLineEx>({{20, 50}, {80, 50}})->Draw(two.C);
    EXPECT_GT(two.Count(Blue), 10) << "two points: one arrow";
    EXPECT_TRUE(Pixel(two, 18, 51, Red, "lineex-two"));

    TPicture three;
    three.C.DrawOptions[DrawOptionStyledVertexMarks] = 1;
    Line<TPolyLineEx>({{20, 50}, {50, 50}, {80, 50}})->Draw(three.C);
    EXPECT_TRUE(Pixel(three, 52, 52, White, "lineex-three")) << "no crosses without the first option";
    three.C.DrawOptions[DrawOptionVertexMarks] = 1;
    Line<TPolyLineEx>({{20, 50}, {50, 50}, {80, 50}})->Draw(three.C);
    EXPECT_TRUE(Pixel(three, 52, 52, Red, "lineex-three"));
}

TEST(ObjectDrawing, PolygonMarksEveryDrawnPoint)
{
    TPicture p;
    p.C.DrawOptions[DrawOptionVertexMarks] = 1;
    Line<TPolygon>({{20, 20}, {80, 20}, {50, 80}})->Draw(p.C);
    // (x - 2, y - 2) lies on a cross arm at each of the three vertices.
    for (TPoint v : {TPoint{20, 20}, TPoint{80, 20}, TPoint{50, 80}})
        EXPECT_TRUE(Pixel(p, v.X - 2, v.Y - 2, Red, "polygon-marks")) << v.X << "," << v.Y;
}

TEST(ObjectDrawing, LineRecordReachesTheLayerProcedure)
{
    // With a line procedure in the context, the object only fills a record and calls the procedure
    // once, in mode 1. The record holds the handle, the points address, count 3, SymbolSize 10 and
    // LinePixelWidth 45. It then has LayerColour 0x123456, or red SelectColour when selected, and
    // the selected byte.
    TPicture p;
    p.C.LayerProc = Catch<TLineParams>;
    p.C.LayerProcKind = SymbolKindLine;
    p.C.SymbolSize = 10;
    p.C.LinePixelWidth = 45;
    p.C.LayerColour = 0x123456;
    auto line = Line<TPolyLine>({{10, 20}, {30, 40}, {50, 60}});
    for (bool selected : {false, true}) {
        line->SetFlags(selected ? ObjFlagSelected : 0);
        Caught = {};
        line->Draw(p.C);
        ASSERT_EQ(Caught.Calls, 1);
        EXPECT_EQ(Caught.Mode, 1);
        const std::string want = LE64(p.DC->Handle()) + LE64(PointsOf(Caught.Record)) + I32(3) + I32(10) + I32(45) +
                                 I32(selected ? int32_t(Red) : 0x123456) + Bytes({selected ? 1 : 0});
        EXPECT_TRUE(SameBytes(Caught.Record, want)) << selected;
        // The points reach the procedure as device pixels, which here equal the pixels Line was
        // given.
        EXPECT_EQ(Caught.Points, (std::vector<TPoint>{{10, 20}, {30, 40}, {50, 60}}));
    }
    EXPECT_EQ(p.Count(White), Side * Side) << "the procedure draws, not the object";

    // Styled lines in layer style always pass SelectColour.
    auto ex = Line<TPolyLineEx>({{10, 20}, {30, 40}});
    Caught = {};
    ex->Draw(p.C);
    // substr(16) skips the handle and points address and compares from count 2 onward; the colour
    // is red although the line is not selected.
    EXPECT_TRUE(SameBytes(Caught.Record.substr(16), I32(2) + I32(10) + I32(45) + I32(int32_t(Red)) + Bytes({0})));
}

TEST(ObjectDrawing, FillAndSignRecordsReachTheLayerProcedure)
{
    TPicture p;
    p.C.LayerProc = Catch<TFillParams>;
    p.C.LayerProcKind = SymbolKindFill;
    auto area = Line<TPolygon>({{10, 20}, {30, 40}, {50, 20}});
    area->SetFlags(ObjFlagSelected);
    Caught = {};
    area->Draw(p.C);
    ASSERT_EQ(Caught.Calls, 1);
    // The fill record carries red SelectColour and selected byte 1; its points again arrive as the
    // pixels given.
    EXPECT_TRUE(SameBytes(Caught.Record, LE64(p.DC->Handle()) + LE64(PointsOf(Caught.Record)) + I32(3) + I32(1) +
                                             I32(int32_t(Red)) + Bytes({1})));
    EXPECT_EQ(Caught.Points, (std::vector<TPoint>{{10, 20}, {30, 40}, {50, 20}}));

    // The sign's world point comes through the context as pixel (33, 44), then sign number -7 as
    // written and SymbolSize 250000 capped at 100000.
    p.C.LayerProc = Catch<TSignParams>;
    p.C.LayerProcKind = SymbolKindSign;
    p.C.SymbolSize = 250000;
    TSign sign;
    const TPoint at = World(33, 44);
    sign.X = at.X;
    sign.Y = at.Y;
    sign.SignNumber = -7;
    Caught = {};
    sign.Draw(p.C);
    ASSERT_EQ(Caught.Calls, 1);
    EXPECT_TRUE(SameBytes(Caught.Record,
                          I32(33) + I32(44) + LE64(p.DC->Handle()) + I32(-7) + I32(100000) + Bytes({0})))
        << "X 0, Y 4, DC 8, sign 16, size 20 (capped), selected 24";
}

// A layer's file may hold objects of another kind than the layer: its
// procedure must get only its own record (a longer one would be read past
// the end of the shorter).
TEST(ObjectDrawing, ALayerProcedureGetsOnlyItsOwnKindOfRecord)
{
    // Each row gives the calls expected from the sign, the line and the polygon: only the object
    // of the layer's own kind calls the procedure.
    struct Case {
        TSymbolProc Proc;
        uint8_t Kind;
        int Sign, Line, Area;  // calls each object makes
    } cases[] = {{Catch<TSignParams>, SymbolKindSign, 1, 0, 0},
                 {Catch<TLineParams>, SymbolKindLine, 0, 1, 0},
                 {Catch<TFillParams>, SymbolKindFill, 0, 0, 1}};
    for (const Case& c : cases) {
        TPicture p;
        p.C.LayerProc = c.Proc;
        p.C.LayerProcKind = c.Kind;
        p.C.SymbolSize = 10;
        TSign sign;
        const TPoint at = World(50, 50);
        sign.X = at.X;
        sign.Y = at.Y;
        auto line = Line<TPolyLine>({{10, 20}, {30, 40}});
        auto area = Line<TPolygon>({{10, 20}, {30, 40}, {50, 20}});
        const std::pair<TBaseObject*, int> draws[] = {{&sign, c.Sign}, {line.get(), c.Line}, {area.get(), c.Area}};
        for (auto [object, calls] : draws) {
            Caught = {};
            object->Draw(p.C);
            EXPECT_EQ(Caught.Calls, calls) << int(c.Kind) << " " << typeid(*object).name();
        }
    }
}

TEST(ObjectDrawing, SignsWithoutAProcedureDrawNothingNotEvenTheirAnchor)
{
    // With no procedure, nothing is drawn, even with sign anchors on. With the built-in at size
    // 10, the red anchor cross shows at (52, 52). The circle of radius 5 around (50, 50) leaves
    // (50, 46) white inside and (50, 45) black on its outline.
    TPicture p;
    p.C.DrawOptions[DrawOptionSignAnchors] = 1;
    TSign sign;
    const TPoint at = World(50, 50);
    sign.X = at.X;
    sign.Y = at.Y;
    sign.Draw(p.C);
    EXPECT_EQ(p.Count(White), Side * Side);
    p.C.LayerProc = DefaultSignProc;
    p.C.LayerProcKind = SymbolKindSign;
    p.C.SymbolSize = 10;
    sign.Draw(p.C);
    EXPECT_TRUE(Pixel(p, 52, 52, Red, "sign-anchor")) << "the anchor mark over the sign";
    EXPECT_TRUE(Pixel(p, 50, 46, White, "sign-anchor")) << "a white circle of radius 5";
    EXPECT_TRUE(Pixel(p, 50, 45, Black, "sign-anchor"));
}

TEST(ObjectDrawing, OwnAttributeStylesComeFromTheSymbolLibrary)
{
    TDynLib lib;
    ASSERT_TRUE(lib.Open(TARN_SYMTEST_DLL)) << lib.LastError();
    using TLastCall = int32_t (*)(int32_t*, int32_t*, uint8_t*, TgdiPoint*);
    auto lastCall = reinterpret_cast<TLastCall>(lib.Symbol("TestLastCall"));
    ASSERT_NE(lastCall, nullptr);
    auto last = [&](int32_t& proc) {
        int32_t mode;
        uint8_t bytes[64];
        TgdiPoint first;
        const int32_t n = lastCall(&proc, &mode, bytes, &first);
        return std::string(reinterpret_cast<const char*>(bytes), std::size_t(n));
    };

    // The test library reports the procedure it ran: line style 102 ran procedure 102, fill style
    // 105 procedure 205 and SIGN7 procedure 7. Each record carries red SelectColour rather than
    // the object's own colour.
    TPicture p;
    p.C.OwnAttributes = 1;
    p.C.LibraryLoaded = 1;
    p.C.Library = &lib;
    p.C.SizeScale = 10;
    int32_t proc = 0;

    auto line = Line<TPolyLineEx>({{10, 20}, {30, 40}});
    line->PenStyle = 102;  // "LINE2"
    line->Width = 13;      // 13 x 10 / 10
    line->Draw(p.C);
    std::string rec = last(proc);
    EXPECT_EQ(proc, 102);
    EXPECT_TRUE(SameBytes(rec.substr(16), I32(2) + I32(10) + I32(13) + I32(int32_t(Red)) + Bytes({0})));

    auto area = Line<TPolygonEx>({{10, 20}, {30, 40}, {50, 20}});
    area->FillStyle = 105;  // "FILL5"
    area->FillColor = Green;
    area->Draw(p.C);
    rec = last(proc);
    EXPECT_EQ(proc, 205);
    EXPECT_TRUE(SameBytes(rec.substr(16), I32(3) + I32(1) + I32(int32_t(Red)) + Bytes({0})))
        << "SelectColour, never the own colour";

    TSignEx sign;
    const TPoint at = World(33, 44);
    sign.X = at.X;
    sign.Y = at.Y;
    sign.SignNumber = 3;
    sign.DllSignNumber = 7;  // "SIGN7"
    sign.Size = 52;
    sign.Draw(p.C);  // 52 / 26 x MmPerPixel 0.25 = 0.5 -> 0
    rec = last(proc);
    EXPECT_EQ(proc, 7);
    EXPECT_TRUE(SameBytes(rec, I32(33) + I32(44) + LE64(p.DC->Handle()) + I32(3) + I32(0) + Bytes({0})));
    sign.SetFlags(ObjFlagSizeInMapUnits | ObjFlagSelected);
    sign.Draw(p.C);  // 52 x 10 / 100 = 5.2 -> 5
    rec = last(proc);
    EXPECT_TRUE(SameBytes(rec, I32(33) + I32(44) + LE64(p.DC->Handle()) + I32(3) + I32(5) + Bytes({1})));

    // A style the library lacks falls back to the built-in procedure.
    EXPECT_EQ(p.Count(White), Side * Side);
    // Style 103 has no export, so the built-in draws; the picture was still white up to here, so
    // the black comes from the built-in alone.
    line->PenStyle = 103;
    line->Draw(p.C);
    EXPECT_GT(p.Count(Black), 10) << "the built-in line, black when not selected";
}

TEST(ObjectDrawing, ObjectsDrawnByTheirOwnerOnlyTellTheModel)
{
    // An owner-drawn polygon reports to Model once, with its object and device points, and draws
    // nothing itself. The text and the sign report with no record, and the picture stays white
    // after all three.
    TOwnerHook hook;
    TPicture p;
    p.C.Model = &hook;
    auto area = Line<TPolygonEx>({{20, 20}, {80, 20}, {50, 80}});
    area->SetFlags(ObjFlagOwnerDraw);
    area->Draw(p.C);
    EXPECT_EQ(hook.Calls, 1);
    EXPECT_EQ(hook.Code, 22);
    ASSERT_TRUE(hook.GotRecord);
    EXPECT_EQ(hook.Object, area.get());
    EXPECT_EQ(hook.Points, (std::vector<TPoint>{{20, 20}, {80, 20}, {50, 80}})) << "device points";

    TLogFont font = DejaVu(-20);
    p.C.TextFont = &font;
    TTextEx text;
    text.Text = "Owner";
    text.SetFlags(ObjFlagOwnerDraw);
    text.Draw(p.C);
    EXPECT_EQ(hook.Calls, 2);
    EXPECT_FALSE(hook.GotRecord) << "texts and signs pass no record";
    TSign sign;
    sign.SetFlags(ObjFlagOwnerDraw);
    p.C.LayerProc = DefaultSignProc;
    p.C.LayerProcKind = SymbolKindSign;
    sign.Draw(p.C);
    EXPECT_EQ(hook.Calls, 3);
    EXPECT_EQ(p.Count(White), Side * Side);
}

TEST(ObjectDrawing, SteadyDrawingAllocatesNothing)
{
    // The objects' own work only: a context that draws nothing (what the
    // painter does inside the drawing layer is that layer's business).
    TPicture p;
    // A context without an image takes the drawing calls without painting. Two warm-up passes, one
    // per attribute mode, let the objects make their pens, brushes and fonts; the next two passes
    // must add no allocation.
    TDeviceContext quiet;
    p.C.DC = &quiet;
    TLogFont font = DejaVu(-14);
    p.C.TextFont = &font;
    p.C.DrawOptions[DrawOptionVertexMarks] = 1;
    p.C.DrawOptions[DrawOptionArrows] = 1;
    std::vector<std::unique_ptr<TBaseObject>> layer;
    for (int i = 0; i < 50; ++i) {
        auto line = Line<TPolyLine>({{i, 10}, {i + 30, 40}, {i + 5, 90}});
        auto area = Line<TPolygon>({{i, 20}, {i + 40, 25}, {i + 20, 70}});
        auto styled = Line<TPolygonEx>({{i, 20}, {i + 40, 25}, {i + 20, 70}});
        styled->FillStyle = TGDI_HS_CROSS;
        styled->OutlinePen = 2;
        auto sign = std::make_unique<TSign>();
        sign->X = i;
        sign->Y = 50;
        auto text = std::make_unique<TText>();
        text->Text = "Label";
        text->X = i;
        text->Y = 30;
        text->Angle = (i % 3) * 450;
        layer.push_back(std::move(line));
        layer.push_back(std::move(area));
        layer.push_back(std::move(styled));
        layer.push_back(std::move(sign));
        layer.push_back(std::move(text));
    }
    auto pass = [&](bool own) {
        p.C.OwnAttributes = own;
        p.C.LayerProc = nullptr;
        p.C.LayerProcKind = SymbolKindNone;
        for (auto& o : layer) {
            // Only signs get the built-in sign procedure; every other kind runs with none.
            p.C.LayerProc = dynamic_cast<TSign*>(o.get()) ? DefaultSignProc : nullptr;
            p.C.LayerProcKind = dynamic_cast<TSign*>(o.get()) ? SymbolKindSign : SymbolKindNone;
            p.C.SymbolSize = 8;
            o->Draw(p.C);
        }
    };
    pass(false);
    pass(true);  // the first passes make the pens, brushes and fonts
    const long before = AllocationCount();
    pass(false);
    pass(true);
    EXPECT_EQ(AllocationCount() - before, 0);
}

TEST(ObjectDrawing, NothingIsDrawnWithoutAUsableScale)
{
    TLogFont font = DejaVu(-20);
    TOwnerHook hook;
    std::vector<std::unique_ptr<TBaseObject>> objects;
    objects.push_back(Line<TPolyLine>({{10, 10}, {90, 90}}));
    objects.push_back(Line<TPolygon>({{10, 10}, {90, 10}, {50, 90}}));
    objects.push_back(Line<TPolyLineEx>({{10, 10}, {90, 90}}));
    objects.push_back(Line<TPolygonEx>({{10, 10}, {90, 10}, {50, 90}}));
    // objects takes ownership of each object made with new through emplace_back.
    for (TText* t : {new TText, static_cast<TText*>(new TTextEx)}) {
        t->Text = "Text";
        objects.emplace_back(t);
    }
    objects.push_back(std::make_unique<TSign>());
    objects.push_back(std::make_unique<TSignEx>());
    // Scales 0, -1 and NaN must each stop every kind of object, whether drawn normally or by its
    // owner: the picture stays white and Model is never called.
    for (double scale : {0.0, -1.0, std::nan("")}) {
        TPicture p;
        p.C.Scale = scale;
        p.C.TextFont = &font;
        p.C.LayerProc = DefaultSignProc;
        p.C.LayerProcKind = SymbolKindSign;
        p.C.SymbolSize = 20;
        p.C.Model = &hook;
        for (auto& o : objects) {
            o->SetFlags(0);
            o->Draw(p.C);
            o->SetFlags(ObjFlagOwnerDraw);
            o->Draw(p.C);
        }
        EXPECT_EQ(p.Count(White), Side * Side) << scale;
    }
    EXPECT_EQ(hook.Calls, 0);
}
