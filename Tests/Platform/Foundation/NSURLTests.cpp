#include "Platform/Foundation/NSURL.h"

#include "Platform/Foundation/Value.h"
#include "Support/Printing.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST(NSURLWithString, RefusesTextsWithIllegalCharacters)
{
    const NSString texts[] = {u"http://h/a b", u"http://h/\"", u"http://h/<a>", u"http://h/\\", u"http://h/^", u"http://h/`",
        u"http://h/{}", u"http://h/a|b", u"http://hä/", u"http://h/\u00e9", u"http://h/\n", u"http://h/\x7f", u"http://h/%",
        u"http://h/%2", u"http://h/%zz", u"http://h/a#b#c", u" http://h/", u"http://h/ ", NSString(std::u16string(1, u'\0')),
        NSString(std::u16string(1, 0xd800)), NSString()};
    for (const NSString& text : texts)
        EXPECT_TRUE(NSURL::URLWithString(text).isAbsent()) << text.UTF8();
}

TEST(NSURLWithString, KeepsEverythingElseAsWritten)
{
    const char16_t* const texts[] = {u"", u"abc", u"a/b?c#d", u"HTTPS://H/%7ea", u"http:", u"http://", u"//h/x", u"mailto:a@b",
        u"x:", u":", u"1http://h", u"http://h:port/", u"http://[::1]:80/", u"http://h/?a[]=1", u"http://a@b@c/",
        u"javascript:alert(1)", u"data:text/html,%3Cb%3E", u"http://h//a//../b/.", u"http://h/a;b=c,d!$&'()*+~_-.", u"/", u"#",
        u"?"};
    for (const char16_t* text : texts) {
        const NSURL url = NSURL::URLWithString(text);
        ASSERT_FALSE(url.isAbsent()) << NSString(text).UTF8();
        EXPECT_EQ(url.absoluteString(), NSString(text));
        EXPECT_EQ(url.description(), NSString(text));
    }
}

