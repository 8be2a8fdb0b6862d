/*
 * Shows one card in a window that stays on top. FormShow reads the card's bytes and either loads
 * them straight into a TUniversalContainer or, for a ZIP archive, unpacks them into a private
 * temporary folder and loads the main file from there. That folder lives only while its card is
 * shown: each new show and each close drops it together with the container's contents.
 * OpenCardWindow replaces the module's single card window, and CardPlainText fills a hidden, quiet
 * form just to take its text.
 */
#include "Cust_f.h"

#include "app/cards/UnCont.h"
#include "app/cards/Unzip.h"
#include "app/common/Info_mdl.h"
#include "platform/Cp1251.h"
#include "platform/Cp1251Qt.h"
#include "platform/TempFolders.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarn {

namespace {

// A magnifier over a map pin: "show on the map".
QIcon ShowIcon()
{
    // Drawn in code at 20 by 20: a framed lens at the top left, a handle to the bottom right
    // corner, and a red dot inside the lens.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(2, 2, 11, 11));
    p.drawLine(QPointF(12, 12), QPointF(18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(5.5, 4.5, 4, 4));
    return QIcon(pm);
}

bool SameLetters(const std::string& a, const char* b)
{
    // Compared through QString ignoring case, so "zip" or "Zip" matches "ZIP"; b is read as
    // Latin-1.
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

TCustomInfoForm::TCustomInfoForm(TInfoModule& info, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Info(info), ShowBtn(new QToolButton),
      BackButton(new QPushButton(QString::fromUtf8("Назад"))), FwdButton(new QPushButton(QString::fromUtf8("Вперед"))),
      Container(new TUniversalContainer(info.Services))
{
    setObjectName("CustomInfoForm");
    setWindowTitle(QString::fromUtf8("Информация"));
    ShowBtn->setObjectName("ShowBtn");
    ShowBtn->setIcon(ShowIcon());
    ShowBtn->setAutoRaise(true);
    ShowBtn->setToolTip(QString::fromUtf8("Показать объект на карте"));
    ShowBtn->setStatusTip(ShowBtn->toolTip());
    BackButton->setObjectName("BackButton");
    FwdButton->setObjectName("FwdButton");

    auto* buttons = new QWidget;
    buttons->setObjectName("Panel2");
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(ShowBtn);
    row->addWidget(BackButton);
    row->addWidget(FwdButton);
    row->addStretch(1);
    auto* panel = new QWidget;
    panel->setObjectName("Panel1");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buttons);
    column->addWidget(Container, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    QObject::connect(ShowBtn, &QToolButton::clicked, this, [this] { ShowBtnClick(); });
    // Back and forward are handed to the container; the form connects only ShowBtn itself.
    Container->SetBackButton(BackButton);
    Container->SetForwardButton(FwdButton);
    Container->SetHideNavigation(true);
    // The restore comes after this, so a placement it applies replaces the size.
    resize(520, 440);
    RestoreWindowPlacement(*this, *Info.PositionFile, CustomFormSection);
}

TCustomInfoForm::~TCustomInfoForm() = default;

std::string TCustomInfoForm::TempFolder() const { return Folder ? Folder->Path() : std::string(); }

void TCustomInfoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows made by the program fill the form; a spontaneous show from the system leaves the
    // current card as it is.
    if (!event->spontaneous()) FormShow();
}

void TCustomInfoForm::closeEvent(QCloseEvent* event)
{
    SaveWindowPlacement(*this, *Info.PositionFile, CustomFormSection, Info.Services);
    // What the card unpacked goes with the window.
    Container->Clear();
    // The folder goes after the container is cleared, so the container no longer refers to files
    // being removed.
    Folder.reset();
    QWidget::closeEvent(event);
}

void TCustomInfoForm::Report(const std::string& message)
{
    // A quiet form, as in CardPlainText, drops its messages so taking a card's text never opens a
    // dialog.
    if (!Quiet) Info.Services.ShowError(message);
}

void TCustomInfoForm::FormShow()
{
    if (!Card) return;
    const TCardRec card = *Card;
    Container->Clear();
    // Each show starts with an empty container, no local folder and no temporary folder, so
    // nothing of the previous card stays.
    Container->SetLocalFolder({});
    Folder.reset();
    // The map button appears only for cards tied to an object, that is with a positive key code,
    // the same test ShowBtnClick makes.
    ShowBtn->setVisible(card.Key.Code > 0);

    std::string bytes;
    try {
        // Only ETarnError is caught here; other exceptions leave FormShow.
        bytes = ReadCardData(card);
    } catch (const ETarnError& e) {
        Report("Не удаётся прочитать карточку «" + Cp1251ToUtf8(card.Name) + "»: " + e.what());
        return;
    }
    // When either path fails, the container stays empty and ShowContainer is not called.
    if (card.Archive) {
        if (!ShowArchive(bytes)) return;
    } else if (Container->LoadFromMemory(bytes, card.FileType) != TUniversalContainer::Loaded) {
        return;
    }
    Container->ShowContainer();
}

bool TCustomInfoForm::ShowArchive(const std::string& bytes)
{
    // Only ZIP archives are handled; any other container type is refused without a message.
    if (!SameLetters(Card->ContainerType, "ZIP")) return false;
    // A fresh folder for each show; its path is empty when creation failed, with the reason in
    // Error().
    Folder = std::make_unique<TOwnedTempFolder>(QDir::tempPath().toStdString(), "tarn-card-");
    if (Folder->Path().empty()) {
        Report("Cannot create a folder for the card: " + Folder->Error());
        Folder.reset();
        return false;
    }
    const std::string folder = Folder->Path();
    // Names the card for unzip messages, for example "base.db, card at 4096", with "card" when the
    // card has no source.
    const std::string source = (Card->Source ? Card->Source->Name() : std::string("card")) + ", card at " +
                               std::to_string(Card->DataOffset);
    try {
        // A zero result ends the show with no message from this form.
        if (UnzipToFolder(bytes, folder, source) == 0) return false;
    } catch (const ETarnError& e) {
        Report(e.what());
        return false;
    }
    // The database's name of the main file, by the archive's own rules.
    const std::string main = FindInFolder(folder, Cp1251ToQString(Card->MainFile));
    if (main.empty()) return false;
    Container->SetLocalFolder(folder);
    return Container->LoadFromFile(main) == TUniversalContainer::Loaded;
}

void TCustomInfoForm::ShowBtnClick()
{
    // A card without an object, with a code below 1, has nothing to show.
    if (!Card || Card->Key.Code < 1) return;
    // A card that carries its own model and view is shown in them; otherwise the module shows it
    // on its map.
    if (Card->Model && Card->View) ShowObjectOnMap(*Card->Model, *Card->View, Card->Key);
    else Info.ShowObjectOnMap(Card->Key);
}

void OpenCardWindow(TInfoModule& info, const TCardRec& card)
{
    // The old window is destroyed before the new one is made, so one card window exists at a time.
    info.CardForm.reset();
    info.CardForm = TOwned<TCustomInfoForm>::Make(info);
    info.CardForm->SetCard(card);
    info.CardForm->show();
}

QString CardPlainText(TInfoModule& info, const TCardRec& card)
{
    // A window of its own that is never shown, with its own folder.
    TCustomInfoForm form(info);
    form.Quiet = true;
    form.SetCard(card);
    // FormShow is called directly because the form is never shown; its folder and container go
    // with the form at return, after the text is taken.
    form.FormShow();
    return form.Container->GetText();
}

} // namespace tarn
