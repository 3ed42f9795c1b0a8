/*
 * Tests the u3 list types: TStringList sorting, duplicate modes, index checks, name=value access,
 * text and comma forms, object ownership and file round trips; TStringListExt's primary value;
 * TGlobalStringList used from two threads; TLList integer helpers; and QuickSortObjects. Counted
 * raises an outside counter when destroyed, so the ownership test can count what a list frees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "u3Exception.h"
#include "u3StrLib.h"
#include "u3TestUtil.h"
#include "u3Utils.h"

using namespace u3;

namespace {

// Counts its destructions, to see what an owning list frees.
struct Counted : TObject {
    explicit Counted(int* c) : count(c) {}
    ~Counted() override { ++*count; }
    std::string ClassName() const override { return "Counted"; }
    int* count;
};

// A sorted list compares without case by default, so C sorts after b and Find("c") hits index 2;
// on a miss, Find sets i to the insert position, 2 for "bb".
TEST(StringList, SortedAddFindAndDuplicates) {
    TStringList l;
    l.SetSorted(true);
    l.Add("b");
    l.Add("C");
    l.Add("a");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b", "C"}));
    int i = -1;
    EXPECT_TRUE(l.Find("c", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.Find("bb", i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(l.Add("B"), 1);  // dupIgnore answers the existing entry
    EXPECT_EQ(l.Count(), 3);
    // dupError throws on an equal string, and dupAccept adds it. Insert and Put are refused on a
    // sorted list.
    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add("A"), EListError);
    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add("A");
    EXPECT_EQ(l.Count(), 4);
    EXPECT_THROW(l.Insert(0, "z"), EListError);
    EXPECT_THROW(l.Put(0, "z"), EListError);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("c"), -1);
    EXPECT_EQ(l.IndexOf("C"), 1);  // re-sorted by bytes: A C a b
}

// Out-of-range indexes throw EListError, including Insert at 1 on an empty list. Names and values
// split at the first '=', and a line without one has no name.
TEST(StringList, IndexChecksAndNameValue) {
    TStringList l;
    EXPECT_THROW(l.Get(0), EListError);
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_THROW(l.Insert(1, "x"), EListError);
    l.Add("Key=Value=More");
    l.Add("plain");
    EXPECT_EQ(l.Names(0), "Key");
    EXPECT_EQ(l.ValueFromIndex(0), "Value=More");
    EXPECT_EQ(l.Values("KEY"), "Value=More");
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.Values("missing"), "");
    // SetValue appends a missing name, replaces a line found without case and takes the new name's
    // case, and deletes the line for an empty value.
    l.SetValue("new", "1");
    EXPECT_EQ(l[2], "new=1");
    l.SetValue("key", "2");
    EXPECT_EQ(l[0], "key=2");
    l.SetValue("key", "");
    EXPECT_EQ(l.IndexOfName("key"), -1);
    EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, TextSplitsAllLineBreaks) {
    TStringList l;
    // CRLF, LF and CR all break lines; the last CRLF ends the line before it, so a single empty
    // string follows d. Text writes CRLF after each line.
    l.SetText("a\r\nb\nc\rd\r\n\r\n");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b", "c", "d", ""}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\n");
    // Items with blanks or quotes are quoted, and an inner quote is doubled.
    l.SetCommaText("a,\"b c\",\"d\"\"e\"");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b c", "d\"e"}));
    EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\"");
}

// The owning list frees on Delete, on PutObject's replaced object and on an ignored duplicate: 3.
// Its two remaining objects are freed with the list: 5.
TEST(StringList, OwnedObjectsAreFreedOnce) {
    int freed = 0;
    {
        TStringList l(true);
        l.AddObject("a", new Counted(&freed));
        l.AddObject("b", new Counted(&freed));
        l.AddObject("c", new Counted(&freed));
        l.Delete(0);
        EXPECT_EQ(freed, 1);
        l.PutObject(0, new Counted(&freed));
        EXPECT_EQ(freed, 2);
        EXPECT_NE(l.ObjectAs<Counted>(0), nullptr);
        l.SetSorted(true);
        l.AddObject("b", new Counted(&freed));  // ignored duplicate: freed, not leaked
        EXPECT_EQ(freed, 3);
    }
    EXPECT_EQ(freed, 5);
    {
        // A non-owning Assign shares the pointers, while an owning one copies only the texts, so
        // the object is freed once, by owner: 6.
        TStringList owner(true);
        owner.AddObject("a", new Counted(&freed));
        TStringList view;
        view.Assign(owner);
        EXPECT_EQ(view.Objects(0), owner.Objects(0));
        TStringList second(true);
        second.Assign(owner);  // takes the texts only
        EXPECT_EQ(second[0], "a");
        EXPECT_EQ(second.Objects(0), nullptr);
    }
    EXPECT_EQ(freed, 6);
}

TEST(StringList, CustomSortAndFileRoundTrip) {
    TStringList l;
    l.SetText("3\n10\n2");
    // CustomSort follows the sign of the comparator's result; numeric comparison gives 2 3 10
    // instead of text order.
    l.CustomSort([](TStringList& s, int a, int b) { return std::stoi(s[a]) - std::stoi(s[b]); });
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"2", "3", "10"}));
    u3test::TempDir dir;
    l.SaveToFile(dir / "l.txt");
    TStringList r;
    r.LoadFromFile(dir / "l.txt");
    EXPECT_EQ(r.ToVector(), l.ToVector());
    EXPECT_THROW(r.LoadFromFile(dir / "missing.txt"), EFileError);
}

// GetPrimaryValue picks the value that starts with "01 " and returns it without that prefix; an
// empty list gives the default.
TEST(StringListExt, PrimaryValueAndValueOps) {
    TStringListExt l;
    EXPECT_EQ(l.GetPrimaryValue("dflt"), "dflt");
    l.Add("a=first");
    l.Add("b=01 second");
    EXPECT_EQ(l.GetPrimaryValue("dflt"), "second");
    TStringListExt n;
    n.Add("x=Zed");
    n.Add("y=alpha");
    n.Add("z=01x");  // no blank after 01: not ranked
    EXPECT_EQ(n.GetPrimaryValue(""), "Zed");
    // SortByValue orders by value without case, while GetNameOfValue matches case exactly.
    n.SortByValue();
    EXPECT_EQ(n.ToVector(), (std::vector<std::string>{"z=01x", "y=alpha", "x=Zed"}));
    EXPECT_EQ(GetNameOfValue(n, "alpha"), "y");
    EXPECT_EQ(GetNameOfValue(n, "ALPHA"), "");
    EXPECT_EQ(GetNamesText(n), "z\r\ny\r\nx\r\n");
    EXPECT_EQ(GetValuesText(n), "01x\r\nalpha\r\nZed\r\n");
    TStringListExt longList;
    longList.Add("k=01 " + std::string(300, 'v'));
    // The primary value is cut to 255 characters.
    EXPECT_EQ(longList.GetPrimaryValue("").size(), 255u);
}

// Each thread inserts 500 strings at position 0 while searching; a count of 1000 shows no insert
// was lost, and after sorting, 10000 + 499 = 10499 is found.
TEST(GlobalStringList, ConcurrentInsertAndFind) {
    TGlobalStringList l;
    auto worker = [&l](int base) {
        for (int i = 0; i < 500; ++i) {
            l.Insert(0, std::to_string(base + i));
            l.IndexOf(std::to_string(base));
        }
    };
    std::thread t1(worker, 0), t2(worker, 10000);
    t1.join();
    t2.join();
    EXPECT_EQ(l.Count(), 1000);
    l.Sort();
    l.SetSorted(true);
    EXPECT_GE(l.IndexOf("10499"), 0);
}

TEST(IntLists, ValuesAndRemove) {
    TLList l;
    EXPECT_EQ(l.AddValue(5), 0);
    l.AddValue(5);
    l.AddValue(7);
    // RemoveValue removes both 5s, leaving 7.
    l.RemoveValue(5);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.GetValue(0), 7);
    EXPECT_TRUE(l.HasValue(7));
    EXPECT_FALSE(l.HasValue(5));
    l.InsertValue(0, -1);
    l.SetValue(1, INT32_MAX);
    EXPECT_EQ(l.GetValue(0), -1);
    EXPECT_EQ(l.GetValue(1), INT32_MAX);
    // Reading or inserting past Count throws.
    EXPECT_THROW(l.GetValue(2), EListError);
    EXPECT_THROW(l.InsertValue(5, 1), EListError);
}

TEST(QuickSortObjects, AscendingDescendingAndRange) {
    auto cmp = [](const std::unique_ptr<int>& a, const std::unique_ptr<int>& b) { return *a - *b; };
    std::vector<std::unique_ptr<int>> v;
    for (int x : {5, 1, 4, 1, 9, 2, 6}) v.push_back(std::make_unique<int>(x));
    // 'a' sorts ascending and 'd' descending by the comparator's sign.
    QuickSortObjects(v, 0, static_cast<int>(v.size()) - 1, cmp, 'a');
    std::vector<int> got;
    for (auto& p : v) got.push_back(*p);
    EXPECT_EQ(got, (std::vector<int>{1, 1, 2, 4, 5, 6, 9}));
    QuickSortObjects(v, 0, static_cast<int>(v.size()) - 1, cmp, 'd');
    got.clear();
    for (auto& p : v) got.push_back(*p);
    EXPECT_EQ(got, (std::vector<int>{9, 6, 5, 4, 2, 1, 1}));
    // The range starts at 1 and its end is cut to index 3, so only 2 1 0 are sorted and 3 stays
    // first.
    std::vector<int> w{3, 2, 1, 0};
    QuickSortObjects(
        w, 1, 99, [](int a, int b) { return a - b; }, 'A');  // end clamped
    EXPECT_EQ(w, (std::vector<int>{3, 0, 1, 2}));
    // An empty vector with an end beyond it must not fail.
    std::vector<int> e;
    QuickSortObjects(
        e, 0, 5, [](int a, int b) { return a - b; }, 'A');
}

}  // namespace
