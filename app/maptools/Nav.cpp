/*
 * This is an overview map beside the main map. Its own model opens the file at path and shows all
 * of it in a surface widget, and a shape marks the main view's visible rectangle on it. When that
 * rectangle is under ten pixels either way, the mark becomes a cross made of two shapes. A click
 * on the overview centres the main map there, and a double click shows the whole main map. The
 * mark is moved after every paint of the main map and of the overview. The surface's events reach
 * the navigator through TSink, and the shapes lie over the paint box, so their clicks are mapped
 * back into the paint box's coordinates.
 */
#include "Nav.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/Keys.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tarn {

namespace {

// This is the width of the frame's edges and of each bar of the cross.
constexpr int ShapePen = 3;
constexpr int MinFrame = 10;   // smaller than this either way: the cross
constexpr int CrossArm = 10;
// One bar is the arm, the pen and the arm again, 10 + 3 + 10 = 23, so the two bars cross on a
// 3-pixel square at the centre.
constexpr int CrossBar = 23;

// If the owner has no layout, one is made with no margins, so the navigator fills the whole owner.
void FillOwner(QWidget* owner, QWidget* child)
{
    QLayout* layout = owner->layout();
    if (!layout) {
        layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(child);
}

// The result is false for a button MouseButtonOf does not know, and the release is then ignored.
bool MouseButton(const QMouseEvent* e, TMouseButton& b) { return MouseButtonOf(e->button(), b); }

// Pixels as a widget can take them.
int Pixels(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 24), 1 << 24)); }

} // namespace

// ---------------------------------------------------------------- TShape

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::paintEvent(QPaintEvent*)
{
    // Pixel strips rather than a stroked rectangle: the bars of the cross
    // are the pen's width exactly.
    QPainter p(this);
    const int w = width(), h = height();
    // With a side of six pixels or less, two 3-pixel edges would meet, so the shape is filled
    // solid; each bar of the cross is drawn this way.
    if (w <= 2 * ShapePen || h <= 2 * ShapePen) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.fillRect(0, 0, w, ShapePen, Qt::black);
    p.fillRect(0, h - ShapePen, w, ShapePen, Qt::black);
    p.fillRect(0, 0, ShapePen, h, Qt::black);
    p.fillRect(w - ShapePen, 0, ShapePen, h, Qt::black);
}

// The press is accepted so that Qt sends the matching release to this shape rather than to the map
// below it.
void TShape::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TShape::mouseReleaseEvent(QMouseEvent* e)
{
    TMouseButton b;
    if (!OnMouseUp || !MouseButton(e, b)) return;
    const QPoint at = e->position().toPoint();
    // The point is in the shape's own coordinates; ShapeMouseUp carries it into the paint box.
    OnMouseUp(*this, b, ShiftStateOf(e->modifiers(), e->buttons()), at.x(), at.y());
}

void TShape::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The map under the frame takes double clicks as well as clicks.
    e->accept();
    if (OnDoubleClick) OnDoubleClick(*this);
}

// ---------------------------------------------------------------- TNavigator

class TNavigator::TSink : public TSurfaceEvents {
public:
    explicit TSink(TNavigator& nav) : Nav(nav) {}
    // Each surface event goes to the navigator method of the same role; the destructor unplugs the
    // sink before the surface's widget outlives it.
    void OnPaint(TWindowSurface&) override { Nav.PaintMap(); }
    void OnResize(TWindowSurface&) override { Nav.PanelResize(); }
    void OnMouseUp(TWindowSurface&, TMouseButton b, uint32_t shift, int32_t x, int32_t y) override
    {
        Nav.PBMouseUp(b, shift, x, y);
    }
    void OnDoubleClick(TWindowSurface&) override { Nav.PBMouseDblClick(); }

private:
    TNavigator& Nav;
};