TEST(NSURL, TellsItsParts)
{
    const NSString none;
    const struct {
        const char16_t* text;
        NSString scheme;
        NSString user;
        NSString password;
        NSString host;
        std::optional<int> port;
        NSString path;
        NSString query;
        NSString fragment;
    } rows[] = {
        {u"http://h:81/a/b?x=1#f", u"http", none, none, u"h", 81, u"/a/b", u"x=1", u"f"},
        {u"HTTPS://User:Pass@Host.Example/", u"HTTPS", u"User", u"Pass", u"Host.Example", {}, u"/", none, none},
        {u"http://h", u"http", none, none, u"h", {}, u"", none, none},
        {u"http://h?q", u"http", none, none, u"h", {}, u"", u"q", none},
        {u"http://h/a/", u"http", none, none, u"h", {}, u"/a", none, none},
        {u"http://u%40:p%3A@h%20h/%41%2F?%41#%41", u"http", u"u@", u"p:", u"h h", {}, u"/A/", u"%41", u"%41"},
        {u"http://u:p:q@h/", u"http", u"u", u"p:q", u"h", {}, u"/", none, none},
        {u"http://a@b@c/", u"http", u"a@b", none, u"c", {}, u"/", none, none},
        {u"http://@h/", u"http", u"", none, u"h", {}, u"/", none, none},
        {u"http://[::1]:8080/x", u"http", none, none, u"::1", 8080, u"/x", none, none},
        {u"http://[::1]", u"http", none, none, u"::1", {}, u"", none, none},
        {u"http://h:/", u"http", none, none, u"h", {}, u"/", none, none},
        {u"http://h:99999/", u"http", none, none, u"h", {}, u"/", none, none},
        {u"http://h:x/", u"http", none, none, u"h", {}, u"/", none, none},
        {u"http://h:+1/", u"http", none, none, u"h", {}, u"/", none, none},
        {u"file:///tmp/a%20b", u"file", none, none, none, {}, u"/tmp/a b", none, none},
        {u"file:/tmp/a", u"file", none, none, none, {}, u"/tmp/a", none, none},
        {u"mailto:a@b?subject=x", u"mailto", none, none, none, {}, none, u"subject=x", none},
        {u"abc", none, none, none, none, {}, u"abc", none, none},
        {u"a/b:c", none, none, none, none, {}, u"a/b:c", none, none},
        {u"1a:b", none, none, none, none, {}, u"1a:b", none, none},
        {u"//h/x", none, none, none, u"h", {}, u"/x", none, none},
        {u"", none, none, none, none, {}, u"", none, none},
        {u"http:", u"http", none, none, none, {}, none, none, none},
        {u"http://h/%FF", u"http", none, none, u"h", {}, none, none, none},
        {u"http://h/a?b?c#d?e/f", u"http", none, none, u"h", {}, u"/a", u"b?c", u"d?e/f"},
        {u"http://h/a/?", u"http", none, none, u"h", {}, u"/a", u"", none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(NSString(row.text).UTF8());
        const NSURL url = NSURL::URLWithString(row.text);
        ASSERT_FALSE(url.isAbsent());
        EXPECT_EQ(url.scheme(), row.scheme);
        EXPECT_EQ(url.user(), row.user);
        EXPECT_EQ(url.password(), row.password);
        EXPECT_EQ(url.host(), row.host);
        EXPECT_EQ(url.port(), row.port);
        EXPECT_EQ(url.path(), row.path);
        EXPECT_EQ(url.query(), row.query);
        EXPECT_EQ(url.fragment(), row.fragment);
    }
}

TEST(NSURL, TellsTheLastPathComponent)
{
    const struct {
        const char16_t* text;
        NSString expected;
    } rows[] = {
        {u"http://h/a/b.html?x#y", u"b.html"},
        {u"http://h/a/", u"a"},
        {u"http://h/", u"/"},
        {u"http://h", u""},
        {u"http://h/a%20b", u"a b"},
        {u"http://h/a%2Fb", u"a/b"},
        {u"abc", u"abc"},
        {u"mailto:a", NSString()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NSURL::URLWithString(row.text).lastPathComponent(), row.expected) << NSString(row.text).UTF8();
}

TEST(NSURL, KnowsFileAddressesByTheirScheme)
{
    EXPECT_TRUE(NSURL::URLWithString(u"FILE:///a").isFileURL());
    EXPECT_TRUE(NSURL::URLWithString(u"file:a").isFileURL());
    EXPECT_FALSE(NSURL::URLWithString(u"files:///a").isFileURL());
    EXPECT_FALSE(NSURL::URLWithString(u"/a").isFileURL());
    EXPECT_FALSE(NSURL().isFileURL());
}

TEST(NSURL, IsEqualWhenTheTextsAre)
{
    EXPECT_EQ(NSURL::URLWithString(u"http://h/"), NSURL::URLWithString(u"http://h/"));
    EXPECT_NE(NSURL::URLWithString(u"http://h/"), NSURL::URLWithString(u"http://H/"));
    EXPECT_NE(NSURL::URLWithString(u""), NSURL());
    EXPECT_EQ(NSURL(), NSURL());
}

TEST(NSURL, AnswersAbsentWithoutAnAddress)
{
    const NSURL none;
    EXPECT_TRUE(none.absoluteString().isAbsent());
    EXPECT_TRUE(none.scheme().isAbsent());
    EXPECT_TRUE(none.host().isAbsent());
    EXPECT_TRUE(none.path().isAbsent());
    EXPECT_TRUE(none.lastPathComponent().isAbsent());
    EXPECT_FALSE(none.port());
}

TEST(NSURLFileURLWithPath, EscapesWhatMayNotStandInAPath)
{
    const struct {
        const char16_t* path;
        const char16_t* expected;
    } rows[] = {
        {u"/a b", u"file:///a%20b"},
        {u"/ä#?%;[]", u"file:///%C3%A4%23%3F%25%3B%5B%5D"},
        {u"/a:b@c&d=e+f,g$h!i'j(k)*~_-.", u"file:///a:b@c&d=e+f,g$h!i'j(k)*~_-."},
        {u"/\n", u"file:///%0A"},
        {u"/😀", u"file:///%F0%9F%98%80"},
        {u"/a/", u"file:///a"},
        {u"/", u"file:///"},
    };
    for (const auto& row : rows) {
        const NSURL url = NSURL::fileURLWithPath(row.path, false);
        EXPECT_EQ(url.absoluteString(), NSString(row.expected));
        EXPECT_TRUE(url.isFileURL());
    }
    EXPECT_EQ(NSURL::fileURLWithPath(u"/ä#?%;[] b", false).path(), NSString(u"/ä#?%;[] b"));
    EXPECT_TRUE(NSURL::fileURLWithPath(NSString()).isAbsent());
    EXPECT_TRUE(NSURL::fileURLWithPath(NSString(std::u16string{u'/', 0xdc00})).isAbsent());
}

TEST(NSURLFileURLWithPath, AsksTheDiskForFoldersUnlessTold)
{
    const support::TemporaryFolder folder;
    const NSString file = NSString::stringWithUTF8String(folder.write("file", "x"));
    const NSString inner = NSString::stringWithUTF8String(folder.makeFolder("inner"));
    EXPECT_TRUE(NSURL::fileURLWithPath(inner).absoluteString().hasSuffix(u"/inner/"));
    EXPECT_TRUE(NSURL::fileURLWithPath(inner, false).absoluteString().hasSuffix(u"/inner"));
    EXPECT_TRUE(NSURL::fileURLWithPath(file).absoluteString().hasSuffix(u"/file"));
    EXPECT_TRUE(NSURL::fileURLWithPath(file, true).absoluteString().hasSuffix(u"/file/"));
    EXPECT_EQ(NSURL::fileURLWithPath(inner).path(), inner);
}

TEST(NSURLFileURLWithPath, MakesRelativePathsAbsolute)
{
    const NSURL url = NSURL::fileURLWithPath(u"no such file", false);
    EXPECT_TRUE(url.absoluteString().hasPrefix(u"file:///"));
    EXPECT_TRUE(url.absoluteString().hasSuffix(u"/no%20such%20file"));
}
