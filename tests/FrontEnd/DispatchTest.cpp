// Parts of command dispatch that a transcript cannot reach: load-error texts for errors that no
// program file produces, ordered insertion, and the figure walk over very long sequences and
// deeply nested tuples.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Velmora/FrontEnd.h"

namespace velmora {
namespace {

using K = ParseItemKind;

ParseError at(int line, int column, std::vector<ParseItem> items) {
  ParseError e;
  e.pos = SourcePos{makeRc<std::string>("Geo"), line, column};
  e.items = std::move(items);
  return e;
}

TEST(CustomShow, BodyTable) {
  const std::pair<std::vector<ParseItem>, std::string> cases[] = {
      {{{K::SysUnExpect, "\"+\""}, {K::Expect, "expression"}, {K::Expect, "operator"}},
       R"(Found "+", but expected expression o operador)"},
      {{{K::SysUnExpect, ""}}, R"(Found "")"},
      // Kinds are ordered first: system-unexpected texts before unexpected ones, blanks and
      // double quotes dropped, the texts run together.
      {{{K::UnExpect, "a b"}, {K::SysUnExpect, "\"x\""}, {K::UnExpect, "a b"}}, R"(Found "xab")"},
      {{{K::Expect, "x"}, {K::Expect, "operators"}, {K::Expect, "x"}},
       ", but expected x o operadors"},
      {{{K::Expect, ""}, {K::Expect, "x"}, {K::Expect, ""}, {K::Expect, "y"}, {K::Expect, ""}},
       ", but expected x o y"},
      {{{K::Expect, ""}, {K::Expect, ""}}, ""},
      {{}, ""},
      {{{K::Message, "Could not open file Geo."}, {K::Message, "more"}},
       "Could not open file Geo. more"},
      {{{K::SysUnExpect, "\"q\""}, {K::Message, "ignored"}}, R"(Found "q")"},
  };
  for (const auto& [items, body] : cases)
    EXPECT_EQ(customShow(at(3, 5, items)), "Error in line 3, column 5\n " + body) << body;
}

TEST(CustomShow, ReplaceIsLeftmostAndDoesNotOverlap) {
  EXPECT_EQ(replace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace("operatoroperator", "operator", "operador"), "operadoroperador");
  EXPECT_EQ(unwordsOr({"", "a", "", "b"}), "a o b");
}

std::vector<std::pair<std::string, int>> rows(const Assoc<int>& list) {
  return assocRows(list);
}

TEST(OrderedList, KeepsAscendingOrderAndOneEntryPerKey) {
  Assoc<int> list;
  for (auto [key, item] : std::vector<std::pair<std::string, int>>{
           {"b", 1}, {"abc", 2}, {"ab", 3}, {"B", 4}, {"b", 5}, {"c", 6}})
    list = assocInsOrd(list, key, item);
  const std::vector<std::pair<std::string, int>> expected = {
      {"B", 4}, {"ab", 3}, {"abc", 2}, {"b", 5}, {"c", 6}};
  EXPECT_EQ(rows(list), expected);
}

TEST(OrderedList, SharesTheCellsBehindThePlace) {
  Assoc<int> list = assocInsOrd(assocInsOrd(Assoc<int>(), "b", 2), "c", 3);
  Assoc<int> longer = assocInsOrd(list, "a", 1);
  EXPECT_EQ(longer->next.get(), list.get());
  Assoc<int> replaced = assocInsOrd(list, "b", 9);
  EXPECT_EQ(replaced->next.get(), list->next.get());
}

TEST(OrderedList, TheVariableTablesKeepItsOrderAndReplacement) {
  // Names in a scrambled order, many of them repeated: the balanced table that addBinding uses
  // must list exactly what the ordered list holds, and a table kept from before stays as it was.
  Assoc<int> list;
  VarTable<int> table;
  VarTable<int> early;
  for (int i = 0; i < 3000; ++i) {
    const std::string key = "v" + std::to_string((i * 7919) % 1009);
    list = assocInsOrd(list, key, i);
    table = table.with(key, i);
    if (i == 100)
      early = table;
  }
  EXPECT_EQ(table.rows(), assocRows(list));
  EXPECT_EQ(*table.find("v5"), *assocFind(list, "v5"));
  EXPECT_EQ(table.find("w"), nullptr);
  EXPECT_EQ(early.rows().size(), 101u);
}

TEST(RenderFigs, WalksLongSequencesAndDeepTuplesWithoutRecursion) {
  // A million-element sequence with one figure at its end, inside a tuple nested a hundred
  // thousand levels: recursion on either would overflow the test thread's stack.
  constexpr int length = 1000000, depth = 100000;
  Seq seq = makeRc<SeqCell>(SeqCell{figVacia3D(), Seq()});
  for (int i = 0; i < length; ++i)
    seq = makeRc<SeqCell>(SeqCell{mkVR(i), std::move(seq)});
  Val v = mkVProd({figVacia(), Val{VSec{std::move(seq), makeRc<Conj>(Conj{conj::Any{}})}}});
  for (int i = 0; i < depth; ++i)
    v = mkVProd({std::move(v)});
  testing::internal::CaptureStdout();
  renderFigs(v);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FIG: []\nFIG3D: []\n");
}

} // namespace
} // namespace velmora
