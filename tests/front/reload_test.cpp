// SPDX-License-Identifier: MIT
// The preview's channel into a running reader: the request's lines, the
// place the run starts again at on the new build (where the reader stood,
// its article's first page, the preview's places, the start), the newest
// of several requests, and a build that cannot be read.
#include "front/reload_channel.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks how a request line is split, then drives a ReloadChannel over a socket pair in which the
// test plays the preview. The fixture loads the built sample issue and picks two of its articles,
// so that places can be written as text and compared as keystrokes. A request goes in at one end,
// pending waits for it, and take_reload turns it into the folder and opening keys of a RunOptions.
// A failure is answered on the same socket.
TEST(ReloadLine, NamesAFolderAndPlaces) {
    // Only tabs separate the fields, so the blank in the folder survives. The empty field between
    // the two places is dropped, and so is the trailing carriage return.
    const auto r = parse_reload_line("reload\t/a b/issue\t136:1\t\tmenu:1:1\r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dir, "/a b/issue");
    EXPECT_EQ(r->positions, (std::vector<std::string>{"136:1", "menu:1:1"}));
    for (const char* bad : {"", "reload", "reload\t", "shown\t2/1:1", "reload /a"})
        EXPECT_FALSE(parse_reload_line(bad)) << bad;
}

class Reload : public testing::Test {
  protected:
    void SetUp() override {
        sample_ = built_magazine_dir();
        if (sample_.empty()) GTEST_SKIP() << "the sample issue has not been built";
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        channel_ = std::make_unique<ReloadChannel>(ends_[1], nullptr);
        store_ = std::make_unique<DirectoryStore>(sample_);
        issue_ = std::make_unique<IssueMap>(*store_);
        // An article of two pages or more, and another article.
        for (const auto& [page, row] : issue_->article_rows()) {
            const int item = issue_->row_item(page, row);
            // The first article of two pages or more is the long one. The other is the first row
            // that fails this test, be it short or a later long one.
            if (long_item_ == 0 && issue_->article(item).page_starts.size() >= 2)
                long_item_ = item;
            else if (other_item_ == 0)
                other_item_ = item;
        }
        ASSERT_NE(long_item_, 0);
        ASSERT_NE(other_item_, 0);
    }
    void TearDown() override {
        // The channel was built on ends_[1], so it goes before that descriptor is closed.
        channel_.reset();
        for (const int fd : ends_)
            if (fd >= 0) close(fd);
    }

    void request(const std::string& line) {
        ASSERT_EQ(write(ends_[0], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // Polls for up to 200 times 10 ms, two seconds, since a line may reach the channel some time
    // after write returns.
    bool pending() {
        for (int i = 0; i < 200 && !channel_->pending(); ++i) std::this_thread::sleep_for(10ms);
        return channel_->pending();
    }
    std::vector<KeyStroke> keys_to(const std::string& position) {
        if (position.empty()) return {};
        auto p = parse_position(position);
        EXPECT_TRUE(p) << position;
        return issue_->script(*p);
    }
    std::string pages(int item, int page) const {
        return std::to_string(item) + ":" + std::to_string(page);
    }

    fs::path sample_;
    // -1 marks an end not opened: TearDown runs after a skipped SetUp too and must then close
    // nothing.
    int ends_[2] = {-1, -1};
    std::unique_ptr<ReloadChannel> channel_;
    std::unique_ptr<DirectoryStore> store_;
    std::unique_ptr<IssueMap> issue_;
    int long_item_ = 0, other_item_ = 0;
};

TEST_F(Reload, StartsAgainAtTheFirstPlaceTheNewBuildHas) {
    // One past the last page: an article of 3 pages gives 4.
    const int gone_page = static_cast<int>(issue_->article(long_item_).page_starts.size()) + 1;
    struct Case {
        std::string stood, places, expected; // expected empty: the start
    };
    // The places bring their own leading tab, because the request joins them straight to the
    // folder.
    const Case cases[] = {
        {pages(long_item_, 2), "", pages(long_item_, 2)},
        {"menu:1:2", "", "menu:1:2"},
        // The article became shorter: its first page.
        {pages(long_item_, gone_page), "\t" + pages(other_item_, 1), pages(long_item_, 1)},
        // The article is gone: the preview's places, the first that the build has.
        {"250:1", "\t251:1\t" + pages(other_item_, 1), pages(other_item_, 1)},
        {"250:1", "\tnonsense", ""},
    };
    for (const Case& c : cases) {
        request("reload\t" + sample_.string() + c.places + "\n");
        ASSERT_TRUE(pending());
        RunOptions options;
        // A folder no case expects, so the check below fails unless take_reload sets it.
        options.dir = "elsewhere";
        const auto stood = parse_position(c.stood);
        ASSERT_TRUE(stood) << c.stood;
        EXPECT_TRUE(take_reload(*channel_, *stood, options));
        EXPECT_EQ(options.dir, sample_);
        EXPECT_EQ(options.open_keys, keys_to(c.expected)) << c.stood << " " << c.places;
        // Taking a request uses it up; one left over would be met by the next case, which shares
        // the channel.
        EXPECT_FALSE(channel_->pending());
    }
}

TEST_F(Reload, TheNewestRequestCountsAndAFolderThatCannotBeReadKeepsTheRunWhereItWas) {
    request("reload\t/nowhere/first\nreload\t" + (sample_ / "missing").string() + "\n");
    ASSERT_TRUE(pending());
    std::this_thread::sleep_for(50ms); // both lines read
    RunOptions options;
    options.dir = sample_;
    const auto stood = parse_position(pages(long_item_, 2));
    ASSERT_TRUE(stood);
    EXPECT_FALSE(take_reload(*channel_, *stood, options));
    EXPECT_EQ(options.dir, sample_);
    // The keys lead back to page 2, where the reader stood, though the reload failed.
    EXPECT_EQ(options.open_keys, keys_to(pages(long_item_, 2)));
    // Zeroed and filled to one byte short, so the text always ends in a NUL.
    char reply[512] = {};
    ASSERT_GT(read(ends_[0], reply, sizeof reply - 1), 0);
    const std::string said = reply;
    EXPECT_TRUE(said.starts_with("failed\t")) << said;
    EXPECT_NE(said.find("missing"), std::string::npos) << said;
    EXPECT_EQ(said.find("first"), std::string::npos) << said;

    channel_->shown(*stood);
    char shown[64] = {};
    ASSERT_GT(read(ends_[0], shown, sizeof shown - 1), 0);
    EXPECT_EQ(std::string(shown), "shown\t" + to_string(*stood) + "\n");
}

} // namespace
} // namespace korvex::test
