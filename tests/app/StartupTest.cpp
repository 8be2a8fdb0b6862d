// Start-up: the required files, the loading gauge, and what a failure in
// the creation step leaves behind.
#include "AppSupport.h"

#include "app/Gauge_f.h"
#include "app/Program.h"
#include "platform/Error.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// Each required file is checked twice: once removed, once replaced by a folder of the same name,
// which must be refused just the same.
TEST(Startup, EachMissingRequiredFileStopsStartUpWithItsMessage)
{
    // A folder by the file's name is no file either.
    for (const bool folder : {false, true}) {
        for (const char* name : RequiredFiles) {
            SCOPED_TRACE(std::string(name) + (folder ? " a folder" : " missing"));
            TCityCopy city;
            fs::remove(city.File(name));
            if (folder) fs::create_directory(city.File(name));
            TStubServices services;
            // Exit code 1 with exactly one message; the message concatenates ProgramDir() and the
            // name directly.
            EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 1);
            ASSERT_EQ(services.Errors.size(), 1u);
            EXPECT_EQ(services.Errors[0], "Не могу найти файл: " + city.ProgramDir() + name);
            EXPECT_EQ(services.Loops, 0) << "the window must not run";
            // Nothing was loaded, so nothing is written back.
            EXPECT_FALSE(fs::exists(city.File("tarn.ini")));
        }
    }
}

// Of the three removed files, tarn.map is the one named, so it is checked before tarn.dll and
// tarn.dat, and the program stops at the first missing file.
TEST(Startup, TheFirstMissingFileInOrderIsNamed)
{
    TCityCopy city;
    fs::remove(city.File("tarn.dll"));
    fs::remove(city.File("tarn.map"));
    fs::remove(city.File("tarn.dat"));
    TStubServices services;
    EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 1);
    ASSERT_EQ(services.Errors.size(), 1u);
    EXPECT_EQ(services.Errors[0], MissingFileMessage(city.ProgramDir(), "tarn.map"));
    EXPECT_TRUE(services.Gauge.empty());  // the check comes before any loading
}

TEST(Startup, AProjectThatCannotBeReadStopsStartUp)
{
    TCityCopy city;
    // The bytes at offset 0 fail the project's magic check, and start-up stops with exit code 1.
    WriteFileBytes(city.File("tarn.prj"), "not a project at all");
    TStubServices services;
    EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 1);
    ASSERT_EQ(services.Errors.size(), 1u);
    EXPECT_EQ(services.Errors[0], "Ошибка входного файла " + city.ProgramDir() +
                                      "tarn.prj: offset 0x0, project magic: Файл не является проектом");
    EXPECT_EQ(services.Loops, 0);
}

TEST(Startup, GaugePassesTheLoadingStepsInOrder)
{
    TCityCopy city;
    TStubServices services;
    bool ran = false;
    // The replacement loop only records that it ran and that the form has a model and is visible,
    // then returns 0 as the exit code.
    services.Loop = [&](TMainForm& form) {
        ran = true;
        EXPECT_NE(form.Model(), nullptr);
        EXPECT_TRUE(form.isVisible());
        return 0;
    };
    EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(services.Errors.empty()) << services.Errors.front();
    // The object database moves the gauge from 50 towards 100 as it is read.
    ASSERT_GT(services.Gauge.size(), 8u);
    // The first six gauge values are fixed, the seventh is at least 50, and the whole sequence
    // never goes down and ends at 100.
    EXPECT_EQ(std::vector<int32_t>(services.Gauge.begin(), services.Gauge.begin() + 6),
              (std::vector<int32_t>{10, 30, 35, 40, 45, 48}));
    EXPECT_GE(services.Gauge[6], 50);
    EXPECT_TRUE(std::is_sorted(services.Gauge.begin(), services.Gauge.end()));
    EXPECT_EQ(services.Gauge.back(), 100);
}

TEST(Startup, ADamagedDatabaseOrBannerFileIsNamedAndStartUpGoesOn)
{
    for (const char* name : {"tarn.dat", "banners.dat"}) {
        TCityCopy city;
        // A record that ends inside its name.
        WriteFileBytes(city.File(name), ReadFileBytes(city.File(name)) + "ОБРЫВ");
        TStubServices services;
        // Returning 3 when there is no model makes a missing model show up in the exit code.
        services.Loop = [](TMainForm& form) { return form.Model() ? 0 : 3; };
        EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 0) << name;
        ASSERT_EQ(services.Errors.size(), 1u) << name;
        EXPECT_NE(services.Errors[0].find(city.ProgramDir() + name), std::string::npos) << services.Errors[0];
        EXPECT_EQ(services.Gauge.back(), 100);
    }
}

