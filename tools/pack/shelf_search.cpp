// SPDX-License-Identifier: MIT
// The shelf's search index (shelf_search.h): each issue's words kept beside
// it, merged into shards by the words' first letters.
#include "tools/pack/shelf_search.h"

#include "tools/pack/files.h"
#include "util/fold.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <system_error>

namespace korvex::pack {

namespace fs = std::filesystem;

namespace {

// Text is cut into folded words counted per article, each issue's counts are saved in its
// words.txt, and those files are merged into shards under search/, with index.json naming the
// issues and the shards that exist. A posting names its issue by place in the shelf's list, so
// that list and the numbers in the shards must agree. A run calls begin_search_update before it
// rewrites any words.txt and update_search once the new ones are on disk. The update then either
// patches the shards that the changed issues touch or builds all of them again from the word
// files.
constexpr std::string_view WORDS_HEAD = "korvex-words 1";
// An index with another number here is rebuilt whole. Raise it when the shard format or
// KEY_LETTERS changes, or a patch would mix old shards with new ones.
constexpr int SEARCH_VERSION = 1;
// In search/ while a run brings the index up to date.
constexpr const char* UPDATING = "updating";
constexpr std::size_t KEY_LETTERS = 3;

// The shard a word is kept in: its first three letters.
std::string key_of(std::string_view word) {
    std::size_t i = 0;
    // Counts letters, not bytes: "été" gives a key of five bytes. A word shorter than three
    // letters is its own key.
    for (std::size_t n = 0; n < KEY_LETTERS && i < word.size(); ++n) {
        const Utf8Char u = decode_utf8_at(word, i);
        // A byte that does not decode has length 0; stepping over it by one keeps the loop moving.
        i += u.length ? u.length : 1;
    }
    return std::string(word.substr(0, i));
}

// Turns a key into a plain ASCII file name, two digits a byte: "the" becomes 746865.
std::string hex_of(std::string_view key) {
    std::string out;
    char buf[3];
    for (const char c : key) {
        // Without the cast a byte above 0x7F could be sign-extended, and the buffer would keep
        // only "ff" of it.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
        out += buf;
    }
    return out;
}

// A posting of a shard: the issue's place, the article, the count.
struct Posting {
    std::size_t issue;
    unsigned item;
    unsigned count;
    // The count is left out of the order: an article has one posting for a word.
    bool operator<(const Posting& o) const {
        return issue != o.issue ? issue < o.issue : item < o.item;
    }
};
using Shard = std::map<std::string, std::vector<Posting>>;

// Reads back what shard_file writes. In "word, tab, 0.12*3 4.7*1" the word stands three times in
// article 12 of the issue at place 0 and once in article 7 of the one at place 4. Postings that do
// not match this form are dropped.
Shard parse_shard(std::string_view text) {
    Shard shard;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        auto& postings = shard[line.substr(0, tab)];
        std::istringstream list(line.substr(tab + 1));
        std::string p;
        while (list >> p) {
            unsigned long issue = 0, item = 0, count = 0;
            if (std::sscanf(p.c_str(), "%lu.%lu*%lu", &issue, &item, &count) == 3)
                postings.push_back(
                    {issue, static_cast<unsigned>(item), static_cast<unsigned>(count)});
        }
    }
    return shard;
}

std::string shard_file(const Shard& shard) {
    std::string s;
    for (const auto& [word, postings] : shard) {
        // A word whose last posting was taken out vanishes here, so a shard with none left gives
        // empty text, which write_shard takes as the sign to delete its file.
        if (postings.empty()) continue;
        s += word;
        char sep = '\t';
        for (const Posting& p : postings) {
            s += sep;
            s += std::to_string(p.issue) + "." + std::to_string(p.item) + "*" +
                 std::to_string(p.count);
            sep = ' ';
        }
        s += '\n';
    }
    return s;
}

std::string index_json(const std::vector<SearchIssue>& issues, const std::set<std::string>& keys) {
    std::size_t articles = 0;
    for (const SearchIssue& i : issues) articles += i.articles;
    std::string s = "{\"version\":" + std::to_string(SEARCH_VERSION) +
                    ",\"articles\":" + std::to_string(articles) + ",\"issues\":[";
    for (std::size_t i = 0; i < issues.size(); ++i)
        s += (i ? ",\"" : "\"") + issues[i].slug + "\""; // slugs are letters, digits and '-'
    s += "],\"shards\":[";
    bool first = true;
    for (const std::string& k : keys) {
        s += (first ? "\"" : ",\"") + k + "\""; // keys are folded letters and digits
        first = false;
    }
    return s + "]}\n";
}

// What index.json says: its version, issues and shard keys (the file as
// index_json writes it; anything else is no index).
struct IndexFile {
    int version = 0;
    std::vector<std::string> issues;
    std::set<std::string> keys;
};

// Takes the quoted strings between the field's bracket and the next ']'. This is enough without a
// JSON parser because slugs and keys hold no quotes, brackets or escapes. A missing field gives an
// empty list.
std::vector<std::string> json_strings(const std::string& text, const std::string& field) {
    std::vector<std::string> out;
    const auto at = text.find("\"" + field + "\":[");
    if (at == std::string::npos) return out;
    const auto end = text.find(']', at);
    std::size_t i = text.find('[', at) + 1;
    while (i < end) {
        const auto q0 = text.find('"', i);
        if (q0 == std::string::npos || q0 > end) break;
        const auto q1 = text.find('"', q0 + 1);
        if (q1 == std::string::npos || q1 > end) break;
        out.push_back(text.substr(q0 + 1, q1 - q0 - 1));
        i = q1 + 1;
    }
    return out;
}

// A missing file or another beginning leaves version at 0, which never equals SEARCH_VERSION and
// so leads to a whole rebuild.
IndexFile read_index(const fs::path& dir) {
    IndexFile f;
    const auto text = read_text_file((dir / "index.json").string());
    if (!text) return f;
    const std::string head = "{\"version\":";
    if (text->compare(0, head.size(), head) != 0) return f;
    f.version = std::atoi(text->c_str() + head.size());
    f.issues = json_strings(*text, "issues");
    for (std::string& k : json_strings(*text, "shards")) f.keys.insert(std::move(k));
    return f;
}

IssueWords read_words(const fs::path& out, const std::string& slug) {
    const auto text = read_text_file((out / slug / "words.txt").string());
    return text ? parse_words_file(*text) : IssueWords{};
}

// Keeps `keys` in step with the files: a shard with text is written and listed, an empty one is
// removed from both.
Status write_shard(const fs::path& dir, const std::string& key, const Shard& shard,
                   std::set<std::string>& keys) {
    const fs::path file = dir / (hex_of(key) + ".txt");
    const std::string text = shard_file(shard);
    if (text.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
        keys.erase(key);
        return {};
    }
    keys.insert(key);
    return write_file(file.string(), text);
}

} // namespace

