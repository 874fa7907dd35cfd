// SPDX-License-Identifier: Apache-2.0
// The platform layer as the parser relies on it: string ordering and
// editing, the key/value message, reference counting, the section stack's
// vector, and the log's default line format and sink replacement.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "AMessage.h"
#include "AString.h"
#include "MediaCodecsXmlParser.h"
#include "RefBase.h"
#include "TableRow.h"
#include "TestSupport.h"
#include "Vector.h"
#include "VelmoraLog.h"

namespace velmora {
namespace {

// Records of the catalogue are copied as plain values, and the status codes
// are fixed numbers that callers compare against.
static_assert(sizeof(ProfileLevel) == 8, "ProfileLevel is an 8-byte record");
// Copying raw bytes is defined only for trivially copyable types; a member that owns memory, such
// as a string, would fail this check and the next one at compile time.
static_assert(std::is_trivially_copyable<ProfileLevel>::value, "ProfileLevel is copied as bytes");
static_assert(std::is_trivially_destructible<ProfileLevel>::value, "ProfileLevel owns nothing");
static_assert(std::is_same<status_t, int32_t>::value, "statuses are signed 32-bit integers");
static_assert(kStatusInternalError == INT32_MIN, "internal error is the smallest int32_t");
// The value is written as a subtraction because 2147483648 does not fit in a 32-bit int, so a
// plain negated literal would have a wider type.
static_assert(kStatusInternalError == -2147483647 - 1, "internal error is -2147483648");
static_assert(kStatusOk == 0 && kStatusNotLoaded == -19 && kStatusNotFound == -2 &&
                  kStatusInvalid == -22 && kStatusReadError == -1004 && kStatusMalformed == -1007,
              "status values are fixed");
static_assert(sizeof(MediaCodecsXmlParser::Section) == 4, "sections are a 32-bit enumeration");
// The nine values run from 0 to 8 without a gap. The stack test further down relies on that when
// it turns i % 9 into a section.
static_assert(MediaCodecsXmlParser::kSectionTopLevel == 0 &&
                  MediaCodecsXmlParser::kSectionSettings == 1 &&
                  MediaCodecsXmlParser::kSectionDecoders == 2 &&
                  MediaCodecsXmlParser::kSectionDecoder == 3 &&
                  MediaCodecsXmlParser::kSectionDecoderType == 4 &&
                  MediaCodecsXmlParser::kSectionEncoders == 5 &&
                  MediaCodecsXmlParser::kSectionEncoder == 6 &&
                  MediaCodecsXmlParser::kSectionEncoderType == 7 &&
                  MediaCodecsXmlParser::kSectionInclude == 8,
              "section values are fixed");

TEST(AStringTest, LessThanComparesUnsignedBytesWithPrefixFirst) {
    struct Row {
        int sourceLine;
        const char* a;
        const char* b;
        bool less;  // a < b
    };
    // The rows with bytes from 0x80 up tell unsigned from signed comparison: as signed chars, 0x80
    // would be -128 and sort before 0x7f, the reverse of what is expected here. Each row keeps its
    // own source line, so a failure can be traced to it.
    const Row rows[] = {
        {__LINE__, "a", "b", true},
        {__LINE__, "b", "a", false},
        {__LINE__, "a", "a", false},
        {__LINE__, "", "", false},
        {__LINE__, "", "a", true},
        {__LINE__, "a", "", false},
        {__LINE__, "ab", "abc", true},
        {__LINE__, "abc", "ab", false},
        {__LINE__, "abd", "abc", false},
        {__LINE__, "A", "a", true},
        {__LINE__, "Z", "a", true},
        {__LINE__, "a", "B", false},
        {__LINE__, "video/x-acme", "video/x-acme-hd", true},
        {__LINE__, "\x7f", "\x80", true},
        {__LINE__, "\xff", "a", false},
        {__LINE__, "z", "\xc3\xa9", true},
        {__LINE__, "\x01", "\xfe", true},
        // Differences at a word's last and next byte; contents past the
        // inline buffer; a shared prefix longer than three words.
        {__LINE__, "abcdefgh", "abcdefgi", true},
        {__LINE__, "abcdefghi", "abcdefgh", false},
        {__LINE__, "abcdefgh\x80", "abcdefgh\x7f", false},
        {__LINE__, "abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvwx", true},
        {__LINE__, "abcdefghijklmnopqrstuvwxyz0123456789abc",
         "abcdefghijklmnopqrstuvwxyz0123456789abcd", true},
        {__LINE__, "abcdefghijklmnopqrstuvwxyz0123456789abd",
         "abcdefghijklmnopqrstuvwxyz0123456789abcd", false},
        {__LINE__, "8000,11025,16000,22050,32000,44100,48000",
         "8000,11025,16000,22050,32000,44100,96000", true},
        {__LINE__, "measured-frame-rate-1280x720-range", "measured-frame-rate-1920x1080-range",
         true},
        {__LINE__, "acme.video.decoder.kestrel.secure.hq", "acme.video.decoder.kestrel.secure",
         false},
        {__LINE__, "acme.video.decoder.kestrel.secure", "acme.video.decoder.kestrel.secure", false},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, std::string("\"") + row.a + "\" < \"" + row.b + "\"");
        const AString a(row.a);
        const AString b(row.b);
        // The table states one direction only. The checks after it derive equality from both
        // directions, which is what an ordered lookup does, and require it to agree with
        // operator== and with strcmp.
        EXPECT_EQ(a < b, row.less);
        // Equal keys are the ones where neither sorts first.
        EXPECT_EQ(!(a < b) && !(b < a), strcmp(row.a, row.b) == 0);
        EXPECT_EQ(a == b, strcmp(row.a, row.b) == 0);
    }