TEST(Startup, TheLoadingWindowIsOnTheScreenBeforeTheMainWindowAndFollowsTheGauge)
{
    TCityCopy city;
    TStubServices services;
    auto find = [](const char* name) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name) return w;
        return nullptr;
    };
    std::vector<std::string> faults;
    // These checks run at every gauge value. Faults are collected with their value rather than
    // asserted inside the callback; a main window that does not yet exist also counts as a fault.
    services.OnProgress = [&](int32_t value) {
        auto* gauge = static_cast<TGaugeForm*>(find("GaugeForm"));
        QWidget* main = find("MainForm");
        const std::string at = "at " + std::to_string(value) + ": ";
        if (!gauge || !gauge->isVisible() || !gauge->windowHandle() || !gauge->windowHandle()->isExposed())
            faults.push_back(at + "the loading window is not on the screen");
        else if (gauge->Progress() != value)
            faults.push_back(at + "the gauge shows " + std::to_string(gauge->Progress()));
        if (!main || main->isVisible()) faults.push_back(at + "the main window is already shown");
    };
    services.Loop = [&](TMainForm& form) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(find("GaugeForm"), nullptr) << "the loading window is gone";
        // The caption is the window's own: Qt adds the display name to
        // every caption once one is set; the application's title is its name.
        EXPECT_EQ(QGuiApplication::applicationName().toStdString(), ApplicationTitle);
        // Qt falls back to the application name when no display name is set, so "probe" coming
        // back shows that none was set; the original name is restored before the caption is
        // checked.
        const QString name = QGuiApplication::applicationName();
        QGuiApplication::setApplicationName("probe");
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe") << "no display name was set";
        QGuiApplication::setApplicationName(name);
        EXPECT_EQ(form.windowTitle().toStdString(),
                  "Информационно-справочная система по г.Листоград \"TARN\" (версия от 01.02.2000)");
        return 0;
    };
    EXPECT_EQ(RunProgram(city.ProgramDir(), "tarn", services), 0);
    EXPECT_EQ(services.Loops, 1);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_GT(services.Gauge.size(), 7u);
}

// A window whose object database moves the gauge as the reader goes
// through the file, or whose loaders fail.
class TLoadingForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    std::vector<int32_t> DatabaseSteps;
    bool DatabaseFails = false;
    bool BannersFail = false;
    bool NavigatorFails = false;

protected:
    // None of these overrides calls the base loader, so a TLoadingForm never loads a navigator,
    // database or banners; each one only throws when told to.
    void CreateNavigator() override
    {
        if (NavigatorFails) throw ETarnError("Ошибка входного файла " + ProgramDir() + "nav.prj");
    }
    void LoadObjectDatabase() override
    {
        // Each listed step goes to the gauge before the optional failure, so the gauge still moves
        // through them.
        for (int32_t v : DatabaseSteps) SetGaugeValue(v);
        if (DatabaseFails) throw ETarnError("tarn.dat: record 3 runs past the end of the file");
    }
    void LoadBanners() override
    {
        if (BannersFail) ThrowFileError(ProgramDir() + "banners.dat", "open", ENOENT);
    }
};

TEST(Startup, DatabaseStepsLieBetween48And100)
{
    TCityCopy city;
    TStubServices services;
    TGaugeForm gauge;
    TInfoModule info(city.ProgramDir(), "tarn", services);
    TLoadingForm form(info, &gauge);
    form.DatabaseSteps = {50, 62, 87, 99};
    form.FormCreate();
    // The steps 50, 62, 87 and 99 appear exactly between the form's own 48 and its final 100.
    EXPECT_EQ(services.Gauge, (std::vector<int32_t>{10, 30, 35, 40, 45, 48, 50, 62, 87, 99, 100}));
    EXPECT_EQ(gauge.Progress(), 100);
}

// The message count equals the number of failing loaders; as the all-three case shows, the
// navigator's message comes first, prefixed with "Навигатор не показан.\n".
TEST(Startup, AFailingLoaderIsReportedAndTheWindowRunsWithoutIt)
{
    struct TCase {
        bool Database, Banners, Navigator;
        std::size_t Messages;
    };
    for (const TCase c : {TCase{true, false, false, 1}, TCase{false, true, false, 1}, TCase{true, true, false, 2},
                          TCase{false, false, true, 1}, TCase{true, true, true, 3}}) {
        TCityCopy city;
        TStubServices services;
        TInfoModule info(city.ProgramDir(), "tarn", services);
        auto form = std::make_unique<TLoadingForm>(info);
        form->DatabaseFails = c.Database;
        form->BannersFail = c.Banners;
        form->NavigatorFails = c.Navigator;
        // The form is given a size before FormCreate, and no gauge form is passed here.
        form->resize(FormWidth, FormHeight);
        ASSERT_NO_THROW(form->FormCreate());
        EXPECT_EQ(services.Errors.size(), c.Messages);
        if (c.Banners) {
            EXPECT_NE(services.Errors.back().find("banners.dat"), std::string::npos) << services.Errors.back();
        }
        if (c.Navigator) {
            EXPECT_EQ(services.Errors.front(),
                      "Навигатор не показан.\nОшибка входного файла " + city.ProgramDir() + "nav.prj");
        }
        // Every later step still ran.
        EXPECT_EQ(services.Gauge.back(), 100);
        // The count is 0 because LoadObjectDatabase here never reads the database.
        EXPECT_EQ(form->ObjPanel->text().toStdString(), "  Кол-во объектов: 0");
        form->show();
        SettleWindow(*form);
        ASSERT_NE(form->Model(), nullptr);
        EXPECT_TRUE(form->isVisible());

        // Clicks of every button on the map reach a whole window.
        QWidget* map = form->MapPanel->SurfaceWidget();
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(map, b, Qt::NoModifier, QPoint(100, 100));
            QTest::mouseDClick(map, b, Qt::NoModifier, QPoint(120, 90));
            // The release is sent explicitly, because the double click leaves the button pressed.
            QTest::mouseRelease(map, b, Qt::NoModifier, QPoint(120, 90));  // the double click leaves it down
        }
        QCoreApplication::processEvents();
        // After the clicks the events are processed, and the map must still be drawn.
        EXPECT_GT(PaperlessShare(GrabMapPanel(*form)), 0.1);
    }
}

} // namespace
} // namespace tarn::test
