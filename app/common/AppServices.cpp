#include "AppServices.h"

#include "platform/SafeFile.h"
#include "platform/SystemReason.h"
#include "platform/TempFolders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#ifdef TARN_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#endif

namespace tarn {

const char* const ApplicationTitle = "Информационная система Tarn";

namespace {

// What the user is told when the desktop would not take a hand-off.
std::string Failed(const char* what, const std::string& name) { return std::string(what) + name; }

constexpr int HintPadding = 3;  // inside the frame, around the text

#ifdef TARN_HAVE_MULTIMEDIA
// Why a wave file cannot be played (empty when it can be tried): "RIFF",
// "WAVE", then chunks, a PCM or floating-point "fmt " before a "data". Only
// the heads of the first chunks are read: a real sound has a few.
std::string WaveProblem(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemReason(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    auto at = [fd](int64_t offset, std::size_t n) {
        std::string b(n, '\0');
        const ssize_t got = ::pread(fd, b.data(), n, off_t(offset));
        b.resize(got > 0 ? std::size_t(got) : 0);
        return b;
    };
    auto u16 = [](const std::string& b, std::size_t i) {
        return uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8;
    };
    auto u32 = [&](const std::string& b, std::size_t i) { return u16(b, i) | u16(b, i + 2) << 16; };
    const std::string damaged = "файл повреждён или это не звук WAV";
    std::string why = regular ? damaged : SystemReason(EISDIR);
    const std::string head = regular ? at(0, 12) : std::string();
    if (head.size() == 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0) {
        bool format = false;
        for (int64_t pos = 12, n = 0; pos + 8 <= int64_t(st.st_size) && n < 64; ++n) {
            const std::string chunk = at(pos, 8);
            if (chunk.size() < 8) break;
            if (chunk.compare(0, 4, "fmt ") == 0) {
                const std::string f = at(pos + 8, 16);
                if (f.size() < 16) break;
                const uint32_t tag = u16(f, 0), bits = u16(f, 14);
                format = (tag == 1 || tag == 3 || tag == 0xFFFE) && u16(f, 2) > 0 && u32(f, 4) > 0 && bits > 0 &&
                         bits <= 32 && bits % 8 == 0;
                if (!format) {
                    why = "звук записан в виде, который программа не воспроизводит";
                    break;
                }
            } else if (chunk.compare(0, 4, "data") == 0 && format) {
                why.clear();
                break;
            }
            const int64_t length = u32(chunk, 4);
            pos += 8 + length + (length & 1);
        }
    }
    ::close(fd);
    return why;
}
#endif

} // namespace

// One sound at a time. A wave from memory is played from a private file
// of a unique name, removed when the next sound starts. A sound that cannot
// be played is told through `Failure`, once for each time it is played.
class TAppServices::TSound {
public:
    explicit TSound(std::function<void(const std::string&)> failure) : Failure(std::move(failure)) {}