    // A shortened string compares by what it holds, not by the bytes it
    // held before.
    AString shortened("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ");
    // The count runs past the end: only 43 of the 46 characters follow position 3, and erasing 100
    // removes just those and leaves "abc". The old bytes may still lie in the buffer, so
    // comparison has to stop at the current length.
    shortened.erase(3, 100);
    EXPECT_TRUE(shortened == AString("abc"));
    EXPECT_FALSE(shortened < AString("abc"));
    EXPECT_FALSE(AString("abc") < shortened);
    EXPECT_TRUE(shortened < AString("abcd"));
    AString inlineShortened("abcdefghij");
    // Here the count is exact: 8 characters from position 2 of a 10-character string reach its end
    // and leave "ab".
    inlineShortened.erase(2, 8);
    EXPECT_TRUE(inlineShortened == AString("ab"));
    EXPECT_TRUE(AString("a") < inlineShortened);
}

TEST(AStringTest, ConstructionCopiesTheBytes) {
    // A null pointer gives an empty string that still has a readable, terminated c_str(). The
    // ASSERT stops the test before a null result could be read by the next check.
    const AString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.size(), 0u);
    ASSERT_NE(fromNull.c_str(), nullptr);
    EXPECT_STREQ(fromNull.c_str(), "");
    EXPECT_TRUE(fromNull == AString());

    // A path up to and including its last "/".
    const char path[] = "/vendor/etc/media_codecs.xml";
    // The last slash is at offset 11, and adding 1 keeps it, so the directory part is 12 bytes
    // long. A file name can then be appended with no separator.
    const AString dir(path, static_cast<size_t>(strrchr(path, '/') - path) + 1);
    EXPECT_STREQ(dir.c_str(), "/vendor/etc/");
    EXPECT_EQ(dir.size(), 12u);

