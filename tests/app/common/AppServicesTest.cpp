// The services' own behaviour: hints wrapped at their maximum width and
// not before, and hand-offs to the desktop that fail told to the user.
#include "../AppSupport.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QTest>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tarn::test {
namespace {

// The services as the program has them, with what they tell the user kept.
struct TTellingServices : TAppServices {
    std::vector<std::string> Told;
    void ShowError(const std::string& message) override
    {
        ExpectNoSystemText(message);
        Told.push_back(message);
    }
};

QWidget* HintWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HintWindow") return w;
    return nullptr;
}

TEST(AppServices, HintWrapsAtItsMaximumWidthAndNotBefore)
{
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    const struct {
        const char* Text;
        int MaxWidth;
    } cases[] = {
        {"Библиотеки (БИБЛИОТЕКА № 1)", 200},
        {"Библиотеки (БИБЛИОТЕКА № 1)", 350},
        {"Вокзал", 200},
        {"Городская клиническая больница № 1, приёмное отделение, работает круглосуточно и без выходных", 200},
        {"Городская клиническая больница № 1, приёмное отделение, работает круглосуточно и без выходных", 350},
        {"ОЧЕНЬДЛИННОЕСЛОВОБЕЗПРОБЕЛОВКОТОРОЕНЕВЛЕЗАЕТВОДНУСТРОКУНИКАКИМОБРАЗОМ", 200},
    };
    TAppServices services;
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        const int natural = metrics.horizontalAdvance(text);
        const QSize size = HintTextSize(font, text, c.MaxWidth);
        if (natural <= c.MaxWidth) {
            EXPECT_EQ(size.height(), metrics.height()) << c.Text << " at " << c.MaxWidth << ": one line";
            EXPECT_GE(size.width(), natural - 1) << c.Text;
        } else if (!text.contains(' ')) {
            EXPECT_GE(size.width(), natural - 1) << c.Text << ": a word is never broken";
        } else {
            EXPECT_LE(size.width(), c.MaxWidth) << c.Text;
            // A line ends only where the next word would not fit.
            EXPECT_GT(size.width(), c.MaxWidth - metrics.horizontalAdvance(QString::fromUtf8(" круглосуточно")))
                << c.Text << " at " << c.MaxWidth;
            EXPECT_GT(size.height(), metrics.height()) << c.Text;
        }
        // The window holds that text with its frame around it.
        services.ShowHint(c.Text, 30, 40, c.MaxWidth);
        QWidget* hint = HintWindow();
        ASSERT_NE(hint, nullptr);
        EXPECT_GE(hint->width(), size.width()) << c.Text;
        EXPECT_LE(hint->width(), size.width() + 10) << c.Text;
        EXPECT_GE(hint->height(), size.height()) << c.Text;
    }
    // A hint near the screen's edge stays on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    services.ShowHint(cases[3].Text, screen.right() - 5, screen.bottom() - 5, 200);
    EXPECT_TRUE(screen.contains(HintWindow()->frameGeometry()));
    services.HideHint();
}

TEST(AppServices, HandOffsThatFailAreToldToTheUser)
{
    // A text browser stands for a desktop that takes web addresses.
    QTextBrowser browser;
    const struct {
        const char* What;
        std::function<bool(TAppServices&)> HandOff;
        bool Taken;
        const char* Told;  // "" nothing
    } cases[] = {
        {"a page the desktop takes", [](TAppServices& s) { return s.OpenAddress("https://tarn.example.org/"); }, true,
         ""},
        {"a mail address nothing takes",
         [](TAppServices& s) { return s.OpenAddress("mailto:info@example.org"); }, false,
         "Не удалось открыть почтовую программу для адреса: mailto:info@example.org"},
        {"a file address, never handed on", [](TAppServices& s) { return s.OpenAddress("file:///etc/passwd"); },
         false, "Не удалось открыть адрес: file:///etc/passwd"},
        {"a document nothing opens", [](TAppServices& s) { return s.OpenDocument("/tmp/tarn-card/1.doc"); }, false,
         "Не удалось открыть документ: /tmp/tarn-card/1.doc"},
    };
    QDesktopServices::setUrlHandler("https", &browser, "setSource");
    for (const auto& c : cases) {
        TTellingServices services;
        EXPECT_EQ(c.HandOff(services), c.Taken) << c.What;
        EXPECT_EQ(services.Told, c.Told[0] ? std::vector<std::string>{c.Told} : std::vector<std::string>{}) << c.What;
    }
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(browser.source(), QUrl("https://tarn.example.org/"));

}

// Qt plays a damaged wave, or one on a machine without an audio device,
// without a word: each click that cannot sound is told, once.
TEST(AppServices, ASoundThatCannotBePlayedIsToldAtEachClick)
{
    TTempDir dir;
    // 8-bit mono at 8000 Hz, four samples of silence.
    const std::string wave = std::string("RIFF") + I32(40) + "WAVEfmt " + I32(16) + Bytes({1, 0, 1, 0}) + I32(8000) +
                             I32(8000) + Bytes({1, 0, 8, 0}) + "data" + I32(4) + std::string(4, '\x80');
    WriteFileBytes(dir.File("whole.wav"), wave);
    WriteFileBytes(dir.File("cut.wav"), wave.substr(0, 30));
    WriteFileBytes(dir.File("mp3.wav"), PatchU16(wave, 20, 0x55));
    const struct {
        const char* What;
        std::string Path;
        const char* Why;  // null: played, or no audio device
    } cases[] = {
        {"missing", "/nonexistent/tarn-bell.wav", "нет такого файла или папки"},
        {"a folder", dir.Path(), "это папка, а не файл"},
        {"cut inside its format", dir.File("cut.wav"), "файл повреждён или это не звук WAV"},
        {"another coding", dir.File("mp3.wav"), "звук записан в виде, который программа не воспроизводит"},
        {"whole", dir.File("whole.wav"), nullptr},
    };
    for (const auto& c : cases) {
        TTellingServices services;
        for (int click = 0; click < 2; ++click) services.PlaySoundFile(c.Path);
        const std::string lead = "Не удалось воспроизвести звук " + c.Path + ": ";
        if (c.Why) {
            EXPECT_EQ(services.Told, std::vector<std::string>(2, lead + c.Why)) << c.What;
        } else if (!services.Told.empty()) {
            EXPECT_EQ(services.Told, std::vector<std::string>(2, lead + "нет устройства для вывода звука")) << c.What;
        }
        services.StopSound();
    }
}

} // namespace
} // namespace tarn::test
