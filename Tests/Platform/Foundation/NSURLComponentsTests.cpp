#include "Platform/Foundation/NSURLComponents.h"

#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/URLSyntax.h"
#include "Platform/Foundation/Value.h"
#include "Support/Printing.h"

#include <gtest/gtest.h>

namespace {

NSURLComponents componentsOf(const char16_t* text)
{
    return NSURLComponents::componentsWithURL(NSURL::URLWithString(text), false);
}

NSString withHost(const char16_t* text, const char16_t* host)
{
    NSURLComponents components = componentsOf(text);
    components.setHost(host);
    return components.URL().absoluteString();
}

}

TEST(NSURLComponents, GivesBackTheTextAsWritten)
{
    const char16_t* const texts[] = {u"", u"HTTP://User:P%40@Host:080/a/%7eb/?x=%20&y[]#F%20", u"http://h", u"http://h:/",
        u"//h/x", u"mailto:a@b", u"file:///a", u"a/b", u"?", u"#", u"http://@h/", u"http://:p@h/", u"http://[::1]:80/"};
    for (const char16_t* text : texts)
        EXPECT_EQ(componentsOf(text).string(), NSString(text));
}

TEST(NSURLComponents, ChangesOnlyTheHost)
{
    EXPECT_EQ(
        withHost(u"http://u:p@www.a.example:81/x/?q=1#f", u"Old.A.Example"), NSString(u"http://u:p@Old.A.Example:81/x/?q=1#f"));
    EXPECT_EQ(withHost(u"http://h/%7e%41?a=%26", u"g"), NSString(u"http://g/%7e%41?a=%26"));
    EXPECT_EQ(withHost(u"http://h/", u"a b/c?d#e@f"), NSString(u"http://a%20b%2Fc%3Fd%23e%40f/"));
    EXPECT_EQ(withHost(u"http://h/", u"ä%41"), NSString(u"http://%C3%A4%2541/"));
    EXPECT_EQ(withHost(u"http://h/", u"[::1]"), NSString(u"http://[::1]/"));
}

TEST(NSURLComponents, DecodesPartsAndKeepsTheirWrittenForm)
{
    const NSURLComponents components = componentsOf(u"http://u%20:p%20@h%20/a%20?q%20#f%20");
    EXPECT_EQ(components.scheme(), NSString(u"http"));
    EXPECT_EQ(components.user(), NSString(u"u "));
    EXPECT_EQ(components.percentEncodedUser(), NSString(u"u%20"));
    EXPECT_EQ(components.password(), NSString(u"p "));
    EXPECT_EQ(components.percentEncodedPassword(), NSString(u"p%20"));
    EXPECT_EQ(components.host(), NSString(u"h "));
    EXPECT_EQ(components.percentEncodedHost(), NSString(u"h%20"));
    EXPECT_EQ(components.path(), NSString(u"/a "));
    EXPECT_EQ(components.percentEncodedPath(), NSString(u"/a%20"));
    EXPECT_EQ(components.query(), NSString(u"q "));
    EXPECT_EQ(components.percentEncodedQuery(), NSString(u"q%20"));
    EXPECT_EQ(components.fragment(), NSString(u"f "));
    EXPECT_EQ(components.percentEncodedFragment(), NSString(u"f%20"));
}

TEST(NSURLComponents, BuildsAnAddressFromParts)
{
    NSURLComponents components;
    EXPECT_EQ(components.string(), NSString(u""));
    components.setScheme(u"https");
    components.setUser(u"u:@");
    components.setPassword(u"p/");
    components.setHost(u"h");
    components.setPort(8443);
    components.setPath(u"/a;b ?");
    components.setQuery(u"q#%");
    components.setFragment(u"f#");
    EXPECT_EQ(components.string(), NSString(u"https://u%3A%40:p%2F@h:8443/a%3Bb%20%3F?q%23%25#f%23"));
    components.setUser(NSString());
    components.setPassword(NSString());
    components.setPort({});
    components.setQuery(NSString());
    components.setFragment(NSString());
    EXPECT_EQ(components.URL().absoluteString(), NSString(u"https://h/a%3Bb%20%3F"));
}