    // Every length up to past the inline buffer, alone and as two pieces.
    const char text[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // sizeof counts the terminating zero, so being strictly greater than the longest n leaves at
    // least that many real characters to copy.
    static_assert(sizeof text > AString::kInlineCapacity + 9, "the text reaches past the buffer");
    // The limit follows kInlineCapacity, so if the capacity changes, the loop still covers lengths
    // on both sides of the switch from the inline buffer.
    for (size_t n = 0; n <= AString::kInlineCapacity + 9; ++n) {
        SCOPED_TRACE(n);
        const AString whole(text, n);
        EXPECT_EQ(std::string(whole.c_str()), std::string(text, n));
        EXPECT_EQ(whole.size(), n);
        // Splits the text at a third of its length: n = 10 gives pieces of 3 and 7 bytes. For n
        // below 3 the first piece is empty, and for n = 0 both are.
        const AString joined(text, n / 3, text + n / 3, n - n / 3);
        EXPECT_TRUE(joined == whole);
        EXPECT_EQ(joined.size(), n);
    }

    // A key joined from two pieces, inside the object and on the heap.
    const AString key("bitrate", 7, "-range", 6);
    EXPECT_STREQ(key.c_str(), "bitrate-range");
    EXPECT_EQ(key.size(), 13u);
    // The lengths are passed by hand and must match the literals: 29 and 6 make 35 characters. A
    // wrong number would cut the key or read past the literal.
    const AString longKey("measured-frame-rate-1920x1080", 29, "-range", 6);
    EXPECT_STREQ(longKey.c_str(), "measured-frame-rate-1920x1080-range");
    EXPECT_TRUE(longKey == AString("measured-frame-rate-1920x1080-range"));
    EXPECT_STREQ(AString("", 0, "", 0).c_str(), "");

    char buffer[] = "acme";
    // The source array is changed after construction, so a string that merely kept the pointer
    // would now read "Xcme".
    const AString copy(buffer);
    buffer[0] = 'X';
    EXPECT_STREQ(copy.c_str(), "acme");

    AString original("lumen");
    AString other = original;
    other.append("-hd");
    EXPECT_STREQ(original.c_str(), "lumen");
    // Both ways of copying are checked for independence: appending to a copy-constructed string
    // leaves its source alone, and clearing the source after an assignment leaves the target
    // alone.
    original = other;
    other.clear();
    EXPECT_STREQ(original.c_str(), "lumen-hd");
    EXPECT_EQ(other.size(), 0u);
}

TEST(AStringTest, EditingAndAffixTests) {
    AString in("pixels");
    // Erases at the end and then at the front: "pixels" loses position 5 to become "pixel", then
    // its first two characters to become "xel". The append that follows must start at the new end
    // and not at the old one.
    in.erase(5, 1);
    EXPECT_STREQ(in.c_str(), "pixel");
    in.erase(0, 2);
    EXPECT_STREQ(in.c_str(), "xel");
    in.append("-aspect-ratio");
    EXPECT_STREQ(in.c_str(), "xel-aspect-ratio");

    AString name("media_codecs_audio.xml");
    name.insert(AString("/vendor/etc/"), 0);
    EXPECT_STREQ(name.c_str(), "/vendor/etc/media_codecs_audio.xml");
    // Inserting into an empty string is the edge case where position 0 is both the start and the
    // end.
    AString empty;
    empty.insert(AString("/data/"), 0);
    EXPECT_STREQ(empty.c_str(), "/data/");
    name.append(AString(".bak"));
    EXPECT_STREQ(name.c_str(), "/vendor/etc/media_codecs_audio.xml.bak");

    struct Row {
        int sourceLine;
        const char* text;
        const char* affix;
        bool starts;
        bool ends;
    };
    // Covers an affix equal to the whole text, one longer than the text ("xml" against ".xml"),
    // and the empty affix, which matches even an empty text. The upper-case rows require both
    // tests to be case-sensitive.
    const Row rows[] = {
        {__LINE__, "media_codecs_audio.xml", "media_codecs_", true, false},
        {__LINE__, "media_codecs_audio.xml", ".xml", false, true},
        {__LINE__, "media_codecs_.xml", "media_codecs_.xml", true, true},
        {__LINE__, "media_codecs", "media_codecs_", false, false},
        {__LINE__, "xml", ".xml", false, false},
        {__LINE__, "MEDIA_CODECS_a.XML", "media_codecs_", false, false},
        {__LINE__, "media_codecs_a.XML", ".xml", false, false},
        {__LINE__, "anything", "", true, true},
        {__LINE__, "", "", true, true},
        {__LINE__, "", "a", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, std::string("\"") + row.text + "\" with \"" + row.affix + "\"");
        const AString text(row.text);
        EXPECT_EQ(text.startsWith(row.affix), row.starts);
        EXPECT_EQ(text.endsWith(row.affix), row.ends);
    }
}

TEST(AMessageTest, FindStringLeavesTheOutputAloneOnAMiss) {
    sp<AMessage> msg = new AMessage();
    // The output starts with a recognisable value, so a lookup that cleared or overwrote it on a
    // miss would be noticed. A caller can rely on this to set a default before the call.
    AString out("untouched");
    EXPECT_FALSE(msg->findString("name", &out));
    EXPECT_STREQ(out.c_str(), "untouched");
    EXPECT_FALSE(msg->contains("name"));

    // A length of -1 stands for the whole zero-terminated text. The overload that takes an AString
    // needs no length.
    msg->setString("name", "bitrate", -1);
    msg->setString("range", AString("1-10"));
    // An item with an empty value is still present: contains and findString both return true for
    // it, unlike for a missing name.
    msg->setString("empty", "", -1);
    EXPECT_TRUE(msg->contains("name"));
    EXPECT_TRUE(msg->contains("empty"));
    EXPECT_FALSE(msg->contains("Name"));
    EXPECT_FALSE(msg->findString("max", &out));
    EXPECT_STREQ(out.c_str(), "untouched");

    ASSERT_TRUE(msg->findString("name", &out));
    EXPECT_STREQ(out.c_str(), "bitrate");
    ASSERT_TRUE(msg->findString("empty", &out));
    EXPECT_STREQ(out.c_str(), "");

    // A second item of the same name replaces the first.
    msg->setString("range", "5-6", -1);
    ASSERT_TRUE(msg->findString("range", &out));
    EXPECT_STREQ(out.c_str(), "5-6");
    // Five names were looked up but three were stored; the second "range" took the place of the
    // first, and failed lookups added nothing.
    EXPECT_EQ(msg->countEntries(), 3u);
}

TEST(AMessageTest, HoldsEveryAttributeOfALimit) {
    // Every name a Limit element may carry, plus the "range" that the limit
    // handler derives: more items than a message keeps inside itself.
    const char* const names[] = {"name",  "default", "in",    "max",   "min",
                                 "range", "ranges",  "scale", "value", "quality-scale"};
    sp<AMessage> msg = new AMessage();
    // The value comes from a temporary string that is gone when the statement ends, so the message
    // must copy it for the lookups below to succeed. The names are literals and outlive the
    // message.
    for (const char* name : names) msg->setString(name, (std::string(name) + "-1").c_str(), -1);
    EXPECT_EQ(msg->countEntries(), 10u);
    // Replacing items, early and late ones, adds none.
    msg->setString("name", AString("name-2"));
    msg->setString("quality-scale", "quality-scale-2", -1);
    msg->setString("value", AString("value-2"));
    EXPECT_EQ(msg->countEntries(), 10u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Repeats the choice of the three items replaced above: these must now end in "-2", while
        // the other seven must still hold their first value, ending in "-1".
        const bool replaced = strcmp(name, "name") == 0 || strcmp(name, "quality-scale") == 0 ||
                              strcmp(name, "value") == 0;
        AString out;
        ASSERT_TRUE(msg->findString(name, &out));
        EXPECT_EQ(std::string(out.c_str()), std::string(name) + (replaced ? "-2" : "-1"));
    }
    // A shorter and a longer relative of "name" must both miss, so names have to match over their
    // full length and not just by prefix.
    EXPECT_FALSE(msg->contains("nam"));
    EXPECT_FALSE(msg->contains("names"));
    EXPECT_FALSE(msg->contains(""));
}

// Counts its own destruction.
class Probe : public RefBase {
  public:
    // The counter belongs to the caller and must outlive the probe, because the destructor writes
    // to it.
    explicit Probe(int* destroyed) : mDestroyed(destroyed) {}

