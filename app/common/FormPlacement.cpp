/*
 * Keeps a window's place in the settings file under one section. A child object filters the
 * window's events: it restores the stored place at the first show and writes the current place at
 * each hide the program makes, so the window needs no calls of its own.
 */
#include "FormPlacement.h"

#include "app/common/Info_mdl.h"

#include <QEvent>
#include <QWidget>

namespace tarn {

namespace {
const QString PlacementName = QStringLiteral("FormPlacement");
}

TFormPlacement::TFormPlacement(QWidget& window, TInfoModule& info, std::string section)
    : QObject(&window), Window(window), Info(info), SectionName(std::move(section))
{
    setObjectName(PlacementName);
    window.installEventFilter(this);
}

TFormPlacement* TFormPlacement::Of(const QWidget* window)
{
    return window ? window->findChild<TFormPlacement*>(PlacementName, Qt::FindDirectChildrenOnly) : nullptr;
}

void TFormPlacement::Restore()
{
    // This is set before the section check, so a window with no stored place is not tried again at
    // its next show.
    Restored = true;
    if (Info.IniFile->SectionExists(SectionName)) RestoreWindowPlacement(Window, *Info.IniFile, SectionName);
}

void TFormPlacement::Save() { SaveWindowPlacement(Window, *Info.IniFile, SectionName); }

bool TFormPlacement::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &Window) return false;
    if (e->type() == QEvent::Show && !Restored) {
        Restore();
    } else if (e->type() == QEvent::Hide && !e->spontaneous()) {
        // Hides from the window system are skipped, and a failed write is reported through
        // Services rather than thrown.
        SaveWindowPlacement(Window, *Info.IniFile, SectionName, Info.Services);
    }
    return false;
}

} // namespace tarn