TEST(NSURLComponents, GivesNoAddressWhenThePathWouldBeTakenForSomethingElse)
{
    NSURLComponents components;
    components.setHost(u"h");
    components.setPath(u"a");
    EXPECT_TRUE(components.URL().isAbsent());
    components.setPath(u"/a");
    EXPECT_EQ(components.string(), NSString(u"//h/a"));
    components.setHost(NSString());
    components.setPath(u"//a");
    EXPECT_TRUE(components.string().isAbsent());
}

TEST(NSURLComponents, IsAbsentForWhatIsNoAddress)
{
    EXPECT_TRUE(NSURLComponents::componentsWithURL(NSURL(), false).isAbsent());
    EXPECT_TRUE(NSURLComponents::componentsWithString(u"a b").isAbsent());
    NSURLComponents components = componentsOf(u"http://h:port/");
    EXPECT_TRUE(components.isAbsent());
    components.setHost(u"g");
    components.setPort(80);
    EXPECT_TRUE(components.URL().isAbsent());
    EXPECT_TRUE(components.host().isAbsent());
    EXPECT_FALSE(components.port());
}

TEST(NSURLComponents, ThrowsForPartsThatCannotBeWritten)
{
    NSURLComponents components;
    EXPECT_THROW(components.setScheme(u"1a"), NSException);
    EXPECT_THROW(components.setScheme(u""), NSException);
    EXPECT_THROW(components.setPort(-1), NSException);
    EXPECT_THROW(components.setPort(65536), NSException);
    EXPECT_THROW(components.setPercentEncodedPath(u"/a b"), NSException);
    EXPECT_THROW(components.setPercentEncodedQuery(u"%zz"), NSException);
    EXPECT_THROW(components.setPercentEncodedHost(u"a/b"), NSException);
    EXPECT_EQ(components.string(), NSString(u""));
}

TEST(NSURLComponents, ReadsQueryItems)
{
    const auto items = componentsOf(u"?a=1&b&c=2=3&&%41=%20+").queryItems();
    const std::vector<NSURLQueryItem> expected = {
        {u"a", u"1"}, {u"b", NSString()}, {u"c", u"2=3"}, {u"", NSString()}, {u"A", u" +"}};
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, expected);
    EXPECT_FALSE(componentsOf(u"http://h/").queryItems());
    ASSERT_TRUE(componentsOf(u"http://h/?").queryItems());
    EXPECT_TRUE(componentsOf(u"http://h/?").queryItems()->empty());
    EXPECT_EQ(componentsOf(u"?%FF=1").queryItems()->at(0).name, NSString(u"%FF"));
}

TEST(NSURLComponents, WritesQueryItems)
{
    NSURLComponents components;
    components.setQueryItems(std::vector<NSURLQueryItem>{
        {u"a&", u"1=2"}, {u"b", NSString()}, {u"", u""}, NSURLQueryItem::queryItemWithName(u"ä", u"x+y;z #/?")});
    EXPECT_EQ(components.percentEncodedQuery(), NSString(u"a%26=1%3D2&b&=&%C3%A4=x+y;z%20%23/?"));
    components.setQueryItems(std::vector<NSURLQueryItem>());
    EXPECT_EQ(components.percentEncodedQuery(), NSString(u""));
    components.setQueryItems({});
    EXPECT_TRUE(components.percentEncodedQuery().isAbsent());
}

TEST(PercentEncoding, RoundTripsAndRefusesBadEscapes)
{
    const NSString text = u"aä😀 %/";
    const NSString encoded = stringByAddingPercentEncoding(text, "a");
    EXPECT_EQ(encoded, NSString(u"a%C3%A4%F0%9F%98%80%20%25%2F"));
    EXPECT_EQ(stringByRemovingPercentEncoding(encoded), text);
    for (const char16_t* bad : {u"%", u"%4", u"%g0", u"a%", u"%FF", u"%ED%A0%80"})
        EXPECT_TRUE(stringByRemovingPercentEncoding(NSString(bad)).isAbsent());
    EXPECT_TRUE(stringByAddingPercentEncoding(NSString(std::u16string(1, 0xd800)), "a").isAbsent());
    EXPECT_TRUE(stringByRemovingPercentEncoding(NSString()).isAbsent());
}