  protected:
    // Being protected, the destructor cannot be called by a plain delete in a test; the object
    // goes away only when its reference count lets it.
    ~Probe() override { ++*mDestroyed; }

  private:
    int* mDestroyed;
};

TEST(RefBaseTest, LastStrongReferenceDestroysTheObject) {
    int destroyed = 0;
    {
        sp<Probe> first = new Probe(&destroyed);
        EXPECT_EQ(first->getStrongCount(), 1);
        {
            sp<Probe> second = first;
            EXPECT_EQ(first->getStrongCount(), 2);
            sp<Probe> third;
            // Assignment to an empty holder takes a reference just as copy construction does, so
            // the count goes from 2 to 3. Leaving the inner scope releases both extra references
            // and brings it back to 1.
            third = second;
            EXPECT_EQ(first->getStrongCount(), 3);
        }
        EXPECT_EQ(first->getStrongCount(), 1);
        EXPECT_EQ(destroyed, 0);

        // Reassigning a holder releases what it held.
        int replacedDestroyed = 0;
        // The second probe has its own counter, declared before the holder so that it outlives it.
        // The assignment drops that probe's only reference and destroys it at once, while the
        // first probe's count rises to 2.
        sp<Probe> replaced = new Probe(&replacedDestroyed);
        replaced = first;
        EXPECT_EQ(replacedDestroyed, 1);
        EXPECT_EQ(first->getStrongCount(), 2);
    }
    // Two holders of the same probe go out of scope together, yet the count is exactly 1, so only
    // the last release destroys it.
    EXPECT_EQ(destroyed, 1);
}

TEST(VectorTest, StackOfSectionsPushesPopsAndReadsTheTop) {
    using Section = MediaCodecsXmlParser::Section;
    Vector<Section> stack;
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.size(), 0u);
    stack.pop();  // no effect on an empty stack
    EXPECT_TRUE(stack.isEmpty());

