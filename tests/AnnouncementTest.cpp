// Announcements: the reply parser, the requests as a real server on 127.0.0.1 receives them, a
// hostile or broken server, and the banner in the editor.
#include "LoopbackServer.h"
#include "TextEncoding.h"
#include "announcements/AnnouncementParser.h"
#include "announcements/AnnouncementService.h"
#include "fuzz/AnnouncementChecks.h"
#include "support/FuzzCorpus.h"
#include "support/HeldNameLookup.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace juce
{
// The framework's own step of its message loop: runs one queued message, if there is one.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void runQueuedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Lets the processor's worker finish its requests and runs what they posted back, until both
// the worker and the message queue are quiet (a fetched feed posts the banner, whose "shown"
// report goes to the worker again).
void settle (TaviroAudioProcessor& processor)
{
    for (int round = 0; round < 3; ++round)
    {
        runQueuedMessages();
        ASSERT_TRUE (processor.waitForAnnouncementRequests (60000));
    }
    runQueuedMessages();
}

std::vector<std::vector<juce::String>> fieldsOf (const std::vector<Announcement>& list)
{
    std::vector<std::vector<juce::String>> rows;
    for (const auto& a : list)
        rows.push_back ({ a.id, a.type, a.title, a.message, a.linkText, a.linkUrl });
    return rows;
}

const juce::String oneAnnouncement =
    R"({"announcements":[{"id":"spring-1","type":"news","title":"New in TAVIRO","message":"Ride zones for choirs",)"
    R"("linkText":"Read more","linkUrl":"https://www.haldenaudio.com/news"}]})";

// A loopback server answering with `feed` and accepting reports, with the plug-in pointed at it.
struct AnnouncementServer : public ::testing::Test
{
    AnnouncementServer() { setenv ("TAVIRO_ANNOUNCEMENTS_URL", server.baseUrl().toRawUTF8(), 1); }
    ~AnnouncementServer() override { setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1); }

    juce::StringArray requestsTo (const char* path) const
    {
        juce::StringArray found;
        for (const auto& line : server.requestLines())
            if (line.contains (path))
                found.add (line);
        return found;
    }

    juce::StringArray feedRequests() const { return requestsTo ("/api/announcements?"); }
    juce::StringArray reports() const { return requestsTo ("/api/announcements/track?"); }

    std::unique_ptr<TaviroAudioProcessorEditor> openEditor (TaviroAudioProcessor& processor)
    {
        std::unique_ptr<TaviroAudioProcessorEditor> editor (
            static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
        editor->openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (false)); };
        return editor;
    }

    juce::String feed = oneAnnouncement;
    LoopbackServer::Response::Style style = LoopbackServer::Response::Style::whole;
    LoopbackServer server { [this] (const juce::String& requestLine)
                            {
                                LoopbackServer::Response response;
                                if (requestLine.contains ("/api/announcements?"))
                                {
                                    response.body = feed;
                                    response.style = style;
                                }
                                return response;
                            } };
    juce::StringArray opened;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The reply, read by text search

