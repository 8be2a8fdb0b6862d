// What the user is told when the system refuses, through the program's
// real paths: the file named once, the reason in Russian, what the program
// does about it; and a damaged sheet costs no more than itself.
#include "CommandsSupport.h"

#include "app/windows/SelSgn_f.h"
#include "model/WorkSign.h"
#include "platform/SafeFile.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// The folder may not be written while this lives: by its mode, or, for
// root, whom modes do not stop, by running as nobody meanwhile.
class TUnwritable {
public:
    // The mode is changed first, while still root if root; the effective user is then dropped to
    // nobody only when running as root, and Dropped records whether that drop succeeded so the
    // destructor undoes only what was done.
    explicit TUnwritable(const std::string& folder) : Folder(folder)
    {
        ::chmod(Folder.c_str(), 0555);
        // For any user other than root the lookup is skipped, nobody stays null and Dropped stays
        // false.
        const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        Dropped = nobody && ::seteuid(nobody->pw_uid) == 0;
    }
    ~TUnwritable()
    {
        // The effective user is restored before the mode, since nobody does not own the folder and
        // could not chmod it back; this lets the copy's folder be cleaned up and later cases run.
        if (Dropped) (void)::seteuid(0);
        ::chmod(Folder.c_str(), 0755);
    }
    // AT_EACCESS checks with the effective user, so the dropped identity counts; a nonzero result
    // means writing is refused by either measure.
    bool Holds() const { return ::faccessat(AT_FDCWD, Folder.c_str(), W_OK, AT_EACCESS) != 0; }

private:
    std::string Folder;
    bool Dropped = false;
};

// Each file of the folder and a hash of its bytes.
std::map<std::string, std::size_t> Files(const std::string& folder)
{
    // Only regular files directly in the folder are hashed; subfolders are ignored, and an added,
    // removed or rewritten file changes the map.
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename()] = std::hash<std::string>()(ReadFileBytes(e.path()));
    return files;
}

// "@" stands for the city's folder.
std::vector<std::string> InFolder(std::vector<std::string> texts, const std::string& dir)
{
    // Every '@' is replaced, each search starting again from the front; for example "Лист карты
    // @/nazv.map" with dir "/tmp/c" becomes "Лист карты /tmp/c/nazv.map".
    for (std::string& t : texts)
        for (std::size_t at; (at = t.find('@')) != std::string::npos;) t.replace(at, 1, dir);
    return texts;
}