// Returns the folded letter or digit, or 0 for a character that parts words. As tabs, spaces,
// quotes and line breaks all give 0, the word files, shards and index.json need no escaping.
char32_t fold_letter(char32_t c) {
    const char32_t f = util::fold_letter_case(c);
    if (f < 0xC0) return (f >= 'a' && f <= 'z') || (f >= '0' && f <= '9') ? f : 0;
    // The other letters the code pages have: Latin (but × and ÷), Greek.
    if ((f <= 0x24F && f != 0xD7 && f != 0xF7) || (f >= 0x370 && f <= 0x3FF)) return f;
    return 0;
}

// Called once for an article's title and once for each of its pages, adding to the same counts.
void add_words(IssueWords& words, unsigned id, std::string_view text) {
    std::string word;
    const auto flush = [&] {
        if (word.empty()) return;
        auto& postings = words[word];
        // Only the last posting is looked at, so all calls for one article must come together.
        // With id 7, "disk" in the title and twice on a page ends as the one posting 7*3.
        if (postings.empty() || postings.back().first != id)
            postings.emplace_back(id, 1);
        else
            ++postings.back().second;
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char u = decode_utf8_at(text, i);
        i += u.length ? u.length : 1;
        const char32_t f = u.length ? fold_letter(u.c) : 0;
        if (f)
            append_utf8(word, f);
        else
            flush();
    }
    // A word that runs to the end of the text has no separator after it to flush it.
    flush();
}

// The issue's place is not written, so the file stays good wherever the issue stands on the shelf.
std::string words_file(const IssueWords& words) {
    std::string s = std::string(WORDS_HEAD) + "\n";
    for (const auto& [word, postings] : words) {
        s += word;
        char sep = '\t';
        for (const auto& [item, count] : postings) {
            s += sep;
            s += std::to_string(item) + "*" + std::to_string(count);
            sep = ' ';
        }
        s += '\n';
    }
    return s;
}

IssueWords parse_words_file(std::string_view text) {
    IssueWords words;
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != WORDS_HEAD) return words;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        auto& postings = words[line.substr(0, tab)];
        std::istringstream list(line.substr(tab + 1));
        std::string p;
        while (list >> p) {
            unsigned long item = 0, count = 0;
            if (std::sscanf(p.c_str(), "%lu*%lu", &item, &count) == 2)
                postings.emplace_back(static_cast<unsigned>(item), static_cast<unsigned>(count));
        }
    }
    return words;
}