TEST (AnnouncementReply, ParserTable)
{
    using Rows = std::vector<std::vector<juce::String>>;
    const struct
    {
        const char* name;
        juce::String reply;
        std::optional<Rows> expected;
    } cases[] = {
        { "no key at all", R"({"news":[{"id":"1"}]})", std::nullopt },
        { "an error page", "<html>503 Service Unavailable</html>", std::nullopt },
        { "empty array", R"({"announcements":[]})", Rows {} },
        { "key without an array", R"({"announcements":null})", Rows {} },
        { "last ] before first [", R"({"announcements":"]x["})", Rows {} },
        { "all six fields", oneAnnouncement,
          Rows { { "spring-1", "news", "New in TAVIRO", "Ride zones for choirs", "Read more",
                   "https://www.haldenaudio.com/news" } } },
        { "members in any order, others ignored",
          R"({"announcements":[{"linkUrl":"u","extra":"x","id":"7","title":"t"}]})",
          Rows { { "7", "", "t", "", "", "u" } } },
        { "escaped quote ends the value", R"({"announcements":[{"id":"1","title":"He said \"hi\""}]})",
          Rows { { "1", "", "He said \\", "", "", "" } } },
        { "escapes are kept as written",
          R"({"announcements":[{"id":"1","message":"a\nb","title":"caf\u00e9"}]})",
          Rows { { "1", "", "caf\\u00e9", "a\\nb", "", "" } } },
        { "space after the colon", R"({"announcements":[{"id": "1"},{"id":"2","title": "t"}]})",
          Rows { { "2", "", "", "", "", "" } } },
        { "values that are not strings",
          R"({"announcements":[{"id":"1","type":5,"title":null,"message":true}]})",
          Rows { { "1", "", "", "", "", "" } } },
        { "a } inside a value ends the object",
          R"({"announcements":[{"id":"1","title":"a}b","message":"m"},{"id":"2"}]})",
          Rows { { "1", "", "", "", "", "" }, { "2", "", "", "", "", "" } } },
        { "a nested object ends it too", R"({"announcements":[{"id":"1","meta":{"k":"v"},"title":"t"}]})",
          Rows { { "1", "", "", "", "", "" } } },
        { "the first occurrence of a key wins",
          R"({"announcements":[{"id":"1","id":"2","title":"a","title":"b"}]})",
          Rows { { "1", "", "a", "", "", "" } } },
        { "first [ and last ] of the whole reply", R"({"x":[1],"announcements":[{"id":"a"}],"y":[2]})",
          Rows { { "a", "", "", "", "", "" } } },
        { "objects without an id are dropped", R"({"announcements":[{"title":"t"},{"id":""},{"id":"3"}]})",
          Rows { { "3", "", "", "", "", "" } } },
        { "non-ASCII text", juce::String::fromUTF8 (R"({"announcements":[{"id":"ü","title":"Grüße"}]})"),
          Rows { { juce::String::fromUTF8 ("ü"), "", juce::String::fromUTF8 ("Grüße"), "", "", "" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = AnnouncementParser::parseFeed (c.reply);
        ASSERT_EQ (parsed.has_value(), c.expected.has_value());
        if (parsed)
        {
            EXPECT_EQ (fieldsOf (*parsed), *c.expected);
        }
    }
}

// The fuzz target's seed corpus through the same checks.
TEST (AnnouncementReply, EveryCorpusReplyIsHandled)
{
    expectEveryCorpusInputHandled ("announcement_corpus", 5, announcementReplyIsHandled);
}

TEST (AnnouncementReply, OnlyWebAddressesCountAsLinks)
{
    for (const char* address :
         { "https://www.haldenaudio.com/news", "http://example.com", "HTTPS://EXAMPLE.COM/a?b=c" })
        EXPECT_TRUE (AnnouncementService::isWebAddress (address)) << address;
    for (const char* address : { "file:///etc/passwd", "javascript:alert(1)", "data:text/html,hi",
                                 "taviro://open", "/relative/path", "", "https://", "http:// example.com",
                                 " https://example.com", "https://exa\nmple.com", "https://@evil" })
        EXPECT_FALSE (AnnouncementService::isWebAddress (address)) << address;
}

// ---------------------------------------------------------------------------------------------
// The requests on the wire

TEST_F (AnnouncementServer, TheRequestsAsTheServerReceivesThem)
{
    TaviroAudioProcessor processor;
    processor.checkForAnnouncements();
    settle (processor);
    const auto identifier = AnnouncementService::deviceIdentifier();
    EXPECT_EQ (identifier.length(), 64);
    EXPECT_TRUE (identifier.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (identifier, AnnouncementService::deviceIdentifier()); // the same on every call
    ASSERT_EQ (feedRequests().size(), 1);
    EXPECT_EQ (feedRequests()[0],
               "GET /api/announcements?plugin_name=TAVIRO&device_fingerprint=" + identifier + " HTTP/1.1");
    ASSERT_EQ (processor.announcements.size(), 1u);
    EXPECT_EQ (processor.announcements[0].title, "New in TAVIRO");

    processor.trackAnnouncementAction (juce::String::fromUTF8 ("id with spaces & ü"), "dismissed");
    settle (processor);
    ASSERT_EQ (reports().size(), 1);
    EXPECT_EQ (
        reports()[0],
        "GET /api/announcements/track?announcement_id=id%20with%20spaces%20%26%20%C3%BC&action=dismissed"
        "&device_fingerprint="
            + identifier + "&plugin_name=TAVIRO HTTP/1.1");
}

// At most one fetch a day per plug-in instance, counted from the attempt.
TEST_F (AnnouncementServer, OneFetchADay)
{
    TaviroAudioProcessor processor;
    int done = 0;
    processor.checkForAnnouncements ([&] { ++done; });
    processor.checkForAnnouncements ([&] { ++done; }); // a second editor while the first fetches
    EXPECT_EQ (done, 0);
    settle (processor);
    EXPECT_EQ (done, 2);                               // both hear of the one reply
    processor.checkForAnnouncements ([&] { ++done; }); // a third within the day: answered at once
    EXPECT_EQ (done, 3);
    EXPECT_EQ (feedRequests().size(), 1);

    constexpr juce::int64 hour = 3600 * 1000;
    const auto now = juce::Time::currentTimeMillis();
    const auto checkAt = [&] (juce::int64 last)
    {
        processor.lastAnnouncementCheckMs = last;
        processor.checkForAnnouncements();
        settle (processor);
        return feedRequests().size();
    };
    EXPECT_EQ (checkAt (now - 23 * hour), 1);
    EXPECT_EQ (checkAt (now + hour), 1); // the clock was set back
    EXPECT_EQ (checkAt (now - 25 * hour), 2);
}

TEST (AnnouncementFetch, AFailedConnectionCountsAsAnAttempt)
{
    int closedPort;
    {
        LoopbackServer gone ([] (const juce::String&) { return LoopbackServer::Response(); });
        closedPort = gone.getPort();
    }
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", ("http://127.0.0.1:" + juce::String (closedPort)).toRawUTF8(), 1);
    TaviroAudioProcessor processor;
    processor.announcements.push_back ({ "old", "", "kept", "", "", "" });
    processor.checkForAnnouncements();
    settle (processor);
    EXPECT_NE (processor.lastAnnouncementCheckMs, 0);
    ASSERT_EQ (processor.announcements.size(), 1u);
    EXPECT_EQ (processor.announcements[0].id, "old");
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
}

TEST_F (AnnouncementServer, TurnedOffMeansNoRequestAtAll)
{
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
    TaviroAudioProcessor processor;
    auto editor = openEditor (processor);
    editor->runAnnouncementCheck();
    processor.trackAnnouncementAction ("1", "shown");
    settle (processor);
    EXPECT_TRUE (server.requestLines().isEmpty());
    EXPECT_EQ (editor->announcementBanner, nullptr);
}

// ---------------------------------------------------------------------------------------------
// A hostile or broken server: each gives its bounded outcome. The old list stays unless a whole,
// valid reply came in time: a reply cut at the size limit or the time limit is no reply. (Were
// either limit missing, the 10 MB reply would be taken, the trickle would come in whole after 20
// seconds, and the silent server would hold the worker for ever.)

TEST_F (AnnouncementServer, HostileRepliesAreBounded)
{
    using Style = LoopbackServer::Response::Style;
    const juce::String huge = R"({"announcements":[{"id":"1","title":")"
                              + juce::String::repeatedString ("x", 10 * 1024 * 1024) + "\"}]}";
    const struct
    {
        const char* name;
        juce::String reply;
        Style style;
        bool listKept; // false: emptied
    } cases[] = {
        { "a 10 MB reply", huge, Style::whole, true },
        { "one byte per 100 ms", oneAnnouncement, Style::trickle, true },
        { "a connection that never answers", oneAnnouncement, Style::silence, true },
        { "the key but no array", R"({"announcements":"none"})", Style::whole, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        feed = c.reply;
        style = c.style;
        TaviroAudioProcessor processor;
        processor.announcements.push_back ({ "old", "", "", "", "", "" });
        processor.checkForAnnouncements();
        settle (processor);
        ASSERT_EQ (processor.announcements.size(), c.listKept ? 1u : 0u);
        if (c.listKept)
        {
            EXPECT_EQ (processor.announcements[0].id, "old");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The banner

TEST (AnnouncementBannerLayout, AtTheEditorsSize)
{
    AnnouncementBanner banner;
    banner.setBounds (0, 0, 393, 50);
    EXPECT_EQ (banner.closeButtonBounds, juce::Rectangle<int> (358, 10, 30, 30));
    EXPECT_EQ (banner.linkBounds, juce::Rectangle<int> (213, 0, 130, 50));
    EXPECT_EQ (AnnouncementBanner::titleRow (393, 50), juce::Rectangle<int> (15, 2, 203, 26));
    EXPECT_EQ (AnnouncementBanner::messageRow (393, 50), juce::Rectangle<int> (15, 32, 203, 16));
    EXPECT_EQ (AnnouncementBanner::titleRow (150, 50).getWidth(), -40); // passed on as computed
}

TEST (AnnouncementBannerMouse, HoverClicksAndCursors)
{
    AnnouncementBanner banner;
    banner.setBounds (0, 0, 393, 50);
    banner.setAnnouncement ({ "a1", "", "Title", "Message", "More", "https://example.com" });
    juce::StringArray calls;
    banner.onDismiss = [&] (const juce::String& id) { calls.add ("dismiss " + id); };
    banner.onLinkClicked = [&] (const juce::String& url) { calls.add ("link " + url); };

    const auto pointing = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
    banner.mouseMove (mouseAt (banner, { 370, 25 }));
    EXPECT_TRUE (banner.isHoveringClose);
    EXPECT_EQ (banner.getMouseCursor(), pointing);
    banner.mouseMove (mouseAt (banner, { 250, 25 }));
    EXPECT_FALSE (banner.isHoveringClose);
    EXPECT_TRUE (banner.isHoveringLink);
    EXPECT_EQ (banner.getMouseCursor(), pointing);
    banner.mouseMove (mouseAt (banner, { 100, 25 }));
    EXPECT_FALSE (banner.isHoveringLink);
    EXPECT_EQ (banner.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    banner.mouseMove (mouseAt (banner, { 343, 25 })); // right edge of the link: outside
    EXPECT_FALSE (banner.isHoveringLink);

    banner.mouseDown (mouseAt (banner, { 360, 12 }));
    banner.mouseDown (mouseAt (banner, { 213, 49 }));
    banner.mouseDown (mouseAt (banner, { 100, 25 }));
    EXPECT_EQ (calls, juce::StringArray ({ "dismiss a1", "link https://example.com" }));

    // Where the two areas overlap (only on very narrow banners) a click dismisses.
    banner.setBounds (0, 0, 60, 50);
    ASSERT_TRUE (banner.closeButtonBounds.intersects (banner.linkBounds) || banner.linkBounds.isEmpty());
    calls.clear();
    banner.mouseDown (mouseAt (banner, banner.closeButtonBounds.getCentre().toFloat()));
    EXPECT_EQ (calls, juce::StringArray ({ "dismiss a1" }));
}

// The posted check shows the first announcement in the banner, reports it, and places it.
TEST_F (AnnouncementServer, TheEditorShowsTheFirstAnnouncement)
{
    feed = R"({"announcements":[{"id":"first","title":"One"},{"id":"second","title":"Two"}]})";
    TaviroAudioProcessor processor;
    auto editor = openEditor (processor);
    settle (processor); // the check the editor posted when it opened
    ASSERT_NE (editor->announcementBanner, nullptr);
    EXPECT_TRUE (editor->announcementVisible);
    EXPECT_EQ (editor->announcementBanner->announcement.id, "first");
    EXPECT_EQ (editor->announcementBanner->getBounds(), juce::Rectangle<int> (10, 5, 393, 50));
    ASSERT_EQ (reports().size(), 1);
    EXPECT_TRUE (reports()[0].contains ("announcement_id=first&action=shown"));

    // A second editor within the day makes no request but shows and reports the same one.
    editor.reset();
    auto second = openEditor (processor);
    settle (processor);
    EXPECT_EQ (feedRequests().size(), 1);
    EXPECT_EQ (reports().size(), 2);
    ASSERT_NE (second->announcementBanner, nullptr);
}

// Clicks report and remove the banner through messages of their own, never inside the click;
// only a web address goes to the browser.
TEST_F (AnnouncementServer, LinkAndCloseMark)
{
    const struct
    {
        const char* name;
        juce::String linkUrl;
        juce::Point<int> click;
        const char* action;
        bool browserOpens;
    } cases[] = {
        { "close mark", "https://www.haldenaudio.com/news", { 370, 25 }, "dismissed", false },
        { "web link", "https://www.haldenaudio.com/news", { 270, 25 }, "clicked", true },
        { "file link", "file:///etc/passwd", { 270, 25 }, "clicked", false },
        { "script link", "javascript:alert(1)", { 270, 25 }, "clicked", false },
        { "custom scheme", "taviro://install", { 270, 25 }, "clicked", false },
        { "empty link", "", { 270, 25 }, "clicked", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        feed =
            R"({"announcements":[{"id":"n1","title":"T","linkText":"More","linkUrl":")" + c.linkUrl + "\"}]}";
        TaviroAudioProcessor processor;
        auto editor = openEditor (processor);
        opened.clear();
        settle (processor); // the check the editor posted
        ASSERT_NE (editor->announcementBanner, nullptr);
        const auto reportsBefore = reports().size();

        auto& banner = *editor->announcementBanner;
        banner.mouseDown (mouseAt (banner, c.click.toFloat()));
        EXPECT_NE (editor->announcementBanner, nullptr); // still there until the message runs
        EXPECT_EQ (opened.size(), c.browserOpens ? 1 : 0);
        if (c.browserOpens)
        {
            EXPECT_EQ (opened[0], c.linkUrl);
        }

        settle (processor);
        EXPECT_EQ (editor->announcementBanner, nullptr);
        EXPECT_FALSE (editor->announcementVisible);
        ASSERT_EQ (reports().size(), reportsBefore + 1);
        EXPECT_TRUE (
            reports()[reportsBefore].contains ("announcement_id=n1&action=" + juce::String (c.action)));
        EXPECT_EQ (processor.announcements.size(), 1u); // the list stays for the next editor
    }
}

// A report still queued when the plug-in goes away is dropped, not sent through a dead object;
// an editor gone before its check runs fetches nothing.
TEST_F (AnnouncementServer, QueuedMessagesOutliveNothing)
{
    {
        auto processor = std::make_unique<TaviroAudioProcessor>();
        auto editor = openEditor (*processor);
        settle (*processor);
        auto& banner = *editor->announcementBanner;
        banner.mouseDown (mouseAt (banner, { 370, 25 }));
        editor.reset();
        processor.reset();
    }
    const auto reportsBefore = reports().size();
    runQueuedMessages();
    EXPECT_EQ (reports().size(), reportsBefore);

    const auto feedsBefore = feedRequests().size();
    {
        TaviroAudioProcessor processor;
        openEditor (processor).reset(); // closed before the check it posted could run
        runQueuedMessages();
        EXPECT_EQ (processor.lastAnnouncementCheckMs, 0);
    }
    EXPECT_EQ (feedRequests().size(), feedsBefore);
}

// A service that accepts the connection and holds its answer: opening the editor and running its
// check, closing it, and deleting the instance in the middle of the request never wait for the
// answer. The server holds it until the client leaves, for longer than any of these takes, and
// answers only after that; so each request ended with the client leaving while the answer was
// still held (anything that waited for the reply would have had it, and the time limits of the
// request are longer than the hold). Its late reply reaches nobody.
TEST_F (AnnouncementServer, AHangingServiceNeverHoldsTheMessageThread)
{
    style = LoopbackServer::Response::Style::held;
    constexpr int attempts = 30;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        SCOPED_TRACE (attempt);
        auto processor = std::make_unique<TaviroAudioProcessor>();
        auto editor = openEditor (*processor);
        runQueuedMessages(); // the check it posted: the request starts on the worker
        EXPECT_EQ (editor->announcementBanner, nullptr);

        // Wait until the request is on the wire and held.
        for (int i = 0; i < 4000 && feedRequests().size() == attempt; ++i)
            juce::Thread::sleep (5);
        ASSERT_EQ (feedRequests().size(), attempt + 1);

        editor.reset();
        processor.reset();
        runQueuedMessages();
    }
    // The server notices a client that left within its polling interval.
    for (int i = 0; i < 4000 && server.heldRequests().clientLeft < attempts; ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (server.heldRequests().clientLeft, attempts);
    EXPECT_EQ (server.heldRequests().answeredAfterHold, 0);
}

// Name resolution that hangs (a DNS server that never answers) is cancelled as the transfer is:
// deleting the instance during the lookup returns while the lookup is still held. The lookup of
// this host is held until it is released or a hold far longer than a deletion takes is over, so
// a deletion that waited for the lookup would come back only after the lookup returned.
TEST (AnnouncementFetch, AHangingNameLookupNeverHoldsTheMessageThread)
{
    HeldNameLookup lookup;
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", ("http://" + juce::String (HeldNameLookup::host)).toRawUTF8(), 1);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        SCOPED_TRACE (attempt);
        auto processor = std::make_unique<TaviroAudioProcessor>();
        processor->checkForAnnouncements();
        ASSERT_TRUE (lookup.waitUntilHeld (attempt + 1));
        processor.reset();
        EXPECT_EQ (lookup.returned(), 0) << "the deletion waited for the lookup";
        runQueuedMessages();
    }
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
}

// The editor with a banner served by the loopback server, the mouse over its link.
TEST_F (AnnouncementServer, SnapshotWithTheBanner)
{
    feed = oneAnnouncement;
    TaviroAudioProcessor processor;
    auto editor = openEditor (processor);
    for (int tick = 0; tick < 40; ++tick)
    {
        editor->timerCallback();
        editor->glowOverlay->timerCallback();
    }
    editor->glowOverlay->setLightPosition (0.2f, 0.15f);
    settle (processor);
    ASSERT_NE (editor->announcementBanner, nullptr);
    editor->announcementBanner->mouseMove (mouseAt (*editor->announcementBanner, { 270, 25 }));
    expectMatchesReference (*editor, "editor_snapshot_banner");

    // Outside its rounded corners the banner leaves the window as it was underneath.
    const auto withBanner = editor->createComponentSnapshot (editor->getLocalBounds());
    editor->announcementBanner->setVisible (false);
    const auto without = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto banner = editor->announcementBanner->getBounds();
    for (const auto corner : { banner.getTopLeft(), banner.getTopRight() - juce::Point<int> (1, 0),
                               banner.getBottomLeft() - juce::Point<int> (0, 1),
                               banner.getBottomRight() - juce::Point<int> (1, 1) })
        EXPECT_EQ (withBanner.getPixelAt (corner.x, corner.y).getARGB(),
                   without.getPixelAt (corner.x, corner.y).getARGB())
            << corner.toString();
}

// A server's bytes become text only as well-formed UTF-8: the framework's own conversions write
// past their buffers on anything else.
TEST (AnnouncementReply, MalformedUtf8IsReplacedNotTrusted)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        { "plain", "ab", U"ab" },
        { "two-byte letter", "\xc3\xbc", U"\u00fc" },
        { "four-byte emoji", "\xf0\x9f\x8e\xa4", U"\U0001F3A4" },
        { "lone continuation", "a\xb6z", U"a\ufffdz" },
        { "overlong slash", "\xc0\xaf", U"\ufffd\ufffd" },
        { "surrogate", "\xed\xa0\x80", U"\ufffd\ufffd\ufffd" },
        { "cut off at the end", "ok\xe2\x82", U"ok\ufffd\ufffd" },
        { "beyond Unicode", "\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TextEncoding::decodeUtf8 (c.bytes.data(), c.bytes.size()), c.expected);
        const auto text = TextEncoding::stringFromUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_TRUE (TextEncoding::isValidUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        EXPECT_EQ (TextEncoding::codePoints (text), c.expected);
    }
}