TNavigator::TNavigator(QWidget* owner, TModel& mainModel, TView& mainView, const std::string& path)
    : QFrame(owner), MainModel(mainModel), MainView(mainView), Sink(std::make_unique<TSink>(*this))
{
    setObjectName("Navigator");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setContentsMargins(3, 3, 3, 3);
    // The navigator is added to the owner's layout so it fills the owner.
    FillOwner(owner, this);

    InnerPanel = new QWidget(this);
    InnerPanel->setObjectName("InnerPanel");
    auto* inner = new QVBoxLayout(this);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(InnerPanel);

    const QSize start = owner->size();
    // The surface starts at the owner's size; PanelResize takes up the real size later.
    Wnd = std::make_unique<TWindowSurface>(start.width(), start.height());
    Wnd->SetEvents(Sink.get());
    PaintBox = Wnd->CreateWidget(InnerPanel);
    PaintBox->setObjectName("PaintBox");
    PaintBox->setFocusPolicy(Qt::NoFocus);
    auto* box = new QVBoxLayout(InnerPanel);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(PaintBox);

    // Last in the main model's after-paint chain, after every tool.
    AfterPaintToken = MainModel.OnAfterPaint.Install([this](const auto& next, TDrawContext& c) {
        next(c);
        DrawModel();
    });

    OwnView = std::make_unique<TView>(Wnd.get());
    OwnView->NotifyWnd = MainView.NotifyWnd;
    OwnView->ClientRect = Wnd->ClientRect();
    OwnModel = std::make_unique<TModel>();
    OwnModel->AttachView(*OwnView);
    // A file that cannot even be looked at is left to the open, which says why.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec) && !ec) throw ETarnError("Путь не найден: " + path);
    OwnModel->OpenFile(path);
    OwnModel->DoubleBuffer = 1;
    // This first fit uses the starting size, and Fitted stays false, so PanelResize fits again
    // once the panel is shown.
    OwnModel->ZoomAll(*OwnView);

    FrameShape = new TShape(InnerPanel);
    FrameShape->setObjectName("FrameShape");
    CrossShape = new TShape(InnerPanel);
    CrossShape->setObjectName("CrossShape");
    // Both shapes pass on clicks and double clicks as the paint box would take them, and they are
    // raised so they lie over it.
    for (TShape* s : {FrameShape, CrossShape}) {
        s->OnMouseUp = [this](TShape& shape, TMouseButton b, uint32_t shift, int32_t x, int32_t y) {
            ShapeMouseUp(shape, b, shift, x, y);
        };
        s->OnDoubleClick = [this](TShape&) { PBMouseDblClick(); };
        s->raise();
    }
    // The cross's second bar appears only when PlaceShapes finds the frame too small.
    CrossShape->hide();
}

TNavigator::~TNavigator()
{
    // The hook is removed first, so a later paint of the main map no longer calls into this
    // object; the model is then freed before its view.
    AfterPaintToken.Reset();
    OwnModel.reset();
    OwnView.reset();
    // Qt frees the overview's widget after the members.
    Wnd->SetEvents(nullptr);
}

void TNavigator::DrawModel() { UpdateFrame(); }

void TNavigator::PaintMap()
{
    if (!OwnModel) return;
    TBusyCursor busy(MainModel.UI());
    OwnModel->GetViewState(*OwnView);
    OwnModel->PaintView(*OwnView);
    const TRect& client = OwnView->ClientRect;
    // Fitted becomes true only after a paint while visible with a non-empty client area; from then
    // on, resizes keep the scale.
    if (PaintBox->isVisible() && client.Right > client.Left && client.Bottom > client.Top) Fitted = true;
    UpdateFrame();
}

void TNavigator::PanelResize()
{
    if (!OwnModel) return;
    OwnModel->GetViewState(*OwnView);
    // The client area follows the surface's new size before the view is refitted or its state set
    // back.
    OwnView->ClientRect = Wnd->ClientRect();
    // Fitted to the size the panel had before it was shown, the overview
    // would keep that scale for ever.
    if (!Fitted) OwnModel->ZoomAll(*OwnView);
    else OwnModel->SetViewState(*OwnView);
}