namespace {

// The index brought up to date in `dir` (update_search).
Status update_index(const fs::path& dir, const fs::path& out,
                    const std::vector<SearchIssue>& issues,
                    const std::map<std::size_t, IssueWords>& changed, bool whole) {
    IndexFile index = read_index(dir);
    // The index holds the shelf as it was: the same issues in the same
    // places, new ones after them. Anything else: made again whole.
    whole = whole || index.version != SEARCH_VERSION || index.issues.size() > issues.size();
    // The size test above keeps issues[i] in range. One slug out of place would make the old
    // postings point at the wrong issue.
    for (std::size_t i = 0; !whole && i < index.issues.size(); ++i)
        whole = index.issues[i] != issues[i].slug;
    // A new issue that is not in `changed` would never get its words into a patched index. With
    // three issues indexed and five on the shelf, places 3 and 4 must both be there.
    for (std::size_t i = index.issues.size(); !whole && i < issues.size(); ++i)
        whole = !changed.count(i);

    std::error_code ec;
    if (whole) {
        // This also deletes the mark and index.json. As index.json is written last, a run that
        // stops after this finds version 0 next time and starts whole again.
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        if (ec) return Status::failure(dir.string() + ": cannot be made a folder");
        std::map<std::string, Shard> shards;
        for (std::size_t i = 0; i < issues.size(); ++i)
            for (const auto& [word, postings] : read_words(out, issues[i].slug)) {
                auto& list = shards[key_of(word)][word];
                for (const auto& [item, count] : postings) list.push_back({i, item, count});
            }
        std::set<std::string> keys;
        // Articles come in the order of the issue's word file, which need not be by id.
        for (auto& [key, shard] : shards)
            for (auto& [word, postings] : shard) std::sort(postings.begin(), postings.end());
        for (const auto& [key, shard] : shards)
            if (Status s = write_shard(dir, key, shard, keys); !s) return s;
        return write_file((dir / "index.json").string(), index_json(issues, keys));
    }

    // The shards the changed issues' words fall in, before and now: each
    // read, the changed issues' postings taken out and their new ones put in.
    std::map<std::string, std::set<std::size_t>> touched; // key -> issues changed in it
    std::map<std::string, Shard> adds;
    for (const auto& [i, before] : changed) {
        // The old words count too: if an issue at place 4 had "lemon" and now has "melon", shard
        // "lem" must lose its postings and "mel" gain them.
        for (const auto& [word, postings] : before) touched[key_of(word)].insert(i);
        // The word file on disk is already the new one; the old words survive only in `before`.
        for (const auto& [word, postings] : read_words(out, issues[i].slug)) {
            const std::string key = key_of(word);
            touched[key].insert(i);
            auto& list = adds[key][word];
            for (const auto& [item, count] : postings) list.push_back({i, item, count});
        }
    }
    for (const auto& [key, which] : touched) {
        Shard shard;
        // A key not in the index starts as an empty shard.
        if (index.keys.count(key)) {
            const auto text = read_text_file((dir / (hex_of(key) + ".txt")).string());
            // Going on without a listed shard would write it back without the postings of the
            // unchanged issues.
            if (!text) return Status::failure(text.message());
            shard = parse_shard(*text);
        }
        for (auto& [word, postings] : shard)
            std::erase_if(postings, [&](const Posting& p) { return which.count(p.issue) != 0; });
        for (auto& [word, postings] : adds[key]) {
            auto& list = shard[word];
            list.insert(list.end(), postings.begin(), postings.end());
            // Postings put back for an early issue land behind those of later ones, so the list
            // needs sorting again.
            std::sort(list.begin(), list.end());
        }
        if (Status s = write_shard(dir, key, shard, index.keys); !s) return s;
    }
    return write_file((dir / "index.json").string(), index_json(issues, index.keys));
}

} // namespace

// Returns whether an earlier run left its mark, which means words.txt files may be newer than the
// shards. The caller hands this to update_search as `whole`.
bool begin_search_update(const fs::path& out) {
    const fs::path mark = out / "search" / UPDATING;
    std::error_code ec;
    // Must be asked before the mark is written below, or it would always be true.
    const bool stopped = fs::exists(mark, ec);
    fs::create_directories(mark.parent_path(), ec);
    (void)write_file(mark.string(), std::string_view("the index is being brought up to date\n"));
    return stopped;
}

Status update_search(const fs::path& out, const std::vector<SearchIssue>& issues,
                     const std::map<std::size_t, IssueWords>& changed, bool whole) {
    const fs::path dir = out / "search";
    Status done = update_index(dir, out, issues, changed, whole);
    std::error_code ec;
    // After a failure the mark stays, so the next run that updates the search rebuilds the index
    // whole.
    if (done) fs::remove(dir / UPDATING, ec);
    return done;
}

} // namespace korvex::pack