TEST(Messages, TheFileOnceTheReasonInRussianAndWhatTheProgramDoes)
{
    const auto removeSigns = [](const TCityCopy& c) { fs::remove(c.File("signs.map")); };
    const std::string missing = ": не удалось открыть файл: нет такого файла или папки";
    // Before runs before the program starts, Spoil after the map is zoomed; SignKept is whether
    // the added sign is still readable from the model; Told is every message expected, in order,
    // with "@" for the folder.
    const struct {
        const char* What;
        std::function<void(const TCityCopy&)> Before, Spoil;  // before the start; once running
        bool Unwritable, AddsSign, SignKept;
        std::vector<std::string> Told;
    } cases[] = {
        {"a missing sheet", [](const TCityCopy& c) { fs::remove(c.File("nazv.map")); }, nullptr, false, false, false,
         {"Лист карты @/nazv.map не показан" + missing}},
        {"signs.map missing, a sign added", removeSigns, nullptr, false, true, false,
         {"Лист карты @/signs.map не показан" + missing,
          "Лист пользовательских знаков signs.map не прочитан, поэтому знаки на нём не меняются"}},
        {"signs.map deleted, then a sign added", nullptr, removeSigns, false, true, true,
         {"@/signs.map: файл удалён с диска после того, как программа его прочитала; он не будет создан заново, а "
          "ваши изменения остаются только в памяти программы"}},
        {"a full disk, then a sign added", nullptr,
         [](const TCityCopy&) {
             // Only the Write step fails, with ENOSPC; the other steps return 0 and go through.
             // The hook is cleared after the case runs.
             SetWriteFaultHook([](const std::string&, TWriteStep s) { return s == TWriteStep::Write ? ENOSPC : 0; });
         },
         false, true, false,
         {"Знак не сохранён и убран с карты.\nрезервная копия @/signs.map: @/signs.~ma: не удалось записать файл: на "
          "диске нет места"}},
        {"a read-only folder, a sign added", nullptr, nullptr, true, true, false,
         {"Знаки и шрифт надписей в этой копии программы не сохраняются: папка @ недоступна для записи"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCityCopy city;
        if (c.Before) c.Before(city);
        std::optional<TUnwritable> unwritable;
        // Making the folder unwritable happens before the form starts. When neither the mode nor
        // the drop to nobody takes hold, GTEST_SKIP leaves the whole test; this case is last in
        // the table, so no other case is lost.
        if (c.Unwritable && !unwritable.emplace(city.Dir.Path()).Holds()) GTEST_SKIP() << "no read-only folder here";
        TStubServices services;
        auto form = StartForm(city.ProgramDir(), services);
        // The zoom centre is the integer midpoint of the project rectangle; it must succeed before
        // any spoiling, so the map is already on screen.
        const TRect r = form->Model()->ProjectRect();
        ASSERT_EQ(form->Model()->ZoomAtPoint(*form->View(), {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, 5000),
                  ResultDone);
        // Spoiling only after start means the program has already read signs.map before it is
        // deleted or the disk fills.
        if (c.Spoil) c.Spoil(city);
        // The snapshot comes after the spoiling, so the check at the end asks only that adding a
        // sign changed no file.
        const auto before = Files(city.Dir.Path());
        // The key is taken from NextFreeCode before the add, so it names the sign the click is
        // expected to create.
        const TObjectKey sign{1, 1, 307, 23, form->WorkSign->NextFreeCode()};
        if (c.AddsSign) {
            TModalDriver choose([](QWidget& w, int) {
                auto& chooser = static_cast<TSelectSignForm&>(w);
                QTest::mouseClick(chooser.SignPanel->Boxes.at(0)->SurfaceWidget(), Qt::LeftButton, {}, QPoint(10, 10));
                chooser.BitBtn1->click();
            });
            // N1Click starts adding a sign; the modal chooser picks the first sign, and the map
            // click places it.
            form->N1Click();
            QTest::mouseClick(form->MapPanel->SurfaceWidget(), Qt::LeftButton, {}, QPoint(200, 150));
        }
        // The hook and the unwritable folder are undone before the checks, so they cannot leak
        // into the next case.
        SetWriteFaultHook(nullptr);
        unwritable.reset();
        EXPECT_EQ(services.Errors, InFolder(c.Told, city.Dir.Path()));
        std::vector<uint8_t> header;
        // Only when signs.map was deleted after reading does the sign stay in memory; in the other
        // cases it is never added or is removed again.
        EXPECT_EQ(form->Model()->GetObjectData(form->View(), 1, sign, header) == ResultDone, c.SignKept);
        EXPECT_TRUE(Files(city.Dir.Path()) == before) << "a file changed";
        EXPECT_GT(PaperlessShare(GrabMapPanel(*form)), 0.1) << "the map";
    }
}

// Bytes after a sheet's last field are not the sheet's; a sheet that
// cannot be read at all costs itself alone.
TEST(Messages, ASheetWithBytesAfterItsFieldsShowsAndAnUnreadableOneCostsOnlyItself)
{
    const struct {
        const char* What;
        const char* Sheet;
        std::string Tail;   // appended; empty: the sheet replaced by "NO SHEET"
        const char* Told;   // null: nothing told
    } cases[] = {
        {"bytes after the names' sheet", "nazv.map", Bytes({0, 0, 0, 0, 0xFF, 'x'}), nullptr},
        {"the base sheet not a sheet", "tarn.map", "",
         "Лист карты @/tarn.map не показан: offset 0x0, map magic: Структура файла неправильна..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCityCopy city;
        const std::string sheet = city.File(c.Sheet);
        fs::permissions(sheet, fs::perms::owner_write, fs::perm_options::add);
        // Write permission is added first so the copy can be overwritten. An empty Tail replaces
        // the sheet with "NO SHEET" plus I32(7); otherwise the tail is appended to the original
        // bytes.
        WriteFileBytes(sheet, c.Tail.empty() ? "NO SHEET" + I32(7) : ReadFileBytes(sheet) + c.Tail);
        TStubServices services;
        auto form = StartForm(city.ProgramDir(), services);
        // A null Told expects no message at all.
        EXPECT_EQ(services.Errors, InFolder(c.Told ? std::vector<std::string>{c.Told} : std::vector<std::string>{},
                                            city.Dir.Path()));
        EXPECT_GT(form->StreetList->count(), 100) << "the street list";
        EXPECT_GT(PaperlessShare(GrabMapPanel(*form)), 0.005) << "the map, without the base sheet at the least";
        EXPECT_TRUE(form->Navigator) << "the navigator";
    }
}

} // namespace
} // namespace tarn::test
