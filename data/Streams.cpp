/*
 * Implements the shared helpers of TStream and three concrete streams: a memory stream over a
 * string, a file stream built on stdio, and a read-only file reader that buffers pread calls.
 * Length checks go through Require, and every reported failure goes through Fail with the stream's
 * name, current position and field. The memory stream and the file reader expose a window of
 * bytes, so the inline ReadBuffer in the header can copy without a virtual call. Each keeps that
 * window in step with its position, through Sync or through BufStart. File streams and readers
 * refuse to open anything but a regular file.
 */
#include "Streams.h"
#include "Errors.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

void TStream::Fail(const char* field, const std::string& message) const
{
    // The offset reported is the position at the moment of failure, which lies past any bytes of
    // the field already consumed.
    ThrowFormat(StreamName, Position(), field, message);
}

void TStream::Require(uint64_t n, const char* field) const
{
    // Remaining clamps to zero, so after a seek past the end every nonzero Require fails.
    uint64_t left = static_cast<uint64_t>(Remaining());
    if (n > left)
        Fail(field, "unexpected end of data (" + std::to_string(n) + " bytes needed, " +
                        std::to_string(left) + " left)");
}

void TStream::ReadBufferSlow(void* buffer, std::size_t n, const char* field)
{
    // A zero-length read returns before the check, so it succeeds even at or past the end.
    if (n == 0) return;
    Require(n, field);
    // Require trusts Size(); a Read that still comes back short is reported as well.
    if (Read(buffer, n) != n) Fail(field, "unexpected end of data");
}

void TStream::Skip(uint64_t n, const char* field)
{
    Require(n, field);
    // Require has already made sure that the target position is no greater than Size().
    Seek(Position() + static_cast<int64_t>(n));
}

double TStream::readF64LE(const char* field)
{
    uint8_t b[8];
    ReadBuffer(b, 8, field);
    uint64_t u = 0;
    // The bytes are shifted in from the last to the first, so b[0] becomes the lowest byte; for
    // example 01 followed by seven zeros gives u = 1.
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

std::string TStream::readBytes(std::size_t n, const char* field)
{
    // The check comes before the string is built, so a huge claimed length throws instead of
    // allocating n bytes.
    Require(n, field);
    std::string s(n, '\0');
    ReadBuffer(s.data(), n, field);
    return s;
}

void TStream::writeU16LE(uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Write(b, 2);
}

void TStream::writeU32LE(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(b, 4);
}

void TStream::writeF64LE(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
    Write(b, 8);
}

// --- memory stream ---

std::size_t TMemoryStream::Read(void* buffer, std::size_t n)
{
    // The position comes from the window pointer when there is one, and from Pos after a seek past
    // the end.
    const std::size_t pos = Cur();
    // At or past the end this returns 0 without throwing; ReadBufferSlow turns short reads into
    // errors.
    if (pos >= Data.size()) return 0;
    std::size_t k = std::min(n, Data.size() - pos);
    std::memcpy(buffer, Data.data() + pos, k);
    Sync(pos + k);
    return k;
}

void TMemoryStream::Write(const void* buffer, std::size_t n)
{
    if (n == 0) return;
    const std::size_t pos = Cur();
    if (pos + n > Data.size()) Data.resize(pos + n);
    std::memcpy(Data.data() + pos, buffer, n);
    // Sync must follow the resize, which may move the string's buffer and leave the old window
    // pointing at freed memory.
    Sync(pos + n);
}

void TMemoryStream::Seek(int64_t position)
{
    if (position < 0) Fail(nullptr, "seek before the start");
    // Seeking past the end is allowed; a later write fills the gap with zeros.
    Sync(static_cast<std::size_t>(position));
}

void TMemoryStream::SetSize(std::size_t n)
{
    // Truncating below the position pulls the position back: at 10, SetSize(4) leaves it at 4.
    const std::size_t pos = std::min(Cur(), n);
    Data.resize(n);
    Sync(pos);
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    TFileStream f(path, TFileStream::Mode::Read);
    // The size comes from the value the file stream cached when it opened. Data is replaced only
    // after the whole read succeeds, so a failure leaves the old content in place.
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), bytes.size());
    Data = std::move(bytes);
    Sync(0);
    SetName(path);
}

void TMemoryStream::SaveToFile(const std::string& path) const
{
    WriteFileAtomically(path, Data.data(), Data.size());
}

// --- file stream ---

namespace {

// A folder where a file should be is the folder's fault; a pipe or a
// device is never read as a file.
[[noreturn]] void RefuseIrregular(const std::string& path, const struct stat& st)
{
    // Both branches throw. A folder reports EISDIR; a pipe, a device or any other kind gets a
    // plain message.
    if (S_ISDIR(st.st_mode)) ThrowFileError(path, "не удалось открыть файл", EISDIR);
    throw EFileError(path + ": не удалось открыть файл: это не обычный файл");
}

} // namespace

