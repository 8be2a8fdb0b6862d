/*
 * Supplies the shared test helpers: building, printing and comparing byte strings, little-endian
 * encoding and patching, registering the test item classes, and temporary folders and files.
 * SameBytes uses Hex to print the bytes around the first difference. RegisterTestClasses has to
 * run before tests store or load the test items, and it does its work only once per process.
 */
#include "TestSupport.h"
#include "data/Registration.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tarn::test {

// Each TTestItem constructor adds one and the destructor takes one away, so the count goes back
// down once the items are gone.
int TTestItem::Live = 0;

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

std::string Hex(const std::string& bytes, std::size_t from, std::size_t count)
{
    std::string out;
    // The loop stops at the end of the string, so a `from` past the end gives an empty string.
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += buf;
    }
    // With 40 bytes and the default count of 32 from 0, this prints 32 bytes and then "...".
    if (from + count < bytes.size()) out += "...";
    return out;
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    // Context starts up to 8 bytes before the difference: at 0x05 it starts at 0, at 0x20 at 0x18.
    // If one string is a prefix of the other, i is the shorter size.
    std::size_t from = i >= 8 ? i - 8 : 0;
    char at[32];
    std::snprintf(at, sizeof at, "0x%zX", i);
    return ::testing::AssertionFailure() << "bytes differ at offset " << at << " (sizes " << actual.size() << " and "
                                         << expected.size() << ")\n  actual:   " << Hex(actual, from)
                                         << "\n  expected: " << Hex(expected, from);
}

::testing::AssertionResult EveryTruncationFails(const std::string& bytes,
                                                const std::function<void(const std::string&)>& parse)
{
    // n stops below the size, so the whole input is never tried, but the empty prefix is.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string cut = bytes.substr(0, n);
        try {
            parse(cut);
            return ::testing::AssertionFailure() << "a prefix of " << n << " bytes parsed without an error";
        } catch (const ETarnError&) {
            // expected
        } catch (const std::exception& e) {
            return ::testing::AssertionFailure() << "a prefix of " << n << " bytes raised a foreign exception: "
                                                 << e.what();
        }
    }
    return ::testing::AssertionSuccess();
}

std::string I32(int32_t value)
{
    uint32_t u = static_cast<uint32_t>(value);
    // I32(1) gives 01 00 00 00 and I32(-1) gives FF FF FF FF.
    return Bytes({int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)});
}

std::string PatchI32(std::string bytes, std::size_t offset, int32_t value)
{
    uint32_t u = static_cast<uint32_t>(value);
    // Nothing checks the bounds here, so offset + 4 must lie within the string.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(u >> (8 * i));
    return bytes;
}

std::string PatchU16(std::string bytes, std::size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return bytes;
}

void RegisterTestClasses()
{
    static std::once_flag once;
    // Because of call_once, repeated or concurrent calls register only once.
    std::call_once(once, [] {
        RegisterMapEngineClasses();
        RegisterItemClass<TTestItem>(TestItemId);
        RegisterItemClass<TIdZeroItem>(0);
        RegisterTypeCode(TestItemMapCode, typeid(TTestItem), FilerFns<TTestItem>(), FilerFns<TTestItem>());
        // The project-only code gets an empty first set of filer functions, while the test item
        // gets the same set in both places.
        RegisterTypeCode(TestItemProjectOnlyCode, typeid(TProjectOnlyItem), {}, FilerFns<TProjectOnlyItem>());
    });
}

TTempDir::TTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why it writes through
    // pattern.data().
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    Dir = pattern;
}

TTempDir::~TTempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, not an error.
    ss << f.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

void ExpectNoSystemText(const std::string& message)
{
    for (const char* english : {"No such file", "Permission denied", "Read-only", "No space"})
        EXPECT_EQ(message.find(english), std::string::npos) << "the system's own text reaches the user: " << message;
}

} // namespace tarn::test