void TNavigator::PBMouseUp(TMouseButton, uint32_t, int32_t x, int32_t y)
{
    if (!OwnModel) return;
    TBusyCursor busy(MainModel.UI());
    OwnModel->GetViewState(*OwnView);
    TPoint w;
    // The screen point on the overview becomes a point in the overview's project, which is then
    // carried into the main project.
    OwnModel->ScreenToWorld(*OwnView, x, y, w.X, w.Y);
    // The two projects share one world up to their origins.
    const TPoint p = MainModel.WorldToProject(OwnModel->ProjectToWorld(w));
    MainModel.GetViewState(MainView);
    MainModel.ZoomAtPoint(MainView, p, 0);
    // The mark follows at once, without waiting for the main map's next paint.
    UpdateFrame();
}

void TNavigator::ShapeMouseUp(TShape& shape, TMouseButton button, uint32_t shift, int32_t x, int32_t y)
{
    // For example, a click at (2,5) on a shape placed at (40,30) in InnerPanel, with the paint box
    // at InnerPanel's origin, becomes (42,35).
    const QPoint at = PaintBox->mapFrom(InnerPanel, shape.mapTo(InnerPanel, QPoint(x, y)));
    PBMouseUp(button, shift, at.x(), at.y());
}

void TNavigator::PBMouseDblClick()
{
    TBusyCursor busy(MainModel.UI());
    MainModel.GetViewState(MainView);
    MainModel.ZoomAll(MainView);
}

void TNavigator::UpdateFrame()
{
    if (!OwnModel) return;
    // The main view's corners go from the main project to the shared world, then into the
    // overview's project, and then to overview pixels.
    MainModel.GetViewState(MainView);
    const TRect& r = MainView.WorldRect;
    TPoint a = MainModel.ProjectToWorld(TPoint{r.Left, r.Top});
    TPoint b = MainModel.ProjectToWorld(TPoint{r.Right, r.Bottom});
    OwnModel->GetViewState(*OwnView);
    if (!(OwnView->Scale > 0)) return;  // not fitted yet: nowhere to mark
    a = OwnModel->WorldToProject(a);
    b = OwnModel->WorldToProject(b);
    OwnModel->ViewWorldToScreen(*OwnView, a.X, a.Y, FrameRect.Left, FrameRect.Top);
    OwnModel->ViewWorldToScreen(*OwnView, b.X, b.Y, FrameRect.Right, FrameRect.Bottom);
    PlaceShapes();
}

bool TNavigator::FrameBigEnough() const
{
    // The differences are taken in 64 bits and without sign, since the corners may come in either
    // order.
    return std::llabs(int64_t(FrameRect.Right) - FrameRect.Left) >= MinFrame &&
           std::llabs(int64_t(FrameRect.Bottom) - FrameRect.Top) >= MinFrame;
}

void TNavigator::PlaceShapes()
{
    // The shapes are children of InnerPanel, so paint-box pixels are shifted by the paint box's
    // place inside it.
    const QPoint origin = PaintBox->mapTo(InnerPanel, QPoint(0, 0));
    const int64_t left = FrameRect.Left, top = FrameRect.Top, right = FrameRect.Right, bottom = FrameRect.Bottom;
    if (FrameBigEnough()) {
        CrossShape->hide();
        // Pixels clamps each value to ±2^24, so a main view far outside the overview cannot
        // overflow a widget's int.
        FrameShape->setGeometry(origin.x() + Pixels(left), origin.y() + Pixels(top), Pixels(right - left),
                                Pixels(bottom - top));
    } else {
        // Truncating toward zero, as the frame's corners may lie either way.
        const int cx = Pixels(left + (right - left) / 2), cy = Pixels(top + (bottom - top) / 2);
        // FrameShape becomes the cross's vertical bar and CrossShape its horizontal bar.
        FrameShape->setGeometry(origin.x() + cx, origin.y() + cy - CrossArm, ShapePen, CrossBar);
        CrossShape->setGeometry(origin.x() + cx - CrossArm, origin.y() + cy, CrossBar, ShapePen);
        CrossShape->show();
    }
    // FrameShape is shown either way, as the frame or as the vertical bar.
    FrameShape->show();
}

} // namespace tarn