TFileStream::TFileStream(const std::string& path, Mode mode)
{
    SetName(path);
    // ReadWrite needs an existing file, OpenOrCreate creates one without truncating, and Create
    // truncates.
    int flags = mode == Mode::Read ? O_RDONLY
                : mode == Mode::ReadWrite ? O_RDWR
                : mode == Mode::OpenOrCreate ? O_RDWR | O_CREAT
                : O_RDWR | O_CREAT | O_TRUNC;
    // Not blocking: a pipe is refused below instead of waiting for a writer.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) ThrowFileError(path, "не удалось открыть файл", errno);
    // Writable modes all use "r+b" because open has already applied any creation or truncation.
    // From here on F owns fd, so later failures close it through fclose.
    F = ::fdopen(fd, mode == Mode::Read ? "rb" : "r+b");
    if (!F) {
        // errno is saved before close, which could overwrite it.
        int err = errno;
        ::close(fd);
        ThrowFileError(path, "не удалось открыть файл", err);
    }
    struct stat st {};
    if (::fstat(fileno(F), &st) != 0) {
        int err = errno;
        std::fclose(F);
        ThrowFileError(path, "не удалось узнать размер файла", err);
    }
    // A constructor that throws never runs the destructor, so F is closed here by hand.
    if (!S_ISREG(st.st_mode)) {
        std::fclose(F);
        RefuseIrregular(path, st);
    }
    // The size is taken once; afterwards only this stream's own writes past the end change it.
    CachedSize = st.st_size;
}

TFileStream::~TFileStream()
{
    if (F) std::fclose(F);
}

void TFileStream::Switch(LastOp op)
{
    // stdio needs a seek between a read and a write on the same stream.
    if (Last != op && Last != LastOp::None) ::fseeko(F, static_cast<off_t>(Pos), SEEK_SET);
    Last = op;
}

std::size_t TFileStream::Read(void* buffer, std::size_t n)
{
    Switch(LastOp::Read);
    // fread may return fewer bytes at the end of the file; Pos advances only by what was read.
    std::size_t k = std::fread(buffer, 1, n, F);
    Pos += static_cast<int64_t>(k);
    return k;
}

void TFileStream::Write(const void* buffer, std::size_t n)
{
    if (n == 0) return;
    Switch(LastOp::Write);
    // A short write throws before Pos moves.
    if (std::fwrite(buffer, 1, n, F) != n) ThrowFileError(Name(), "не удалось записать файл", errno);
    Pos += static_cast<int64_t>(n);
    if (Pos > CachedSize) CachedSize = Pos;
}

int64_t TFileStream::Position() const { return Pos; }

void TFileStream::Seek(int64_t position)
{
    if (position < 0) Fail(nullptr, "seek before the start");
    if (::fseeko(F, static_cast<off_t>(position), SEEK_SET) != 0)
        ThrowFileError(Name(), "не удалось перейти к месту в файле", errno);
    Pos = position;
    // fseeko itself satisfies stdio's rule between a read and a write, so Switch can skip its
    // extra seek.
    Last = LastOp::None;
}

int64_t TFileStream::Size() const { return CachedSize; }

void TFileStream::Flush()
{
    if (std::fflush(F) != 0) ThrowFileError(Name(), "не удалось записать файл", errno);
}

// --- file reader ---

TFileReader::TFileReader(const std::string& path, std::size_t bufferSize)
{
    SetName(path);
    // Without O_NONBLOCK, opening a FIFO could wait for a writer; with it the open returns and the
    // FIFO is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowFileError(path, "не удалось открыть файл", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        ThrowFileError(path, "не удалось узнать размер файла", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RefuseIrregular(path, st);
    }
    Fd = fd;
    FileSize = st.st_size;
    // The buffer never exceeds the file but holds at least one byte: a 100-byte file gets 100
    // bytes instead of 256 KiB, and an empty file gets 1.
    Buf.resize(static_cast<std::size_t>(std::min<int64_t>(int64_t(bufferSize), std::max<int64_t>(FileSize, 1))));
    WinCur = WinEnd = Buf.data();
}

TFileReader::~TFileReader()
{
    if (Fd >= 0) ::close(Fd);
}

std::size_t TFileReader::Read(void* buffer, std::size_t n)
{
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        std::size_t have = static_cast<std::size_t>(WinEnd - WinCur);
        if (have > 0) {
            std::size_t k = std::min(have, n - done);
            std::memcpy(out + done, WinCur, k);
            WinCur += k;
            done += k;
            continue;
        }
        // Refill from the position; a read larger than the buffer goes straight through.
        const int64_t at = Position();
        if (at >= FileSize) break;
        // A request at least as large as the buffer goes straight into the caller's memory.
        // Otherwise the buffer is filled, and the loop copies from it on the next pass.
        char* to = n - done >= Buf.size() ? out + done : Buf.data();
        std::size_t want = to == Buf.data() ? Buf.size() : n - done;
        ssize_t got = ::pread(Fd, to, want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowFileError(Name(), "не удалось прочитать файл", errno);
        }
        // A zero return means the file ended before the size seen at open; the bytes read so far
        // are returned.
        if (got == 0) break;
        BufStart = at;
        WinCur = WinEnd = Buf.data();
        if (to == Buf.data()) {
            WinEnd = Buf.data() + got;
        } else {
            // After a direct read the window is empty, and BufStart moves past the bytes read, so
            // Position() still equals at + got.
            BufStart = at + got;
            done += static_cast<std::size_t>(got);
        }
    }
    return done;
}

void TFileReader::Write(const void*, std::size_t) { throw EFileError(Name() + ": opened for reading only"); }

void TFileReader::Seek(int64_t position)
{
    if (position < 0) Fail(nullptr, "seek before the start");
    // A target inside the bytes held, its end included, reuses them. Any other target empties the
    // window, and the next Read refills from there.
    if (position >= BufStart && position <= BufStart + (WinEnd - Buf.data())) {
        WinCur = Buf.data() + (position - BufStart);
        return;
    }
    BufStart = position;
    WinCur = WinEnd = Buf.data();
}

// The caller owns the returned stream and must delete it.
TFileStream* OpenOrCreateFileStream(const std::string& name)
{
    // One open call without truncation: an existing file is never replaced.
    return new TFileStream(name, TFileStream::Mode::OpenOrCreate);
}

} // namespace tarn