    void Play(const std::string& file, const std::string& name)
    {
        auto fail = [&](const std::string& why) { Failure("Не удалось воспроизвести звук " + name + ": " + why); };
#ifdef TARN_HAVE_MULTIMEDIA
        // Qt plays a damaged file, or to no device, without a word.
        if (const std::string why = WaveProblem(file); !why.empty()) return fail(why);
        if (QMediaDevices::audioOutputs().isEmpty()) return fail("нет устройства для вывода звука");
        if (!Effect) {
            Effect = std::make_unique<QSoundEffect>();
            QObject::connect(Effect.get(), &QSoundEffect::statusChanged, Effect.get(), [this] {
                if (Effect->status() != QSoundEffect::Error || Told) return;
                Told = true;
                Failure("Не удалось воспроизвести звук " + Name);
            });
        }
        Effect->stop();
        Name = name;
        Told = false;
        Effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
        Effect->play();
#else
        (void)file;
        fail("программа собрана без звука");
#endif
    }
    void PlayBytes(const std::vector<uint8_t>& wave)
    {
        Stop();
        auto folder = std::make_unique<TOwnedTempFolder>(QDir::tempPath().toStdString(), "tarn-sound-");
        if (folder->Path().empty()) {
            Failure("Не удалось воспроизвести звук карточки: " + folder->Error());
            return;
        }
        const std::string file = folder->Path() + "/sound.wav";
        try {
            WriteFileAtomically(file, wave.data(), wave.size());
        } catch (const std::exception& e) {
            Failure("Не удалось воспроизвести звук карточки: " + std::string(e.what()));
            return;
        }
        Held = std::move(folder);
        Play(file, "карточки");
    }
    void Stop()
    {
#ifdef TARN_HAVE_MULTIMEDIA
        if (Effect) Effect->stop();
#endif
        Held.reset();
    }

private:
    std::function<void(const std::string&)> Failure;
#ifdef TARN_HAVE_MULTIMEDIA
    std::unique_ptr<QSoundEffect> Effect;
    bool Told = false;  // the sound playing was told to have failed
#endif
    std::unique_ptr<TOwnedTempFolder> Held;  // the folder of the sound playing
    std::string Name;  // of the sound playing, for the message
};

// Draws its text itself, so it breaks lines exactly where HintTextSize
// measured them, and never reads the text as markup.
class TAppServices::THintWindow : public QWidget {
public:
    THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName("HintWindow");
        setFont(QToolTip::font());
        setPalette(QToolTip::palette());
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    void Show(QString text, QPoint at, int maxWidth)
    {
        // A text's closing line break would only leave an empty line.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
        Text = text;
        setProperty("text", text);
        const int chrome = 2 * (HintPadding + 1);
        const QSize inner = HintTextSize(font(), text, maxWidth);
        const QSize size = inner + QSize(chrome, chrome);
        // Kept on the screen of the point, as a hint near an edge is.
        if (const QScreen* screen = QGuiApplication::screenAt(at)) {
            const QRect area = screen->availableGeometry();
            at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
        }
        setFixedSize(size);
        move(at);
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
        p.setPen(palette().color(QPalette::ToolTipText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setFont(font());
        p.drawText(rect().adjusted(HintPadding + 1, HintPadding + 1, -HintPadding - 1, -HintPadding - 1),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Text);
    }

private:
    QString Text;
};

QSize HintTextSize(const QFont& font, const QString& text, int maxWidth)
{
    const QFontMetrics metrics(font);
    const QRect r = metrics.boundingRect(QRect(0, 0, std::max(maxWidth, 1), 1 << 20),
                                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return QSize(std::max(r.width(), 1), std::max(r.height(), metrics.height()));
}

QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

bool IsWebOrMailAddress(const QUrl& url)
{
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

TAppServices::TAppServices() = default;
TAppServices::~TAppServices() = default;

namespace {

// Messages name files and objects from the data: never markup. They stay
// above the card and group windows, which stay on top themselves.
int AskUser(QMessageBox::Icon icon, const std::string& message, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QString::fromUtf8(ApplicationTitle), QString::fromStdString(message), buttons);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
}

} // namespace

void TAppServices::ShowError(const std::string& message)
{
    AskUser(QMessageBox::Critical, message, QMessageBox::Ok);
}

bool TAppServices::Confirm(const std::string& message)
{
    return AskUser(QMessageBox::Question, message, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TAppServices::SetBusy(bool busy)
{
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

int TAppServices::RunLoop(TMainForm&) { return QApplication::exec(); }

bool TAppServices::OpenAddress(const std::string& address)
{
    // Only addresses: a "file:" or program scheme named by data is never handed on.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (IsWebOrMailAddress(url) && QDesktopServices::openUrl(url)) return true;
    ShowError(Failed(url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
                         ? "Не удалось открыть почтовую программу для адреса: "
                         : "Не удалось открыть адрес: ",
                     address));
    return false;
}

bool TAppServices::OpenDocument(const std::string& path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) return true;
    ShowError(Failed("Не удалось открыть документ: ", path));
    return false;
}

TAppServices::TSound& TAppServices::SoundPlayer()
{
    if (!Sound) Sound = std::make_unique<TSound>([this](const std::string& message) { ShowError(message); });
    return *Sound;
}

void TAppServices::PlaySound(const std::vector<uint8_t>& wave) { SoundPlayer().PlayBytes(wave); }

void TAppServices::PlaySoundFile(const std::string& path)
{
    SoundPlayer().Stop();
    SoundPlayer().Play(path, path);
}

void TAppServices::StopSound()
{
    if (Sound) Sound->Stop();
}

void TAppServices::ShowHint(const std::string& text, int32_t x, int32_t y, int32_t maxWidth)
{
    if (!Hint) Hint = std::make_unique<THintWindow>();
    Hint->Show(QString::fromStdString(text), QPoint(x, y), maxWidth);
}

void TAppServices::HideHint()
{
    if (Hint) Hint->hide();
}

} // namespace tarn
