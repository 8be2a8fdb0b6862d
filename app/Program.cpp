/*
 * Starts the program. It installs Qt's Russian catalogue, clears leftover temporary folders, and
 * shows a progress gauge while the main form and the secondary windows are built. It then runs the
 * event loop and saves the form's state on the way out. TProgramWindows owns the secondary windows
 * and publishes itself through the info module's Windows pointer while it lives, and RunProgram
 * destroys it while the module and the form still exist.
 */
#include "Program.h"

#include "app/Gauge_f.h"
#include "app/MainForm.h"
#include "app/common/Info_mdl.h"
#include "app/windows/Inf_f.h"
#include "app/windows/Legend_f.h"
#include "app/windows/Opt_f.h"
#include "app/windows/SelSgn_f.h"
#include "app/windows/Update_f.h"
#include "platform/TempFolders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace tarn {

TProgramWindows::TProgramWindows(TInfoModule& info) : Info(info) { Info.Windows = this; }

TProgramWindows::~TProgramWindows()
{
    // The pointer is cleared only if it still points here, so a set of windows registered later
    // keeps its own entry.
    if (Info.Windows == this) Info.Windows = nullptr;
    // The last made goes first.
    OptionsForm.reset();
    SelectSignForm.reset();
    UpdateForm.reset();
    LegendForm.reset();
    InformationForm.reset();
}

namespace {

template <class T>
void MakeWindow(TInfoModule& info, std::unique_ptr<T>& window)
{
    // A window that throws while being built is reported and left null, and the remaining windows
    // are still made, so users of these pointers must check each one, as the sign handlers do.
    try {
        window = std::make_unique<T>(info);
    } catch (const std::exception& e) {
        info.Services.ShowError(e.what());
    }
}

} // namespace

std::unique_ptr<TProgramWindows> CreateProgramWindows(TInfoModule& info)
{
    // The constructor registers w in info.Windows before any form is made.
    auto w = std::make_unique<TProgramWindows>(info);
    MakeWindow(info, w->InformationForm);
    MakeWindow(info, w->LegendForm);
    MakeWindow(info, w->UpdateForm);
    MakeWindow(info, w->SelectSignForm);
    MakeWindow(info, w->OptionsForm);
    return w;
}

bool InstallQtTranslations()
{
    // The static runs the lambda once, and every later call returns that first result, even false.
    static bool installed = [] {
        // Parented to the application object once installed; on a failed load it is deleted by
        // hand.
        auto* translator = new QTranslator(QCoreApplication::instance());
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // "qt_ru" gathers the modules' catalogues; "qtbase_ru" alone will do.
        if (!translator->load(QStringLiteral("qt_ru"), folder) && !translator->load(QStringLiteral("qtbase_ru"), folder)) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

std::string ExecutableDir()
{
    std::string dir = QCoreApplication::applicationDirPath().toStdString();
    // The result always ends in one slash, so a file name can be appended; an empty path becomes
    // "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string ExecutableName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(); }

int RunProgram(const std::string& programDir, const std::string& programFile, TAppServices& services)
{
    try {
        InstallQtTranslations();
        // Folders of cards and sounds left by a run that was killed.
        RemoveStaleTempFolders(QDir::tempPath().toStdString());
        auto gauge = std::make_unique<TGaugeForm>();
        gauge->ShowNow();
        // The title goes with messages and the task list; the windows keep
        // their own captions (a display name would be added to each).
        QCoreApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));

        TInfoModule info(programDir, programFile, services);
        TMainForm form(info, gauge.get());
        // A failure in FormCreate is shown but not fatal; the Model() check after show decides
        // whether the run goes on.
        try {
            form.FormCreate();
        } catch (const std::exception& e) {
            services.ShowError(e.what());
        }
        std::unique_ptr<TProgramWindows> windows = CreateProgramWindows(info);
        // The form drops its gauge pointer before the gauge is destroyed, so it never points at a
        // freed window.
        form.SetGauge(nullptr);
        gauge.reset();

        form.show();
        if (!form.Model()) return 1;  // the show step closed the window
        const int code = services.RunLoop(form);
        try {
            // Reached only after the loop returns; a failure here is shown, and the windows are
            // still released and the loop's code returned.
            form.FormDestroy();
        } catch (const std::exception& e) {
            services.ShowError("Место карты и окна не запомнено.\n" + std::string(e.what()));
        }
        windows.reset();
        return code;
    } catch (const std::exception& e) {
        // Anything that escapes goes to stderr, since a window may be unable to show it, and the
        // run ends with 1.
        std::fprintf(stderr, "tarn: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tarn: unknown failure\n");
    }
    return 1;
}

} // namespace tarn