    // push returns the index at which the item was stored, so the first call gives 0 and the
    // second gives 1.
    EXPECT_EQ(stack.push(MediaCodecsXmlParser::kSectionDecoders), 0u);
    EXPECT_EQ(stack.push(MediaCodecsXmlParser::kSectionEncoderType), 1u);
    EXPECT_EQ(stack.top(), MediaCodecsXmlParser::kSectionEncoderType);
    EXPECT_EQ(stack.size(), 2u);

    // Growing past the first allocation keeps every item.
    std::vector<Section> expected = {MediaCodecsXmlParser::kSectionDecoders,
                                     MediaCodecsXmlParser::kSectionEncoderType};
    for (int i = 0; i < 100; ++i) {
        const Section s = static_cast<Section>(i % 9);
        stack.push(s);
        expected.push_back(s);
    }
    // Copied while the stack is full and before the loop pops it, so the checks at the end can
    // tell a deep copy from shared storage.
    const Vector<Section> copy = stack;
    ASSERT_EQ(stack.size(), expected.size());
    // Pops both containers in step. The sizes were asserted equal before the loop, which keeps
    // expected.back() from being called on an empty vector.
    while (!stack.isEmpty()) {
        EXPECT_EQ(stack.top(), expected.back());
        stack.pop();
        expected.pop_back();
    }
    EXPECT_TRUE(expected.empty());
    // The copy was independent of the popped original.
    EXPECT_EQ(copy.size(), 102u);
    EXPECT_EQ(copy[0], MediaCodecsXmlParser::kSectionDecoders);
    // The last pushed item has i = 99, and 99 % 9 is 0, so the top is kSectionTopLevel. The size
    // above is the 2 first items plus these 100.
    EXPECT_EQ(copy.top(), static_cast<Section>(99 % 9));
}

// Runs body in a child whose standard error goes into a pipe; returns what
// the child wrote there.
std::string stderrOfChild(void (*body)()) {
    const testing::ChildResult child = testing::runInChild(
        [body](std::string*) {
            body();
            return 0;
        },
        testing::ChildStderr::kCapture);
    EXPECT_EQ(child.exitCode, 0);
    return child.output;
}

TEST(LogTest, DefaultSinkWritesOneLinePerMessageToStandardError) {
    const std::string out = stderrOfChild([] {
        // An empty LogSink selects the default sink, the one that writes to standard error.
        setLogSink(LogSink());
        __velmora_log_print(kLogWarn, "MediaCodecsXmlParser",
                            "ignoring %s specified outside of a Type", "Limit");
        __velmora_log_print(kLogError, "MediaCodecsXmlParser", "Codec not found with name '%s'",
                            "nova.video.decoder");
        // An empty message still produces a full line, with its prefix and newline.
        __velmora_log_print(kLogInfo, "Other", "%s", "");
    });
    EXPECT_EQ(out,
              "W/MediaCodecsXmlParser: ignoring Limit specified outside of a Type\n"
              "E/MediaCodecsXmlParser: Codec not found with name 'nova.video.decoder'\n"
              "I/Other: \n");
}

