#pragma once
// Wide pens: a polyline drawn with a pen of width w and round joins and
// caps covers the points within w / 2 of it, which is the union of one
// capsule (a segment grown by w / 2 on every side) per segment. A pixel is
// drawn when its sample point lies in that union; the sample sits 1/256
// right of and 1/128 below the pixel's centre, so a sample never falls
// exactly on the edge of a straight stroke and an even width takes its
// extra row on the top or left side, as shapes leave out their right and
// bottom edge. No antialiasing. Internal to platform/gdi.
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarn::gdi {

constexpr double WideShiftX = 1.0 / 256, WideShiftY = 1.0 / 128;  // the shape moves, not the samples

class TWideStroker {
public:
    // span(y, x0, x1) for the runs [x0, x1) of the stroke inside the raster.
    // Pieces: capsule by capsule, so a pixel of a join may come twice (for
    // mixes where drawing twice changes nothing). Union: each pixel once,
    // rows top down.
    template <class Span>
    void Pieces(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width, Span&& span);
    template <class Span>
    void Union(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width, Span&& span);

private:
    // The pixels of the disk at a vertex (X, Y), row by row from row
    // Y - Reach: [X + L, X + R], none when L > R.
    struct TDiskRow {
        int32_t L, R;
    };
    struct TCapsule {
        double Ax, Ay, Ux, Uy, Len2, InvUx, InvUy, Half;  // Half: the band's half-width along a row
        TPoint A, B;
        int32_t Y0, Y1;  // rows [Y0, Y1) inside the raster
        bool DiskA;      // the disk at A too: the one at B is the next capsule's at its A
    };
    struct TRun {
        int32_t Y, X0, X1;
        bool operator<(const TRun& o) const { return Y != o.Y ? Y < o.Y : X0 < o.X0; }
    };
    // The capsules that reach a pixel of the raster.
    void Build(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width);
    void Add(const TRaster& r, const TPoint& a, const TPoint& b, bool diskA);
    bool Row(const TCapsule& c, int32_t y, int32_t width, int32_t& x0, int32_t& x1) const;

    static constexpr int32_t MaxTableReach = 256;
    TDiskRow DiskRow(double dy) const
    {
        const double q = R2 - dy * dy;
        if (q < 0) return {1, 0};
        const double h = std::sqrt(q);
        return {int32_t(std::ceil(-WideShiftX - h)), int32_t(std::floor(-WideShiftX + h))};
    }

    double R = 0, R2 = 0;
    int64_t Reach = 0;
    std::vector<TDiskRow> Disk;
    std::vector<TCapsule> Capsules;
    std::vector<int64_t> RowRuns;  // runs per row, for the bands of Union
    std::vector<TRun> Runs;
};


inline bool TWideStroker::Row(const TCapsule& c, int32_t y, int32_t width, int32_t& x0, int32_t& x1) const
{
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    auto disk = [&](const TPoint& v) {
        const int64_t k = int64_t(y) - v.Y + Reach;
        if (k < 0 || k > 2 * Reach) return;
        const TDiskRow d = Reach <= MaxTableReach ? Disk[size_t(k)] : DiskRow(double(k - Reach) + WideShiftY);
        if (d.L > d.R) return;
        lo = std::min(lo, int64_t(v.X) + d.L);
        hi = std::max(hi, int64_t(v.X) + d.R);
    };
    if (c.DiskA) disk(c.A);
    disk(c.B);
    // the band: within the half-width across the segment, and between
    // the perpendiculars at its ends
    const double t = y - c.Ay;
    double a, b;
    if (c.Uy == 0) {
        a = c.Ax + std::min(c.Ux, 0.0);
        b = c.Ax + std::max(c.Ux, 0.0);
        if (t * t > R2) a = HUGE_VAL;
    } else {
        const double m = c.Ax + c.Ux * t * c.InvUy;
        a = m - c.Half;
        b = m + c.Half;
        if (c.Ux != 0) {
            double d0 = c.Ax - c.Uy * t * c.InvUx, d1 = d0 + c.Len2 * c.InvUx;
            if (d0 > d1) std::swap(d0, d1);
            a = std::max(a, d0);
            b = std::min(b, d1);
        } else if (c.Uy * t < 0 || c.Uy * t > c.Len2) {
            a = HUGE_VAL;
        }
    }
    if (a <= b) {
        // clamped before converting: the ends may lie far outside
        lo = std::min(lo, int64_t(std::ceil(std::clamp(a, -1.0, double(width)))));
        hi = std::max(hi, int64_t(std::floor(std::clamp(b, -1.0, double(width)))));
    }
    if (lo > hi) return false;
    x0 = int32_t(std::max<int64_t>(lo, 0));
    x1 = int32_t(std::min<int64_t>(hi + 1, width));
    return x0 < x1;
}

inline void TWideStroker::Add(const TRaster& r, const TPoint& a, const TPoint& b, bool diskA)
{
    TCapsule c;
    c.A = a;
    c.B = b;
    c.Ax = a.X - WideShiftX;
    c.Ay = a.Y - WideShiftY;
    c.Ux = double(b.X) - a.X;
    c.Uy = double(b.Y) - a.Y;
    const double bx = c.Ax + c.Ux;
    if (std::max(c.Ax, bx) + R < 0 || std::min(c.Ax, bx) - R > r.Width) return;
    const double top = std::min(a.Y, b.Y) - WideShiftY - R, bottom = std::max(a.Y, b.Y) - WideShiftY + R;
    c.Y0 = int32_t(std::max(std::ceil(top), 0.0));
    c.Y1 = int32_t(std::min(std::floor(bottom) + 1, double(r.Height)));
    if (c.Y0 >= c.Y1) return;
    c.Len2 = c.Ux * c.Ux + c.Uy * c.Uy;
    c.InvUx = c.Ux != 0 ? 1 / c.Ux : 0;
    c.InvUy = c.Uy != 0 ? 1 / c.Uy : 0;
    c.Half = c.Uy != 0 ? R * std::sqrt(c.Len2) * std::abs(c.InvUy) : 0;
    c.DiskA = diskA;
    Capsules.push_back(c);
}

inline void TWideStroker::Build(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width)
{
    if (R != width / 2.0 || Disk.empty()) {
        R = width / 2.0;
        R2 = R * R;
        // Row Reach + k of the table: k rows below the vertex's row. A pen
        // wider than the table works its disks out row by row.
        Reach = int64_t(std::ceil(R)) + 1;
        const int32_t reach = int32_t(std::min<int64_t>(Reach, MaxTableReach));
        Disk.assign(size_t(2 * reach) + 1, {1, 0});
        for (int32_t k = -reach; k <= reach; ++k) Disk[size_t(k + reach)] = DiskRow(k + WideShiftY);
    }
    Capsules.clear();
    // A segment of no length draws nothing, nor its caps. Each capsule
    // brings the disk at its end; the first one, unless the line is
    // closed, the disk at its start too.
    closed = closed && n > 2;
    bool first = !closed;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (p[i].X != p[i + 1].X || p[i].Y != p[i + 1].Y) {
            Add(r, p[i], p[i + 1], first);
            first = false;
        }
    if (closed && (p[n - 1].X != p[0].X || p[n - 1].Y != p[0].Y)) Add(r, p[n - 1], p[0], false);
}

template <class Span>
void TWideStroker::Pieces(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width, Span&& span)
{
    Build(r, p, n, closed, width);
    for (const TCapsule& c : Capsules)
        for (int32_t y = c.Y0, x0, x1; y < c.Y1; ++y)
            if (Row(c, y, r.Width, x0, x1)) span(y, x0, x1);
}

template <class Span>
void TWideStroker::Union(const TRaster& r, const TPoint* p, int32_t n, bool closed, int32_t width, Span&& span)
{
    Build(r, p, n, closed, width);
    if (Capsules.empty()) return;
    // Rows go in bands of at most MaxRuns runs, so that a pathological
    // line (thousands of segments over every row) needs no more memory
    // than an ordinary one.
    constexpr int64_t MaxRuns = int64_t(1) << 18;
    RowRuns.assign(size_t(r.Height) + 1, 0);
    for (const TCapsule& c : Capsules) {
        ++RowRuns[size_t(c.Y0)];
        --RowRuns[size_t(c.Y1)];
    }
    for (int32_t y = 1; y <= r.Height; ++y) RowRuns[size_t(y)] += RowRuns[size_t(y) - 1];
    for (int32_t ya = 0; ya < r.Height;) {
        int32_t yb = ya;
        for (int64_t total = 0; yb < r.Height && (yb == ya || total + RowRuns[size_t(yb)] <= MaxRuns);)
            total += RowRuns[size_t(yb++)];
        Runs.clear();
        for (const TCapsule& c : Capsules)
            for (int32_t y = std::max(c.Y0, ya), end = std::min(c.Y1, yb), x0, x1; y < end; ++y)
                if (Row(c, y, r.Width, x0, x1)) Runs.push_back({y, x0, x1});
        std::sort(Runs.begin(), Runs.end());
        for (std::size_t i = 0; i < Runs.size();) {
            TRun run = Runs[i++];
            for (; i < Runs.size() && Runs[i].Y == run.Y && Runs[i].X0 <= run.X1; ++i)
                run.X1 = std::max(run.X1, Runs[i].X1);
            span(run.Y, run.X0, run.X1);
        }
        ya = yb;
    }
}

} // namespace tarn::gdi