TEST(LogTest, ParserMessagesReachTheDefaultSink) {
    const std::string out = stderrOfChild([] {
        setLogSink(LogSink());
        // Nothing exists under this root. The expected output has one complaint about the results
        // file and none about the main codec files, followed by the failed lookup, so the order of
        // the two lines is checked as well.
        MediaCodecsXmlParser parser("/nonexistent/quillstream-root");
        CodecInfo info;
        parser.getCodecInfo("nova.video.decoder", &info);
    });
    EXPECT_EQ(out, testing::unableToOpen("/nonexistent/quillstream-root/data/misc/media/"
                                         "media_codecs_profiling_results.xml") +
                       "\n"
                       "E/MediaCodecsXmlParser: Codec not found with name 'nova.video.decoder'\n");
}

// What the default sink makes of each kind of byte that could end its line,
// move the terminal's cursor or turn the text around; UTF-8 text stays.
TEST(LogTest, DefaultSinkEscapesWhatCouldBreakTheLine) {
    struct Row {
        int sourceLine;
        const char* text;
        const char* written;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "plain text, caf\xc3\xa9 \xf0\x9f\x8e\xb5",     "plain text, caf\xc3\xa9 \xf0\x9f\x8e\xb5"},
        {__LINE__, "a\nb\rc\td",                                   "a\\nb\\rc\\td"},
        {__LINE__, "\x1b[2J\x01\x1f",                              "\\x1b[2J\\x01\\x1f"},
        {__LINE__, "del\x7f",                                       "del\\x7f"},
        {__LINE__, "back\\slash",                                  "back\\\\slash"},
        {__LINE__, "c1 \xc2\x80 \xc2\x85 \xc2\x9b \xc2\x9f \xc2\xa0", "c1 \\u0080 \\u0085 \\u009b \\u009f \xc2\xa0"},
        {__LINE__, "bidi \xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9 \xe2\x80\xa9", "bidi \\u202a\\u202e\\u2066\\u2069 \xe2\x80\xa9"},
        {__LINE__, "not utf-8 \x9b \xc0\xaf \xed\xa0\x80 \xff",   "not utf-8 \\x9b \\xc0\\xaf \\xed\\xa0\\x80 \\xff"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The trace shows the escaped form, so a failing row does not send raw control bytes to
        // the terminal.
        SCOPED_ROW_TRACE(row, row.written);
        // The temporary file is removed by the system when it is closed, so the rows leave nothing
        // behind.
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        writeDefaultLogLine(kLogError, "MediaCodecsXmlParser", row.text, file);
        std::string written(4096, '\0');
        // The file must be rewound between writing and reading: the position is at the end after
        // the write, and C requires a repositioning when switching from output to input. The
        // string is then cut to the number of bytes that were read.
        rewind(file);
        written.resize(fread(&written[0], 1, written.size(), file));
        fclose(file);
        EXPECT_EQ(written, std::string("E/MediaCodecsXmlParser: ") + row.written + "\n");
    }
}

TEST(LogTest, SetLogSinkReturnsTheSinkItReplaces) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    // The sink in place before the test is kept so that it can be put back. Both lambdas refer to
    // local vectors, so neither may stay installed after the test returns.
    const LogSink original = setLogSink([&first](int priority, const char* tag, const char* text) {
        std::string line;
        formatLogLine(priority, tag, text, &line);
        first.push_back(line);
    });
    __velmora_log_print(kLogWarn, "MediaCodecsXmlParser", "to %s", "first");

    LogSink previous =
        setLogSink([&second](int, const char*, const char* text) { second.emplace_back(text); });
    ASSERT_TRUE(static_cast<bool>(previous));
    __velmora_log_print(kLogError, "MediaCodecsXmlParser", "to %s", "second");
    // The returned sink is the first one: calling it reaches the first list.
    previous(kLogError, "MediaCodecsXmlParser", "through the returned sink");

    // Puts the original sink back and receives the second one in return. Calling that directly
    // still reaches its list, which shows that a replaced sink remains usable.
    LogSink last = setLogSink(original);
    ASSERT_TRUE(static_cast<bool>(last));
    last(kLogWarn, "MediaCodecsXmlParser", "through the second sink");

    // The first list holds whole lines because its sink formats them, with no newline at the end;
    // the second keeps only the message text. Neither list may contain a message sent while the
    // other sink was installed.
    EXPECT_EQ(first,
              (std::vector<std::string>{"W/MediaCodecsXmlParser: to first",
                                        "E/MediaCodecsXmlParser: through the returned sink"}));
    EXPECT_EQ(second, (std::vector<std::string>{"to second", "through the second sink"}));
}

}  // namespace
}  // namespace velmora
